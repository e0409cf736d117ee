/*
 * Checks the shared application and the pasteboard through a UIKitDriver, which supplies the
 * window and runs the main queue on request. The application object outlives each test, so what a
 * test sets on it has to be put back by hand.
 */
#include "platform/uikit/application.h"

#include <QWidget>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/native_widget_qt.h"
#include "platform/uikit/pasteboard.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

TEST(ApplicationTest, OpenURLGoesToTheOpenerAndAnswersOnTheMainQueue) {
  quorvel::testing::UIKitDriver driver;
  std::vector<std::string> opened;
  UIApplication::shared().setURLOpener([&](const std::string& url) {
    opened.push_back(url);
    // True only for addresses that begin with the prefix, so the second one, "nothing", is
    // refused.
    return url.rfind("https://", 0) == 0;
  });
  std::vector<bool> answers;
  UIApplication::shared().openURL("https://example.invalid/app.apk",
                                  [&](bool taken) { answers.push_back(taken); });
  UIApplication::shared().openURL("nothing", [&](bool taken) { answers.push_back(taken); });
  // The opener has already run twice here, but both answers wait in the main queue until the pump.
  EXPECT_TRUE(answers.empty());
  driver.pump();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.invalid/app.apk", "nothing"}));
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  // The opener refers to this test's local vector, so it must not outlast it.
  UIApplication::shared().setURLOpener(nullptr);
}

TEST(ApplicationTest, TheIconBadgeShowsInTheKeyWindowsTitle) {
  quorvel::testing::UIKitDriver driver;
  driver.show(std::make_shared<UIViewController>());
  UIApplication::shared().setApplicationIconBadgeNumber(113);
  EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber(), 113);
  EXPECT_EQ(ToQWidget(driver.window()->nativeWidget())->windowTitle().toStdString(),
            "Quorvel (113)");
  UIApplication::shared().setApplicationIconBadgeNumber(0);
  EXPECT_EQ(ToQWidget(driver.window()->nativeWidget())->windowTitle().toStdString(), "Quorvel");
}

TEST(PasteboardTest, TextRoundTripsThroughTheClipboard) {
  quorvel::testing::UIKitDriver driver;
  // The emoji needs a surrogate pair in UTF-16, which makes it a stricter check than the Chinese
  // characters alone.
  UIPasteboard::generalPasteboard().setString("复制的消息 😀");
  EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "复制的消息 😀");
}

}  // namespace
}  // namespace platform::uikit
