// A person's presses on a table's rows in the window: a tap selects, a held
// press opens the row's menu and selects nothing, a drag across the row is a
// full swipe, and the menu holds each action once.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/native_widget_qt.h"
#include "platform/uikit/table_row_gesture_recognizer.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/row_gestures.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

using quorvel::testing::OpenMenuItem;
using Titles = std::vector<std::string>;

// Rows "0", "1", "2" with a menu (复制, and 删除 that is destructive), a
// leading swipe (引用, 置顶) and a trailing one (删除); each action records
// itself with its row.
class ActionRows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  // Entries read "删除 0" for a menu action and "swipe 删除 0" for a swipe action, so a test can tell
  // which of two actions with the same title ran.
  std::vector<std::string> fired;
  // Reaches the leading side only; the trailing configuration keeps its default.
  bool fullSwipePerforms = true;

  int numberOfRowsInSection(UITableView&, int) override { return 3; }
  std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table,
                                                const NSIndexPath& ip) override {
    auto cell = table.dequeueReusableCell("row", ip);
    cell->textLabel()->setText("第 " + std::to_string(ip.row) + " 行");
    return cell;
  }
  std::optional<UIContextMenuConfiguration> contextMenuConfigurationForRowAt(
      UITableView&, const NSIndexPath& ip) override {
    UIContextMenuConfiguration config;
    // The last argument marks 删除 as destructive. Both actions have an image, unlike the swipe
    // actions below.
    config.menu.children = {
        UIAction::make("复制", UIImage::systemImageNamed("doc.on.doc"), record("复制", ip)),
        UIAction::make("删除", UIImage::systemImageNamed("trash"), record("删除", ip), true),
    };
    return config;
  }
  std::optional<UISwipeActionsConfiguration> leadingSwipeActionsConfigurationForRowAt(
      UITableView&, const NSIndexPath& ip) override {
    UISwipeActionsConfiguration config;
    config.actions = {swipe("引用", ip), swipe("置顶", ip)};
    config.performsFirstActionWithFullSwipe = fullSwipePerforms;
    return config;
  }
  std::optional<UISwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAt(
      UITableView&, const NSIndexPath& ip) override {
    UISwipeActionsConfiguration config;
    // The title repeats the menu's 删除 on purpose, so that the row menu has a duplicate to leave
    // out.
    config.actions = {swipe("删除", ip, UIContextualActionStyle::destructive)};
    return config;
  }

 private:
  UIAction::Handler record(std::string title, const NSIndexPath& ip) {
    // The row is copied when the action is made, but |this| is a plain pointer, so the rows object
    // must outlive any menu that holds these actions.
    return [this, title, row = ip.row](UIAction&) {
      fired.push_back(title + " " + std::to_string(row));
    };
  }
  std::shared_ptr<UIContextualAction> swipe(
      std::string title, const NSIndexPath& ip,
      UIContextualActionStyle style = UIContextualActionStyle::normal) {
    return UIContextualAction::make(
        style, title,
        [this, title, row = ip.row](UIContextualAction&, UIView&,
                                    UIContextualAction::Completion done) {
          fired.push_back("swipe " + title + " " + std::to_string(row));
          done(true);
        });
  }
};

// The screen owns both the table and the rows object that serves as its data source and delegate,
// so the two live as long as the screen does.
class ActionScreen : public UIViewController {
 public:
  std::shared_ptr<UITableView> table = std::make_shared<UITableView>();
  std::shared_ptr<ActionRows> rows = std::make_shared<ActionRows>();
  void viewDidLoad() override {
    table->setAccessibilityIdentifier("list");
    // Three rows of 60 take 180 of the 600 high window the fixture asks for, so they are in view
    // without scrolling.
    table->setRowHeight(60);
    // The name must match the one cellForRowAt dequeues with.
    table->registerClass<UITableViewCell>("row");
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->setFrame(view()->bounds());
    table->setAutoresizingMask(UIViewAutoresizingFill);
    view()->addSubview(table);
  }
};

class TableRowGesturesTest : public ::testing::Test {
 protected:
  TableRowGesturesTest() {
    // The size is set before the screen is shown; the drag distances further down are worked out
    // from this width of 390.
    driver.resizeWindow(390, 600);
    driver.show(screen);
  }
  // A destructor's body runs before the members are destroyed, so a menu left open by a failed
  // test is closed while the driver and the table still exist.
  ~TableRowGesturesTest() override { quorvel::testing::closeOpenMenu(driver); }

  quorvel::testing::UIKitDriver driver;
  std::shared_ptr<ActionScreen> screen = std::make_shared<ActionScreen>();
};

TEST_F(TableRowGesturesTest, AHeldPressOpensTheRowsMenuWithEachActionOnce) {
  // The index path is section 0, row 1, and the press lasts just as long as the recognizer's
  // timer.
  ASSERT_TRUE(quorvel::testing::longPressRow(driver, "list", {0, 1},
                                             UITableRowGestureRecognizer::kLongPressSeconds));
  // The trailing swipe's 删除 is the menu's own; the leading swipe adds
  // what the menu lacks.
  EXPECT_EQ(quorvel::testing::openMenuItems(),
            (std::vector<OpenMenuItem>{{"复制", false, true, true},
                                       {"删除", true, true, true},
                                       {"引用", false, false, true},
                                       {"置顶", false, false, true}}));
  EXPECT_EQ(screen->table->indexPathForSelectedRow(), std::nullopt)
      << "the release after the menu opened is no tap";
  ASSERT_TRUE(quorvel::testing::clickOpenMenuItem(driver, "引用"));
  // The "swipe" prefix shows that the item ran the swipe action's handler, and the 1 that it ran
  // for the pressed row.
  EXPECT_EQ(screen->rows->fired, Titles{"swipe 引用 1"});
  EXPECT_TRUE(quorvel::testing::openMenuTitles().empty()) << "choosing closes the menu";
}

TEST_F(TableRowGesturesTest, APressReleasedTooSoonIsATap) {
  // Held for 0.4 of the needed 0.5 seconds, so the release cancels the timer before a menu can
  // open.
  ASSERT_TRUE(quorvel::testing::longPressRow(driver, "list", {0, 2},
                                             UITableRowGestureRecognizer::kLongPressSeconds - 0.1));
  EXPECT_TRUE(quorvel::testing::openMenuTitles().empty());
  EXPECT_EQ(screen->table->indexPathForSelectedRow(), (NSIndexPath{0, 2}));
}

TEST_F(TableRowGesturesTest, ARightClickOpensTheSameMenu) {
  ASSERT_TRUE(quorvel::testing::rightClickRow(driver, "list", {0, 0}));
  EXPECT_EQ(quorvel::testing::openMenuTitles(), (Titles{"复制", "删除", "引用", "置顶"}));
  ASSERT_TRUE(quorvel::testing::clickOpenMenuItem(driver, "删除"));
  // No "swipe" prefix: of the two actions titled 删除, the context menu's is the one kept.
  EXPECT_EQ(screen->rows->fired, Titles{"删除 0"});
}

// A screen reader walking the window's tree finds the open menu and its
// items by their titles, and no menu once it is closed.
TEST_F(TableRowGesturesTest, AnOpenMenuAndItsItemsAreOnTheAccessibilityTree) {
  QAccessibleInterface* window =
      QAccessible::queryAccessibleInterface(ToQWidget(driver.window()->nativeWidget()));
  ASSERT_NE(window, nullptr);
  // Searches the window's children afresh on each call, because the menu is created when it opens
  // and deleted when it closes.
  auto menuOf = [&]() -> QAccessibleInterface* {
    for (int i = 0; i < window->childCount(); ++i) {
      QAccessibleInterface* child = window->child(i);
      if (child != nullptr && child->role() == QAccessible::PopupMenu) {
        // The way back from child to index must agree with the way there, since a screen reader
        // moves through the tree in both directions.
        EXPECT_EQ(window->indexOfChild(child), i);
        return child;
      }
    }
    return nullptr;
  };
  EXPECT_EQ(menuOf(), nullptr);
  ASSERT_TRUE(quorvel::testing::rightClickRow(driver, "list", {0, 0}));
  QAccessibleInterface* menu = menuOf();
  ASSERT_NE(menu, nullptr);
  Titles items;
  for (int i = 0; i < menu->childCount(); ++i) {
    QAccessibleInterface* item = menu->child(i);
    // The menu also has a separator between its own actions and the swipe actions; checking the
    // role keeps that out of the list.
    if (item->role() == QAccessible::MenuItem) {
      items.push_back(item->text(QAccessible::Name).toStdString());
    }
  }
  EXPECT_EQ(items, (Titles{"复制", "删除", "引用", "置顶"}));
  quorvel::testing::closeOpenMenu(driver);
  // |menu| may not be used any more here, as closing deletes the menu behind it, so the tree is
  // asked again.
  EXPECT_EQ(menuOf(), nullptr);
}

TEST_F(TableRowGesturesTest, DragsAcrossARowAreFullSwipes) {
  // The threshold is 390 * 0.4 = 156, so this drag of 166 is 10 past it. The short case moves 40,
  // stays below it and ends as a tap.
  const double far = 390 * UITableRowGestureRecognizer::kSwipeFraction + 10;
  struct Case {
    const char* name;
    double dx;
    bool fullSwipePerforms;
    Titles fired;
    Titles menu;
    bool selects;
  } cases[] = {
      {"to the right: the first leading action", far, true, {"swipe 引用 1"}, {}, false},
      {"to the left: the first trailing action", -far, true, {"swipe 删除 1"}, {}, false},
      {"a leading side that does not perform: its actions to choose from",
       far,
       false,
       {},
       {"引用", "置顶"},
       false},
      {"too short: a tap", 40, true, {}, {}, true},
  };
  // The cases share one window and one table, so what the last one left behind is cleared around
  // each drag: the record, the selection and any open menu.
  for (const Case& c : cases) {
    screen->rows->fired.clear();
    // Must be set before the drag, because the table asks for the swipe configuration when the
    // drag is released.
    screen->rows->fullSwipePerforms = c.fullSwipePerforms;
    // Without this a row selected by an earlier tap would be taken for the result of this drag.
    if (auto selected = screen->table->indexPathForSelectedRow()) {
      screen->table->deselectRowAt(*selected, false);
    }
    ASSERT_TRUE(quorvel::testing::dragRow(driver, "list", {0, 1}, c.dx)) << c.name;
    EXPECT_EQ(screen->rows->fired, c.fired) << c.name;
    // Cases that perform an action expect an empty list, so a menu opened in addition to the
    // action fails as well.
    EXPECT_EQ(quorvel::testing::openMenuTitles(), c.menu) << c.name;
    EXPECT_EQ(screen->table->indexPathForSelectedRow().has_value(), c.selects) << c.name;
    // The third case leaves its menu open, and the next drag has to start on the table and not
    // under a popup.
    quorvel::testing::closeOpenMenu(driver);
  }
}

}  // namespace
}  // namespace platform::uikit
