#include "platform/uikit/text_view.h"

#include "gtest/gtest.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// A text view inside a bar, its height held by a constraint and its text
// inset from the edges, as a message composer has it.
TEST(TextViewTest, TypingKeepsTheFrameTheConstraintsGaveIt) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto text = std::make_shared<UITextView>();
  text->setTranslatesAutoresizingMaskIntoConstraints(false);
  text->setTextContainerInset({1, 0, 1, 0});
  text->setScrollEnabled(false);
  text->setAccessibilityIdentifier("composer");
  UIView& root = *screen->view();
  root.addSubview(text);
  auto height = text->heightAnchor().constraintEqualToConstant(24);
  NSLayoutConstraint::activateConstraints({
      text->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 16),
      text->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -16),
      text->topAnchor().constraintEqualToAnchor(root.topAnchor(), 100),
      height,
  });
  driver.show(screen);
  EXPECT_DOUBLE_EQ(text->frame().height, 24);
  ASSERT_TRUE(driver.typeText("composer", "你好 😀"));
  EXPECT_DOUBLE_EQ(text->frame().height, 24);
  height->setConstant(40);
  driver.pump();
  ASSERT_TRUE(driver.typeText("composer", "\n第二行"));
  EXPECT_DOUBLE_EQ(text->frame().height, 40);
  EXPECT_DOUBLE_EQ(text->frame().width, 390 - 32);
}

}  // namespace
}  // namespace platform::uikit
