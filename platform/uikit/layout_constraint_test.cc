#include "platform/uikit/layout_constraint.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"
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

// Two required constraints that cannot both hold: the driver hears of it,
// with both named, and would fail the test had the test not taken it.
// Constraints made while a card was built apart from the screen, before its
// views had a parent, hold once the card is added; one turned off before
// that never does.
TEST(LayoutConstraintTest, AConstraintMadeBeforeItsViewsShareAParentHoldsOnceTheyDo) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  UIView& root = *screen->view();
  auto card = std::make_shared<UIView>();
  card->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto title = std::make_shared<UIView>();
  title->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto height = card->heightAnchor().constraintEqualToConstant(80);
  auto dropped = card->widthAnchor().constraintEqualToConstant(10);
  auto inset = title->leadingAnchor().constraintEqualToAnchor(card->leadingAnchor(), 16);
  NSLayoutConstraint::activateConstraints({
      height,
      dropped,
      inset,
      title->topAnchor().constraintEqualToAnchor(card->topAnchor(), 8),
      title->widthAnchor().constraintEqualToConstant(100),
      title->heightAnchor().constraintEqualToConstant(20),
  });
  EXPECT_TRUE(height->isActive());
  EXPECT_TRUE(inset->isActive());
  dropped->setActive(false);
  EXPECT_FALSE(dropped->isActive());

  card->addSubview(title);  // the title's parent first, then the card's
  root.addSubview(card);
  NSLayoutConstraint::activateConstraints({
      card->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 12),
      card->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -12),
      card->topAnchor().constraintEqualToAnchor(root.topAnchor(), 100),
  });
  driver.pump();
  EXPECT_EQ(card->frame(), (CGRect{12, 100, root.bounds().width - 24, 80}));
  EXPECT_EQ(title->frame(), (CGRect{16, 8, 100, 20}));
  EXPECT_EQ(root.constraints().size(), 4u);
  EXPECT_TRUE(driver.constraintFaults().empty());

  // Turned off once it holds, it lets go as any other.
  inset->setActive(false);
  EXPECT_FALSE(inset->isActive());
  EXPECT_TRUE(card->constraints().size() == 3u);
}

TEST(LayoutConstraintTest, AnUnsatisfiablePairIsReportedWithBothConstraints) {
  struct Case {
    const char* what;
    std::function<std::vector<Constraint>(UIView& root, UIView& avatar)> make;
    std::vector<std::string> named;
  };
  const std::vector<Case> cases = {
      {"two widths",
       [](UIView& root, UIView& avatar) {
         return std::vector<Constraint>{
             avatar.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
             avatar.widthAnchor().constraintEqualToConstant(40),
             avatar.widthAnchor().constraintEqualToConstant(56)};
       },
       {"'avatar'.width == 40", "'avatar'.width == 56"}},
      {"a width against both edges",
       [](UIView& root, UIView& avatar) {
         return std::vector<Constraint>{
             avatar.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 16),
             avatar.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -16),
             avatar.widthAnchor().constraintEqualToConstant(40)};
       },
       {"'avatar'.width == 40", "'avatar'.trailing == 'screen'.trailing - 16"}},
      {"an upper bound below an exact width",
       [](UIView& root, UIView& avatar) {
         return std::vector<Constraint>{
             avatar.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
             avatar.widthAnchor().constraintEqualToConstant(80),
             avatar.widthAnchor().constraintLessThanOrEqualToConstant(60)};
       },
       {"'avatar'.width <= 60", "'avatar'.width == 80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quorvel::testing::UIKitDriver driver;
    auto screen = std::make_shared<UIViewController>();
    driver.show(screen);
    UIView& root = *screen->view();
    root.setAccessibilityIdentifier("screen");
    auto avatar = Constrained(root);
    avatar->setAccessibilityIdentifier("avatar");
    std::vector<Constraint> list = c.make(root, *avatar);
    list.push_back(avatar->topAnchor().constraintEqualToAnchor(root.topAnchor()));
    list.push_back(avatar->heightAnchor().constraintEqualToConstant(40));
    NSLayoutConstraint::activateConstraints(list);
    driver.pump();
    root.setNeedsLayout();
    driver.pump();
    std::vector<std::string> faults = driver.takeConstraintFaults();
    ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
    for (const std::string& name : c.named)
      EXPECT_NE(faults[0].find(name), std::string::npos) << faults[0];
  }
  // A lower priority gives way without a report.
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  auto avatar = Constrained(*screen->view());
  auto wish = avatar->widthAnchor().constraintEqualToConstant(56);
  wish->setPriority(UILayoutPriorityDefaultHigh);
  NSLayoutConstraint::activateConstraints(
      {avatar->widthAnchor().constraintEqualToConstant(40), wish});
  driver.pump();
  EXPECT_TRUE(driver.constraintFaults().empty());
  EXPECT_DOUBLE_EQ(avatar->frame().width, 40);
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

// Views placed one after the other in memory, whatever the allocator would
// do: the layout must not depend on where a view happens to lie.
struct Arena {
  alignas(std::max_align_t) unsigned char bytes[1 << 20];
  size_t used = 0;
};

template <class T>
struct InArena {
  using value_type = T;
  explicit InArena(Arena* a) : arena(a) {}
  template <class U>
  InArena(const InArena<U>& other) : arena(other.arena) {}
  T* allocate(size_t n) {
    constexpr size_t kAlign = alignof(std::max_align_t);
    const size_t at = (arena->used + kAlign - 1) / kAlign * kAlign;
    if (at + n * sizeof(T) > sizeof(arena->bytes)) throw std::bad_alloc();
    arena->used = at + n * sizeof(T);
    return reinterpret_cast<T*>(arena->bytes + at);
  }
  void deallocate(T*, size_t) {}
  template <class U>
  bool operator==(const InArena<U>& other) const {
    return arena == other.arena;
  }
  Arena* arena;
};

// A composer that knows its height, as one measuring its own content does.
class MeasuredView : public UIView {
 public:
  CGSize sizeThatFits(CGSize size) const override { return {size.width, 60}; }
};

// The conversation screen: a list from the top down to a composer pinned to
// the keyboard's guide, neither with a height constraint. The list scrolls
// what it holds; the composer says how tall it is: the list takes the rest,
// whichever of the two was added first and wherever either lies in memory.
TEST(LayoutConstraintTest, AScrollViewTakesTheRoomAViewThatMeasuresItselfLeaves) {
  for (bool listFirst : {true, false}) {
    SCOPED_TRACE(listFirst ? "list added first" : "composer added first");
    quorvel::testing::UIKitDriver driver;
    auto screen = std::make_shared<UIViewController>();
    driver.show(screen);
    UIView& root = *screen->view();
    // Never reused: the toolkit may hold a view's control block past the test.
    static Arena arena_storage;
    Arena* arena = &arena_storage;
    // The list lies below the composer in memory.
    auto list = std::allocate_shared<UIScrollView>(InArena<UIScrollView>(arena));
    auto composer = std::allocate_shared<MeasuredView>(InArena<MeasuredView>(arena));
    ASSERT_LT(static_cast<void*>(list.get()), static_cast<void*>(composer.get()));
    for (UIView* view : {static_cast<UIView*>(list.get()), static_cast<UIView*>(composer.get())}) {
      view->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    root.addSubview(listFirst ? std::shared_ptr<UIView>(list) : composer);
    root.addSubview(listFirst ? std::shared_ptr<UIView>(composer) : list);
    NSLayoutConstraint::activateConstraints({
        list->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
        list->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
        list->topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
        list->bottomAnchor().constraintEqualToAnchor(composer->topAnchor()),
        composer->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
        composer->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
        composer->bottomAnchor().constraintEqualToAnchor(root.keyboardLayoutGuide().topAnchor()),
    });
    driver.pump();
    EXPECT_EQ(list->frame(), (CGRect{0, 0, 390, 844 - 60}));
    EXPECT_EQ(composer->frame(), (CGRect{0, 844 - 60, 390, 60}));
    driver.resizeWindow(600, 900);
    EXPECT_EQ(list->frame(), (CGRect{0, 0, 600, 900 - 60}));
    EXPECT_EQ(composer->frame(), (CGRect{0, 900 - 60, 600, 60}));
  }
}

}  // namespace
}  // namespace platform::uikit
