#include <QAccessible>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/graphics/image.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/label.h"
#include "platform/uikit/native_widget_qt.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

std::shared_ptr<UIBarButtonItem> IconItem(const std::string& identifier) {
  auto item = UIBarButtonItem::withImage(UIImage::systemImageNamed("xmark"), [] {});
  item->setAccessibilityIdentifier(identifier);
  return item;
}

// A title between one item on the left and several on the right stays clear
// of every item; it shows whole when the room between the items holds it,
// even where a centred title would not fit, and is shortened with an
// ellipsis only when it is longer than all that room.
TEST(NavigationBarLayoutTest, ATitleBesideUnevenItemsKeepsClearOfThemAndWholeWhereItFits) {
  const struct {
    std::string title;
    bool whole;
  } cases[] = {
      {"Quorvel 发现", true},
      {"发现", true},
      {"一个非常非常长的发现页标题，长得放不下", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    quorvel::testing::UIKitDriver driver;
    auto screen = std::make_shared<UIViewController>();
    driver.show(std::make_shared<UINavigationController>(screen));
    screen->navigationItem().setLeftBarButtonItems({IconItem("left.0")});
    screen->navigationItem().setRightBarButtonItems(
        {IconItem("right.0"), IconItem("right.1"), IconItem("right.2")});
    screen->navigationItem().setTitle(c.title);
    driver.pump();

    auto title = std::dynamic_pointer_cast<UILabel>(driver.find("navigationBarTitle"));
    ASSERT_TRUE(title);
    if (c.whole) {
      EXPECT_EQ(title->drawnText(), c.title);
      EXPECT_GE(title->bounds().width, title->sizeThatFits({1000, 44}).width);
    } else {
      EXPECT_TRUE(title->drawnText().ends_with("…")) << title->drawnText();
    }
    const CGRect frame = title->convertRect(title->bounds(), nullptr);
    for (const char* item : {"left.0", "right.0", "right.1", "right.2"}) {
      SCOPED_TRACE(item);
      auto view = driver.find(item);
      ASSERT_TRUE(view);
      const CGRect other = view->convertRect(view->bounds(), nullptr);
      EXPECT_TRUE(frame.maxX() <= other.x || other.maxX() <= frame.x);
    }
  }
}

// With even items a title stays in the middle of the bar.
TEST(NavigationBarLayoutTest, ATitleBetweenEvenItemsIsCentred) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(std::make_shared<UINavigationController>(screen));
  screen->navigationItem().setLeftBarButtonItems({IconItem("left.0")});
  screen->navigationItem().setRightBarButtonItems({IconItem("right.0")});
  screen->navigationItem().setTitle("消息");
  driver.pump();
  auto title = driver.find("navigationBarTitle");
  ASSERT_TRUE(title);
  const CGRect frame = title->convertRect(title->bounds(), nullptr);
  EXPECT_NEAR(frame.x + frame.width / 2, driver.window()->bounds().width / 2, 0.5);
}

// What a screen reader says for the bar's buttons: the label a screen gave
// an icon, the system items' own, a titled item's title; the desktop's
// accessibility reads the same name.
TEST(NavigationBarLayoutTest, EveryButtonOfTheBarHasAnAccessibleName) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(std::make_shared<UINavigationController>(screen));
  auto labelled = IconItem("labelled");
  labelled->setAccessibilityLabel("创建频道");
  auto add = UIBarButtonItem::withSystemItem(UIBarButtonSystemItem::add, [] {});
  add->setAccessibilityIdentifier("add");
  auto titled = UIBarButtonItem::withTitle("发布", [] {});
  titled->setAccessibilityIdentifier("titled");
  screen->navigationItem().setRightBarButtonItems({labelled, add, titled});
  driver.pump();
  const struct {
    const char* identifier;
    const char* name;
  } cases[] = {{"labelled", "创建频道"}, {"add", "添加"}, {"titled", "发布"}};
  for (const auto& c : cases) {
    auto view = driver.find(c.identifier);
    ASSERT_TRUE(view) << c.identifier;
    QAccessibleInterface* node =
        QAccessible::queryAccessibleInterface(ToQWidget(view->nativeWidget()));
    ASSERT_NE(node, nullptr) << c.identifier;
    EXPECT_EQ(node->text(QAccessible::Name).toStdString(), c.name) << c.identifier;
  }
}

}  // namespace
}  // namespace platform::uikit
