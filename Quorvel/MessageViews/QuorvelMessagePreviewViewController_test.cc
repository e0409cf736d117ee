#include "Quorvel/MessageViews/QuorvelMessagePreviewViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

class PreviewScreenshot : public ::testing::TestWithParam<bool> {
 protected:
  PreviewScreenshot() {
    SetDarkAppearance(GetParam());
    Theme::setTimeZoneID("Asia/Shanghai");
  }
  ~PreviewScreenshot() override {
    Theme::setTimeZoneID("");
    SetDarkAppearance(false);
  }
  quorvel::testing::UIKitDriver driver_;
};

TEST_P(PreviewScreenshot, WholeList) {
  // 2026-12-16 15:00 in Shanghai: every sample is of today.
  auto screen = std::make_shared<QuorvelMessagePreviewViewController>(int64_t{1797404400000});
  auto navigation = std::make_shared<UINavigationController>(screen);
  driver_.resizeWindow(390, 3400);
  driver_.show(navigation);
  driver_.pump();
  driver_.pump();
  const std::string path =
      driver_.keepScreenshot(std::string("message_preview_") + (GetParam() ? "dark" : "light"));
  EXPECT_FALSE(path.empty());
}

INSTANTIATE_TEST_SUITE_P(Appearances, PreviewScreenshot, ::testing::Bool());

}  // namespace
