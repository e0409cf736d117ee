#include "platform/uikit/text_field.h"

#include <memory>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// The first and last columns of |frame| (window points) holding a dark
// pixel: where the text is drawn.
std::optional<std::pair<double, double>> InkColumns(const quorvel::testing::Screenshot& shot,
                                                    CGRect frame) {
  std::optional<std::pair<double, double>> out;
  for (double x = frame.x; x < frame.maxX(); x += 0.5) {
    for (double y = frame.y + 2; y < frame.maxY() - 2; y += 0.5) {
      const auto p = shot.pixelAt({x, y});
      if (p.red + p.green + p.blue < 3 * 120) {
        if (!out) out.emplace(x, x);
        out->second = x;
        break;
      }
    }
  }
  return out;
}

std::shared_ptr<UIView> Inset(double width) {
  auto view = std::make_shared<UIView>();
  view->setFrame({0, 0, width, 1});
  return view;
}

// Typed text starts past the left view and stops short of the right one;
// a view whose mode hides it leaves no room; without side views or a
// border the text starts at the edge.
TEST(TextFieldTest, TheTextRunsBetweenTheSideViewsTheirModesShow) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  screen->view()->setBackgroundColor(UIColor::white());
  struct Case {
    const char* name;
    double left;
    UITextFieldViewMode mode;
    double first_ink_from, first_ink_to;
  } cases[] = {
      {"none", 0, UITextFieldViewMode::never, 0, 3},
      {"always", 14, UITextFieldViewMode::always, 14, 17},
      {"hidden", 14, UITextFieldViewMode::never, 0, 3},
      {"editing only", 30, UITextFieldViewMode::whileEditing, 0, 3},
  };
  double y = 80;
  for (const Case& c : cases) {
    auto field = std::make_shared<UITextField>();
    field->setFrame({20, y, 240, 44});
    field->setTextColor(UIColor::black());
    if (c.left > 0) {
      field->setLeftView(Inset(c.left));
      field->setLeftViewMode(c.mode);
    }
    field->setText("你好世界");
    screen->view()->addSubview(field);
    y += 60;
  }
  // A long text in a field with both sides stops at the right inset.
  auto both = std::make_shared<UITextField>();
  both->setFrame({20, y, 160, 44});
  both->setTextColor(UIColor::black());
  both->setLeftView(Inset(14));
  both->setLeftViewMode(UITextFieldViewMode::always);
  both->setRightView(Inset(14));
  both->setRightViewMode(UITextFieldViewMode::always);
  both->setText("今天下午三点开会，记得带上上周的会议纪要和新的排期表");
  screen->view()->addSubview(both);

  const auto shot = driver.readScreenshot(driver.keepScreenshot("text_field_insets"));
  ASSERT_FALSE(shot.isNull());
  y = 80;
  for (const Case& c : cases) {
    const auto ink = InkColumns(shot, {20, y, 240, 44});
    ASSERT_TRUE(ink) << c.name;
    EXPECT_GE(ink->first - 20, c.first_ink_from) << c.name;
    EXPECT_LE(ink->first - 20, c.first_ink_to) << c.name;
    y += 60;
  }
  const auto ink = InkColumns(shot, {20, y, 160, 44});
  ASSERT_TRUE(ink);
  EXPECT_GE(ink->first - 20, 14);
  EXPECT_LE(ink->second - 20, 160 - 14);
  EXPECT_GE(ink->second - 20, 160 - 14 - 20);  // the text does reach the inset
}

// A centred text view draws each of its lines across its middle, the text
// typed after the alignment was set too.
TEST(TextViewAlignmentTest, ACentredTextViewCentresEachLine) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  screen->view()->setBackgroundColor(UIColor::white());
  auto view = std::make_shared<UITextView>();
  view->setFrame({20, 100, 300, 120});
  view->setTextColor(UIColor::black());
  view->setTextContainerInset({10, 20, 10, 20});
  view->setTextAlignment(NSTextAlignment::center);
  screen->view()->addSubview(view);
  view->setText("短");
  view->insertText("句");
  const auto shot = driver.readScreenshot(driver.keepScreenshot("text_view_centred"));
  const auto ink = InkColumns(shot, {20, 100, 300, 120});
  ASSERT_TRUE(ink);
  const double middle = (ink->first + ink->second) / 2;
  EXPECT_NEAR(middle, 20 + 150, 3);
  EXPECT_EQ(view->textAlignment(), NSTextAlignment::center);
}

}  // namespace
}  // namespace platform::uikit
