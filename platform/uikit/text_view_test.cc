#include "platform/uikit/text_view.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/temp_dir.h"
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

// A text view of the composer's kind, 200 points wide on a white screen.
class ShownTextViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_->view()->setBackgroundColor(UIColor::white());
    text_->setFont(UIFont::systemFont(16));
    text_->setTextContainerInset({1, 0, 1, 0});
    text_->setScrollEnabled(false);
    text_->setAccessibilityIdentifier("composer");
    text_->setFrame({20, 100, 200, 120});
    screen_->view()->addSubview(text_);
    driver_.show(screen_);
  }

  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<UIViewController> screen_ = std::make_shared<UIViewController>();
  std::shared_ptr<UITextView> text_ = std::make_shared<UITextView>();
};

// The view on screen measures at its own width from the text it shows; a
// view off screen lays a copy out. Both must agree after every edit.
TEST_F(ShownTextViewTest, MeasuresWhatItShowsAsAFreshLayoutWould) {
  auto fresh = [](const std::string& text, double width) {
    UITextView other;
    other.setFont(UIFont::systemFont(16));
    other.setTextContainerInset({1, 0, 1, 0});
    other.setText(text);
    return other.sizeThatFits({width, 1e6}).height;
  };
  const std::string paragraphs = "一\n二\n三";
  const std::string wrapping(300, 'w');
  for (const std::string& typed : {std::string("a"), std::string(" 😀"), paragraphs, wrapping}) {
    ASSERT_TRUE(driver_.typeText("composer", typed));
    const std::string shown = text_->text();
    EXPECT_DOUBLE_EQ(text_->sizeThatFits({200, 1e6}).height, fresh(shown, 200)) << shown;
    EXPECT_DOUBLE_EQ(text_->sizeThatFits({120, 1e6}).height, fresh(shown, 120)) << shown;
  }
  EXPECT_GT(text_->sizeThatFits({120, 1e6}).height, text_->sizeThatFits({200, 1e6}).height);
  // Replaced in code, long enough for the toolkit to lay it out in steps.
  const std::string page(20000, 'p');
  text_->setText(page);
  EXPECT_DOUBLE_EQ(text_->sizeThatFits({200, 1e6}).height, fresh(page, 200));
  text_->setText("");
  EXPECT_DOUBLE_EQ(text_->sizeThatFits({200, 1e6}).height, fresh("", 200));
}

TEST_F(ShownTextViewTest, LengthIsInUTF16Units) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 0}, {"abc", 3}, {"你好", 2}, {"😀", 2}, {"a\nb\n", 4}, {"👍🏽!", 5},
  };
  for (const auto& [text, units] : cases) {
    text_->setText(text);
    EXPECT_EQ(text_->textLength(), units) << text;
  }
}

// An opaque background is drawn under the text, and what lies beneath
// shows again once it is clear; the keystrokes between repaint the text.
TEST_F(ShownTextViewTest, ItsBackgroundIsDrawnUnderTheText) {
  qtest::TempDir dir("uikit_text_background");
  const std::string path = dir.path() + "/text.png";
  // Far right of the first line, where no glyph of one letter reaches, and
  // the inset above it.
  const CGPoint blank{210, 105};
  const CGPoint inset{210, 100};
  const struct {
    UIColor background;
    quorvel::testing::ScreenPixel seen;
  } cases[] = {
      {UIColor(1, 0, 0, 1), {255, 0, 0, 255}},
      {UIColor::clear(), {255, 255, 255, 255}},
      {UIColor(0, 0, 1, 1), {0, 0, 255, 255}},
  };
  for (const auto& c : cases) {
    text_->setBackgroundColor(c.background);
    ASSERT_TRUE(driver_.typeText("composer", "a"));
    driver_.paintFrame();
    ASSERT_TRUE(driver_.screenshot(path));
    const quorvel::testing::Screenshot shot = driver_.readScreenshot(path);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixelAt(blank), c.seen);
    EXPECT_EQ(shot.pixelAt(inset), c.seen);
    ASSERT_TRUE(driver_.deleteBackward("composer"));
  }
}

}  // namespace
}  // namespace platform::uikit
