/*
 * Exercises buttons, gesture delegates, editing focus and toolbars on a screen shown by a test
 * driver. Each test builds its own driver and view tree, shows the screen, then acts through the
 * driver or calls the views directly. Results are read back from view properties, from the
 * driver's text lookup by accessibility identifier and, for the spinner, from screenshot pixels.
 */
#include "platform/uikit/button_configuration.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/tap_gesture_recognizer.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/toolbar.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// Takes one button through filled, working, tinted and no configuration in turn, so each step also
// checks that the previous look was undone.
TEST(ButtonConfigurationTest, TitleBackgroundAndSpinnerFollowTheConfiguration) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto button = UIButton::make(UIButtonType::system);
  button->setAccessibilityIdentifier("go");
  button->setTitle("per state");
  button->setFrame({10, 10, 200, 50});
  screen->view()->addSubview(button);
  driver.show(screen);

  UIButtonConfiguration filled = UIButtonConfiguration::filledButtonConfiguration();
  filled.baseBackgroundColor = UIColor::fromHex(0x0D6EFD);
  filled.title = "登录";
  button->setConfiguration(filled);
  EXPECT_EQ(driver.text("go"), "登录");
  EXPECT_EQ(button->backgroundColor(), UIColor::fromHex(0x0D6EFD));
  // The radius of the medium corner style, which a configuration has unless told otherwise.
  EXPECT_EQ(button->cornerRadius(), 8);
  EXPECT_EQ(button->activityIndicator(), nullptr);

  filled.title = "";
  filled.showsActivityIndicator = true;
  // The button holds its own copy, so changes to |filled| show only once it is set again.
  button->setConfiguration(filled);
  EXPECT_EQ(driver.text("go"), "");
  ASSERT_NE(button->activityIndicator(), nullptr);
  EXPECT_TRUE(button->activityIndicator()->isVisibleOnScreen());
  // In the button's own coordinates: half of its width of 200.
  EXPECT_DOUBLE_EQ(button->activityIndicator()->center().x, 100);
  // The working button shows white spokes on its blue, not a grey square.
  screen->view()->setBackgroundColor(UIColor::white());
  const auto shot = driver.readScreenshot(driver.keepScreenshot("working_button"));
  ASSERT_FALSE(shot.isNull());
  int white = 0, grey = 0;
  // The button's origin (10, 10) and size 200x50 put its centre at (110, 35), and this square
  // reaches 10 points to each side of it. Half-point steps give 1600 samples, fine enough to meet
  // thin spokes.
  for (double y = 25; y < 45; y += 0.5) {
    for (double x = 100; x < 120; x += 0.5) {
      const auto p = shot.pixelAt({x, y});
      white += p.red > 200 && p.green > 200 && p.blue > 200;
      // Grey means red and blue nearly equal at middling brightness. The smooth edge of a spoke
      // does not count: halfway between the blue and white, red is about 134 and blue 254.
      grey += std::abs(p.red - p.blue) < 30 && p.red > 60 && p.red < 200;
    }
  }
  EXPECT_GT(white, 20);
  EXPECT_EQ(grey, 0);
  // The middle of the spinner is open, so the fill shows through: 0x0D6EFD is 13, 110, 253.
  EXPECT_EQ(shot.pixelAt({110, 35}), (quorvel::testing::ScreenPixel{13, 110, 253, 255}));

  // A tinted button washes its foreground colour behind the title.
  UIButtonConfiguration tinted = UIButtonConfiguration::tintedButtonConfiguration();
  tinted.baseForegroundColor = UIColor::fromHex(0x0D6EFD);
  button->setConfiguration(tinted);
  // The spinner object outlives the configuration that asked for it; it is merely stopped.
  EXPECT_FALSE(button->activityIndicator()->isVisibleOnScreen());
  EXPECT_EQ(driver.text("go"), "per state") << "no configured title: the state's";
  EXPECT_EQ(button->backgroundColor(), UIColor::fromHex(0x0D6EFD, 0.15));

  button->setConfiguration(std::nullopt);
  EXPECT_TRUE(button->backgroundColor().isClear());
}

// A recogniser's delegate is asked with the deepest view under the touch,
// and a disabled control is still the view touched.
class NoControls : public UIGestureRecognizerDelegate {
 public:
  // Records the view before answering, so a refused touch can be checked too.
  bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UIView& touched) override {
    last = &touched;
    return dynamic_cast<UIControl*>(&touched) == nullptr;
  }
  // Not owned; the test's shared pointers keep the views alive while it is compared.
  UIView* last = nullptr;
};

// The plain view covers y from 0 to 40 and the button from 60 to 100, which leaves a strip between
// them that belongs to the root view alone.
TEST(GestureRecognizerDelegateTest, TouchesOnControlsAreKeptFromTheRecognizer) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto plain = std::make_shared<UIView>();
  plain->setAccessibilityIdentifier("plain");
  plain->setFrame({0, 0, 100, 40});
  auto label = std::make_shared<UILabel>();
  label->setText("背景");
  label->setFrame({0, 0, 50, 20});
  plain->addSubview(label);
  auto button = UIButton::make();
  button->setTitle("按钮");
  button->setFrame({0, 60, 100, 40});
  button->setEnabled(false);
  screen->view()->addSubview(plain);
  screen->view()->addSubview(button);
  int taps = 0;
  auto tap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++taps; });
  auto delegate = std::make_shared<NoControls>();
  tap->setDelegate(delegate);
  screen->view()->addGestureRecognizer(tap);
  driver.show(screen);

  EXPECT_EQ(screen->view()->hitTest({50, 80}), button) << "disabled, and still touched";
  // The point lies inside the label's 50x20 frame, yet its parent is the view found.
  EXPECT_EQ(screen->view()->hitTest({10, 10}), plain) << "a label takes no touches";
  EXPECT_EQ(screen->view()->hitTest({50, 50}), screen->view());
  EXPECT_EQ(screen->view()->hitTest({-1, 20}), nullptr);

  // A press on the plain view travels up to the recogniser.
  ASSERT_TRUE(driver.tap("plain"));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(delegate->last, plain.get());
  // One that lands on the control is not the recogniser's.
  EXPECT_FALSE(screen->view()->touchBegan({50, 80}));
  screen->view()->touchEnded({50, 80});
  EXPECT_EQ(taps, 1);
  // The count alone would not show that the delegate was consulted; the recorded view does.
  EXPECT_EQ(delegate->last, button.get());
}

TEST(EndEditingTest, OnlyAResponderInsideTheSubtreeResigns) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto inside = std::make_shared<UIView>();
  auto field = std::make_shared<UITextField>();
  field->setAccessibilityIdentifier("field");
  field->setFrame({0, 0, 200, 40});
  inside->setFrame({0, 0, 200, 40});
  inside->addSubview(field);
  auto beside = std::make_shared<UIView>();
  screen->view()->addSubview(inside);
  screen->view()->addSubview(beside);
  driver.show(screen);
  // Typing is what makes the field first responder, which the rest of the test depends on.
  ASSERT_TRUE(driver.typeText("field", "a"));
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(beside->endEditing(true)) << "nothing of its own was editing";
  EXPECT_TRUE(field->isFirstResponder());
  // The root view contains the field, so this time it resigns, and the typed text stays.
  EXPECT_TRUE(screen->view()->endEditing(true));
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(field->text(), "a");
}

// The space comes first in the list, so the one visible item should end up against the right edge.
TEST(ToolbarTest, FlexibleSpacePushesTheItemsAfterItToTheEnd) {
  quorvel::testing::UIKitDriver driver;
  int done = 0;
  auto toolbar = std::make_shared<UIToolbar>();
  auto item = UIBarButtonItem::withSystemItem(UIBarButtonSystemItem::done, [&] { ++done; });
  item->setAccessibilityIdentifier("done");
  toolbar->setItems(
      {UIBarButtonItem::withSystemItem(UIBarButtonSystemItem::flexibleSpace, nullptr), item});
  toolbar->sizeToFit();
  EXPECT_EQ(toolbar->bounds().height, UIToolbar::kHeight);
  auto screen = std::make_shared<UIViewController>();
  screen->view()->addSubview(toolbar);
  driver.show(screen);
  ASSERT_EQ(toolbar->subviews().size(), 1u) << "the space draws nothing";
  const CGRect frame = toolbar->subviews()[0]->frame();
  // The item ends 16 points short of the bar's right edge, give or take half a point for rounding.
  EXPECT_NEAR(frame.maxX(), toolbar->bounds().width - 16, 0.5);
  // The test sets no title; this one comes with the system item.
  EXPECT_EQ(driver.text("done"), "完成");
  ASSERT_TRUE(driver.tap("done"));
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace platform::uikit
