#include "platform/uikit/stack_view.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/label.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// A form row: a field that takes the room left and a button of a fixed
// size after it; a column with a tighter gap after its first row.
TEST(StackViewTest, ConstantSizesAreKeptAndTheUnconstrainedViewTakesTheRest) {
  quorvel::testing::UIKitDriver driver;
  auto field = std::make_shared<UIView>();
  auto button = std::make_shared<UIView>();
  // Added after creation: a view added while the stack is being made has no
  // superview yet to hold its constraints.
  auto row = std::make_shared<UIStackView>();
  row->addArrangedSubview(field);
  row->addArrangedSubview(button);
  row->setSpacing(8);
  NSLayoutConstraint::activateConstraints({
      button->widthAnchor().constraintEqualToConstant(116),
      button->heightAnchor().constraintEqualToConstant(48),
      field->heightAnchor().constraintEqualToConstant(48),
  });
  auto logo = std::make_shared<UIView>();
  auto column = std::make_shared<UIStackView>();
  column->addArrangedSubview(logo);
  column->addArrangedSubview(row);
  column->setAxis(UILayoutConstraintAxis::vertical);
  column->setSpacing(14);
  column->setCustomSpacing(4, *logo);
  logo->heightAnchor().constraintEqualToConstant(76)->setActive(true);

  EXPECT_EQ(column->sizeThatFits({300, 1000}).height, 76 + 4 + 48);
  column->setFrame({0, 0, 300, 128});
  column->layoutIfNeeded();
  row->layoutIfNeeded();
  EXPECT_EQ(logo->frame(), (CGRect{0, 0, 300, 76}));
  EXPECT_EQ(row->frame(), (CGRect{0, 80, 300, 48}));
  EXPECT_EQ(field->frame(), (CGRect{0, 0, 300 - 8 - 116, 48}));
  EXPECT_EQ(button->frame(), (CGRect{300 - 116, 0, 116, 48}));
}

// Views given to the constructor are the stack's own subviews from the
// start, so constraints on them can be activated at once.
TEST(StackViewTest, ViewsGivenToTheConstructorAreAdoptedAndLaidOut) {
  quorvel::testing::UIKitDriver driver;
  auto title = std::make_shared<UILabel>();
  title->setText("标题");
  auto icon = std::make_shared<UIView>();
  auto row = std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{icon, title});
  EXPECT_EQ(icon->superview(), row);
  EXPECT_EQ(title->superview(), row);
  ASSERT_EQ(row->subviews().size(), 2u);
  auto width = icon->widthAnchor().constraintEqualToConstant(24);
  width->setActive(true);
  EXPECT_TRUE(width->isActive());
  row->setSpacing(8);
  row->setFrame({0, 0, 200, 30});
  row->layoutIfNeeded();
  EXPECT_EQ(icon->frame(), (CGRect{0, 0, 24, 30}));
  EXPECT_EQ(title->frame(), (CGRect{32, 0, 168, 30}));
  // Taking the stack away takes its views' superview with it.
  row.reset();
  EXPECT_EQ(icon->superview(), nullptr);
}

// The conversation row's badge: a column aligned to its trailing edge
// holding a label at least 18 wide and 18 high, so one digit reads as a
// round badge and a longer count widens it; an upper bound shortens a name.
TEST(StackViewTest, BoundsOnAViewsSizeHoldAgainstItsFittingSize) {
  quorvel::testing::UIKitDriver driver;
  auto badge = std::make_shared<UILabel>();
  auto name = std::make_shared<UILabel>();
  auto column = std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{badge, name});
  column->setAxis(UILayoutConstraintAxis::vertical);
  column->setAlignment(UIStackViewAlignment::trailing);
  NSLayoutConstraint::activateConstraints({
      badge->widthAnchor().constraintGreaterThanOrEqualToConstant(18),
      badge->heightAnchor().constraintEqualToConstant(18),
      name->widthAnchor().constraintLessThanOrEqualToConstant(100),
  });
  name->setText(std::string(60, 'w'));
  column->setFrame({0, 0, 300, 60});

  badge->setText("1");
  column->layoutIfNeeded();
  EXPECT_EQ(badge->frame(), (CGRect{300 - 18, 0, 18, 18}));
  EXPECT_DOUBLE_EQ(name->frame().width, 100);
  EXPECT_DOUBLE_EQ(name->frame().maxX(), 300);

  badge->setText("99+ 条未读");
  column->layoutIfNeeded();
  const double wide = badge->sizeThatFits({300, 1e6}).width;
  ASSERT_GT(wide, 18);
  EXPECT_EQ(badge->frame(), (CGRect{300 - wide, 0, wide, 18}));
}

// A list row: a text column that may give way and a day label beside it.
// Room missing goes first to the views whose compression resistance was
// lowered (the lowest first), then to the last unconstrained view; views at
// the default resistance keep what they fit.
TEST(StackViewTest, RoomMissingComesFromTheLeastResistantViewsFirst) {
  quorvel::testing::UIKitDriver driver;
  struct Fixed : UIView {
    CGSize size;
    explicit Fixed(CGSize s) : size(s) {}
    CGSize sizeThatFits(CGSize) const override { return size; }
  };
  struct Case {
    const char* name;
    std::vector<double> fits;       // along the row, 20 high each
    std::vector<float> resistance;  // 0: the default
    double width;
    std::vector<double> laidOut;
  };
  const std::vector<Case> cases = {
      {"enough room: the last takes the rest", {50, 40}, {250, 0}, 200, {50, 150}},
      {"the lowered one gives way, the last keeps its fit", {300, 40}, {250, 0}, 200, {160, 40}},
      {"of two lowered, the lower first", {100, 100, 40}, {300, 250, 0}, 200, {100, 60, 40}},
      {"of equals, the later gives way first", {100, 100, 40}, {250, 250, 0}, 200, {100, 60, 40}},
      {"the lowered one spent, the last gives way", {100, 120}, {250, 0}, 100, {0, 100}},
      {"all at the default: only the last gives way", {150, 100}, {0, 0}, 200, {150, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = std::make_shared<UIStackView>();
    std::vector<std::shared_ptr<Fixed>> views;
    for (size_t i = 0; i < c.fits.size(); ++i) {
      views.push_back(std::make_shared<Fixed>(CGSize{c.fits[i], 20}));
      if (c.resistance[i] > 0) {
        views.back()->setContentCompressionResistancePriority(c.resistance[i],
                                                              UILayoutConstraintAxis::horizontal);
      }
      row->addArrangedSubview(views.back());
    }
    row->setFrame({0, 0, c.width, 20});
    row->layoutIfNeeded();
    double x = 0;
    for (size_t i = 0; i < views.size(); ++i) {
      EXPECT_EQ(views[i]->frame(), (CGRect{x, 0, c.laidOut[i], 20})) << "view " << i;
      x += c.laidOut[i];
    }
  }
}

}  // namespace
}  // namespace platform::uikit
