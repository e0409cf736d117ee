#include "platform/uikit/layout_constraint.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

std::shared_ptr<UIView> Constrained(UIView& parent) {
  auto view = std::make_shared<UIView>();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  parent.addSubview(view);
  return view;
}

// The conversation screen's frame: a list above a composer pinned to the
// bottom, a button centred in the composer, a card hugging its text.
TEST(LayoutConstraintTest, EdgesSizesCentresAndClampsPlaceTheViews) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  UIView& root = *screen->view();
  auto list = Constrained(root);
  auto composer = Constrained(root);
  auto send = Constrained(*composer);
  auto card = std::make_shared<UILabel>();
  card->setTranslatesAutoresizingMaskIntoConstraints(false);
  card->setText("短");
  root.addSubview(card);
  auto composer_height = composer->heightAnchor().constraintEqualToConstant(60);
  NSLayoutConstraint::activateConstraints({
      list->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      list->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      list->topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      list->bottomAnchor().constraintEqualToAnchor(composer->topAnchor()),
      composer->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 12),
      composer->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -12),
      composer->bottomAnchor().constraintEqualToAnchor(root.keyboardLayoutGuide().topAnchor()),
      composer_height,
      send->trailingAnchor().constraintEqualToAnchor(composer->trailingAnchor(), -6),
      send->centerYAnchor().constraintEqualToAnchor(composer->centerYAnchor()),
      send->widthAnchor().constraintEqualToConstant(40),
      send->heightAnchor().constraintEqualToConstant(40),
      card->leadingAnchor().constraintGreaterThanOrEqualToAnchor(root.leadingAnchor(), 20),
      card->trailingAnchor().constraintLessThanOrEqualToAnchor(root.trailingAnchor(), -20),
      card->centerXAnchor().constraintEqualToAnchor(root.centerXAnchor()),
      card->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor(), -20),
  });
  driver.pump();
  EXPECT_EQ(list->frame(), (CGRect{0, 0, 390, 844 - 60}));
  EXPECT_EQ(composer->frame(), (CGRect{12, 844 - 60, 366, 60}));
  EXPECT_EQ(send->frame(), (CGRect{366 - 6 - 40, 10, 40, 40}));
  const CGRect short_card = card->frame();
  EXPECT_NEAR(short_card.x + short_card.width / 2, 195, 0.5);
  EXPECT_LT(short_card.width, 100);
  EXPECT_DOUBLE_EQ(short_card.maxY(), 844 - 20);

  // A text too long for the width is held 20 points from either side.
  card->setText(std::string(200, 'w'));
  root.setNeedsLayout();
  driver.pump();
  EXPECT_DOUBLE_EQ(card->frame().x, 20);
  EXPECT_DOUBLE_EQ(card->frame().maxX(), 390 - 20);

  // A new constant moves what depends on it at the next layout.
  composer_height->setConstant(128);
  driver.pump();
  EXPECT_EQ(composer->frame(), (CGRect{12, 844 - 128, 366, 128}));
  EXPECT_DOUBLE_EQ(list->frame().height, 844 - 128);
  EXPECT_DOUBLE_EQ(send->frame().y, 44);
  // A deactivated constraint stops counting: the composer keeps the
  // frame it had, and the list still follows it.
  composer_height->setActive(false);
  driver.pump();
  EXPECT_DOUBLE_EQ(composer->frame().height, 128);
}

// The desktop has no on-screen keyboard and no notch: the keyboard's guide
// stays along the bottom and the safe area is the whole window, whatever
// size a person gives the window.
TEST(LayoutConstraintTest, TheKeyboardGuideStaysAtTheBottomAndTheSafeAreaIsTheWindow) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  UIView& root = *screen->view();
  auto form = Constrained(root);
  NSLayoutConstraint::activateConstraints({
      form->leadingAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().leadingAnchor()),
      form->trailingAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().trailingAnchor()),
      form->topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      form->bottomAnchor().constraintEqualToAnchor(root.keyboardLayoutGuide().topAnchor()),
  });
  driver.pump();
  EXPECT_EQ(form->frame(), (CGRect{0, 0, 390, 844}));
  EXPECT_EQ(driver.window()->safeAreaInsets(), UIEdgeInsets());
  for (CGSize size : {CGSize{360, 640}, CGSize{1024, 700}}) {
    driver.resizeWindow(size.width, size.height);
    EXPECT_EQ(driver.window()->bounds().size(), size);
    EXPECT_EQ(form->frame(), (CGRect{0, 0, size.width, size.height}));
    EXPECT_EQ(root.keyboardLayoutGuide().frame(), (CGRect{0, size.height, size.width, 0}));
  }
}

}  // namespace
}  // namespace platform::uikit
