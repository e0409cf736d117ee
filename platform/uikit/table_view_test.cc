/*
 * Tests a table view from the outside: a data source holds the row texts, a screen puts it behind
 * a table, and a test acts on that table and reads back its state. The driver shows the screen and
 * sends wheel turns, keys, taps or menu choices. Row texts are filled before the screen is shown.
 * For an insert or delete the texts change first and the table is told after, because it checks
 * its rows against the source. Diagnostics of refused updates are read from driver.faults(),
 * except in the death test.
 */
#include "platform/uikit/table_view.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// A cell that counts how often it was prepared for reuse, so a sum above 0 proves that the pool
// was used.
class CountingCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  void prepareForReuse() override { ++reuses; }
  int reuses = 0;
};

// One section of text rows; the rows are what the test says they are.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  std::vector<std::string> rows;
  // The colour each row's cell is given, when set.
  std::optional<UIColor> cellColour;
  // Counts calls to cellForRowAt, so a cell taken from the pool adds to it as a new one does.
  int made = 0;
  std::vector<std::string> fired;

  int numberOfRowsInSection(UITableView&, int) override { return int(rows.size()); }
  std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table,
                                                const NSIndexPath& ip) override {
    ++made;
    auto cell = table.dequeueReusableCell("row", ip);
    cell->textLabel()->setText(rows[size_t(ip.row)]);
    // Named after the text, not the index: once "new" is put in front of 40 names, "row.39" is at
    // index 40.
    cell->setAccessibilityIdentifier("row." + rows[size_t(ip.row)]);
    if (cellColour) cell->setBackgroundColor(*cellColour);
    return cell;
  }
  std::optional<UIContextMenuConfiguration> contextMenuConfigurationForRowAt(
      UITableView&, const NSIndexPath& ip) override {
    UIContextMenuConfiguration config;
    // A copy, so that an action fired later still names this row if |rows| has changed; |this| is
    // held as a plain pointer, so the Rows object must outlive the actions.
    std::string row = rows[size_t(ip.row)];
    config.menu.children.push_back(UIAction::make(
        "复制", nullptr, [this, row](UIAction&) { fired.push_back("copy " + row); }));
    config.menu.children.push_back(UIAction::make(
        "删除", nullptr, [this, row](UIAction&) { fired.push_back("delete " + row); }, true));
    return config;
  }
  std::optional<UISwipeActionsConfiguration> leadingSwipeActionsConfigurationForRowAt(
      UITableView&, const NSIndexPath&) override {
    UISwipeActionsConfiguration config;
    config.actions.push_back(UIContextualAction::make(
        UIContextualActionStyle::normal, "引用",
        [](UIContextualAction&, UIView&, UIContextualAction::Completion done) { done(true); }));
    return config;
  }
};

// The table and its rows exist before the view loads, so a test can fill |rows| or put another
// table in place before driver.show; viewDidLoad then sets up whichever table is there.
class TableScreen : public UIViewController {
 public:
  std::shared_ptr<UITableView> table = std::make_shared<UITableView>();
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
  void viewDidLoad() override {
    table->setAccessibilityIdentifier("list");
    table->setRowHeight(50);
    table->registerClass<CountingCell>("row");
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->setFrame(view()->bounds());
    table->setAutoresizingMask(UIViewAutoresizingFill);
    view()->addSubview(table);
  }
};

// Texts equal to their first indexes: 3 gives "0", "1", "2", and 0 gives an empty list.
std::vector<std::string> Names(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(std::to_string(i));
  return out;
}

// A list of 100 rows of 50 points, 250 points high, and below it a small
// list, a field and a text view that may have the keyboard.
class KeyedScreen : public TableScreen {
 public:
  std::shared_ptr<UITableView> small = std::make_shared<UITableView>();
  std::shared_ptr<UITextField> field = std::make_shared<UITextField>();
  std::shared_ptr<UITextView> note = std::make_shared<UITextView>();
  std::shared_ptr<Rows> smallRows = std::make_shared<Rows>();
  void viewDidLoad() override {
    TableScreen::viewDidLoad();
    // Without this the base's fill mask would let a change of the parent's size alter the 250
    // points the paging numbers rest on.
    table->setAutoresizingMask(0);
    table->setFrame({0, 0, 300, 250});
    small->setRowHeight(30);
    small->registerClass<CountingCell>("row");
    small->setDataSource(smallRows);
    // With the test's ten rows of 30, this is 300 points in a height of 60, so the list could
    // scroll too; an offset still at 0 shows that the keys went elsewhere.
    small->setFrame({0, 250, 300, 60});
    view()->addSubview(small);
  }
  // Once shown, so that neither has the keyboard before a person gives it.
  void addInputs() {
    field->setFrame({0, 320, 300, 30});
    field->setAccessibilityIdentifier("field");
    note->setFrame({0, 360, 300, 100});
    view()->addSubview(field);
    view()->addSubview(note);
  }
};

TEST(TableViewTest, TheWheelMovesThreeLinesOfRowsAndTheKeysPageAndReachEitherEnd) {
  using driving::Key;
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<KeyedScreen>();
  screen->rows->rows = Names(100);
  screen->smallRows->rows = Names(10);
  driver.show(screen);
  UITableView& list = *screen->table;
  const double bottom = 100 * 50 - 250;

  // One notch: three rows, as the desktop's lists; back again.
  ASSERT_TRUE(driver.turnWheel("list", 1));
  EXPECT_DOUBLE_EQ(list.contentOffset().y, 150);
  // Two notches back would be 300 points, from 150 to -150; the offset stops at 0.
  ASSERT_TRUE(driver.turnWheel("list", -2));
  EXPECT_DOUBLE_EQ(list.contentOffset().y, 0);

  // Nothing has the keyboard: the keys go to the largest list.
  struct Case {
    Key key;
    double from;
    double to;
  } cases[] = {
      {Key::end, 0, bottom},
      {Key::home, bottom, 0},
      {Key::pageDown, 0, 250 - 50},  // a view's height less one row
      {Key::pageDown, bottom - 10, bottom},
      {Key::pageUp, 400, 200},
      {Key::pageUp, 10, 0},
  };
  // Each case sets its own start, so none leans on the one before. A page is 250 - 50 = 200: from
  // 400 up to 200, while from 10 it stops at 0 and from 4740 down it stops at 4750.
  for (const Case& c : cases) {
    list.setContentOffset({0, c.from});
    driver.pressKey(c.key);
    EXPECT_DOUBLE_EQ(list.contentOffset().y, c.to) << int(c.key) << " from " << c.from;
  }
  // End shows the last row whole.
  list.setContentOffset({0, 0});
  driver.pressKey(Key::end);
  EXPECT_NE(list.cellForRowAt({0, 99}), nullptr);
  EXPECT_DOUBLE_EQ(screen->small->contentOffset().y, 0);

  // A field with text keeps Home and End for its caret; the empty text view
  // and Page Down within it leave them to the list.
  screen->addInputs();
  driver.pump();
  ASSERT_TRUE(driver.typeText("field", "abc"));
  // The list was left at the bottom; from 0, an End that slipped past the field would show.
  list.setContentOffset({0, 0});
  driver.pressKey(Key::end);
  EXPECT_DOUBLE_EQ(list.contentOffset().y, 0);
  // Empty, so End has no caret to move and scrolls the list from 0 to 4750.
  ASSERT_TRUE(screen->note->becomeFirstResponder());
  driver.pump();
  driver.pressKey(Key::end);
  EXPECT_DOUBLE_EQ(list.contentOffset().y, bottom);
  screen->note->insertText("两行\n文字");
  driver.pressKey(Key::home);
  EXPECT_DOUBLE_EQ(list.contentOffset().y, bottom);
  // Home goes to the start of the caret's line: the first line and its break take indexes 0 to 2,
  // so the second starts at 3.
  EXPECT_EQ(screen->note->selectedRange().location, 3u);
  driver.pressKey(Key::pageUp);
  EXPECT_DOUBLE_EQ(list.contentOffset().y, bottom - 200);
}

TEST(TableViewTest, InconsistentBatchUpdatesFailWithADiagnosticAndTheTableRecovers) {
  struct Case {
    const char* name;
    int rows_after;
    std::function<void(UITableView&)> update;
    const char* diagnostic;
  };
  // The count rule is rows before + inserted - deleted = rows after, with 3 rows before. The first
  // case inserts at index 3 while the source still ends at index 2. The second breaks the count, 3
  // + 0 - 0 against 4. The last inserts section 1 while the source still has one section, 0.
  const std::vector<Case> cases = {
      {"insert without a new row", 3,
       [](UITableView& t) {
         t.insertRows({{0, 3}}, UITableViewRowAnimation::none);
       },
       "insert row [0, 3]"},
      {"count grows without an insert", 4, [](UITableView&) {},
       "invalid number of rows in section 0. The number of rows contained in an existing section "
       "after the update (4) must be equal to the number of rows contained in that section before "
       "the update (3), plus or minus the number of rows inserted or deleted from that section (0 "
       "inserted, 0 deleted)."},
      {"delete of a row that was not there", 2,
       [](UITableView& t) {
         // The count alone would agree, 3 - 1 = 2; the fault is the index, as the old rows end at
         // 2.
         t.deleteRows({{0, 5}}, UITableViewRowAnimation::none);
       },
       "delete row [0, 5]"},
      {"new section not inserted", 3,
       [](UITableView& t) { t.insertSections({1}, UITableViewRowAnimation::none); },
       "insert section 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quorvel::testing::UIKitDriver driver;
    auto screen = std::make_shared<TableScreen>();
    screen->rows->rows = Names(3);
    driver.show(screen);
    ASSERT_EQ(screen->table->numberOfRowsInSection(0), 3);

    screen->rows->rows = Names(c.rows_after);
    // Starts true, so the check for false below also proves that the completion ran.
    bool finished = true;
    screen->table->performBatchUpdates([&] { c.update(*screen->table); },
                                       [&](bool ok) { finished = ok; });
    driver.pump();
    ASSERT_EQ(driver.faults().size(), 1u);
    EXPECT_NE(driver.faults()[0].find(c.diagnostic), std::string::npos) << driver.faults()[0];
    EXPECT_FALSE(finished);
    // The failed update still leaves the table with the source's current count, such as 4 in the
    // second case.
    EXPECT_EQ(screen->table->numberOfRowsInSection(0), c.rows_after);
  }
}

TEST(TableViewDeathTest, WithoutAHandlerAnInconsistentUpdateEndsTheProgramWithItsDiagnostic) {
  // The child starts the test program anew and runs only this test up to the statement, rather
  // than going on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The braces run in the child, so neither this driver nor the cleared handler touches the parent
  // process. The handler is cleared after the driver is made, and the empty update then leaves 2 +
  // 0 - 0 rows expected against 1.
  EXPECT_DEATH(
      {
        quorvel::testing::UIKitDriver driver;
        UITableView::setFaultHandler(nullptr);
        auto screen = std::make_shared<TableScreen>();
        screen->rows->rows = Names(2);
        driver.show(screen);
        screen->rows->rows = Names(1);
        screen->table->performBatchUpdates([] {});
      },
      "UITableView: Invalid update: invalid number of rows in section 0");
}

TEST(TableViewTest, ConsistentInsertKeepsShownCellsAndReusedCellsArePrepared) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<TableScreen>();
  screen->rows->rows = Names(40);
  driver.show(screen);
  auto rows = driver.visibleRows("list");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), (NSIndexPath{0, 0}));
  // 844 points of window at 50 a row: no more than 17 cells made.
  EXPECT_LE(screen->rows->made, 17);
  // Held to compare objects later: after the insert, row 1 must be this very cell, moved down and
  // not made again.
  auto first = screen->table->cellForRowAt({0, 0});

  screen->rows->rows.insert(screen->rows->rows.begin(), "new");
  const int made = screen->rows->made;
  screen->table->performBatchUpdates([&] {
    screen->table->insertRows({{0, 0}}, UITableViewRowAnimation::none);
  });
  driver.pump();
  EXPECT_TRUE(driver.faults().empty());
  EXPECT_EQ(screen->table->cellForRowAt({0, 1}), first);
  EXPECT_EQ(driver.text("row.new"), "new");
  EXPECT_LE(screen->rows->made - made, 2);

  // Scrolling to the end sends the first cells to the pool and back out
  // again, prepared.
  screen->table->scrollToRowAt({0, 40}, UITableViewScrollPosition::bottom, false);
  driver.pump();
  EXPECT_TRUE(driver.exists("row.39"));
  EXPECT_FALSE(driver.exists("row.0"));
  int reuses = 0;
  for (auto& cell : screen->table->visibleCells())
    reuses += static_cast<CountingCell&>(*cell).reuses;
  EXPECT_GT(reuses, 0);
}

// Each row's line lies along its bottom from the table's inset, or the
// cell's own, to the right edge, drawn over a content view that fills the
// row; a cell whose inset leaves no width has none, and a grouped section's
// last row has none.
TEST(TableViewTest, RowsArePartedByALineAtTheirSeparatorInset) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<TableScreen>();
  screen->rows->rows = {"a", "b", "none", "own", "e"};
  driver.show(screen);
  UITableView& table = *screen->table;
  table.setBackgroundColor(UIColor::white());
  table.setSeparatorColor(UIColor::fromHex(0xFF0000));
  table.setSeparatorInset({0, 76, 0, 0});
  table.cellForRowAt({0, 2})->setSeparatorInset({0, 10000, 0, 0});
  table.cellForRowAt({0, 3})->setSeparatorInset({0, 20, 0, 30});
  // White and filling the row, so red in the picture means the line is drawn above the content
  // view.
  for (auto& cell : table.visibleCells()) cell->contentView()->setBackgroundColor(UIColor::white());
  driver.pump();

  const double width = table.bounds().width;
  // Expected edges in points. Row 3 has its own inset of 20 on the left and 30 on the right, so
  // its line ends at width - 30; rows 0, 1 and 4 keep the table's 76 and reach the right edge.
  struct Row {
    int row;
    std::optional<double> left, right;  // none: no line
  } rows[] = {{0, 76, width}, {1, 76, width}, {2, {}, {}}, {3, 20, width - 30}, {4, 76, width}};
  const auto shot = driver.readScreenshot(driver.keepScreenshot("table_separators"));
  ASSERT_FALSE(shot.isNull());
  const quorvel::testing::ScreenPixel red{255, 0, 0, 255}, white{255, 255, 255, 255};
  for (const Row& r : rows) {
    const std::optional<CGRect> line = table.cellForRowAt({0, r.row})->separatorFrame();
    const double y = 50.0 * (r.row + 1) - 0.25;  // within the row's last device pixel
    if (!r.left) {
      EXPECT_EQ(line, std::nullopt) << r.row;
      for (double x : {10.0, 100.0, width - 10}) EXPECT_EQ(shot.pixelAt({x, y}), white) << r.row;
      continue;
    }
    ASSERT_TRUE(line) << r.row;
    EXPECT_EQ(line->x, *r.left) << r.row;
    EXPECT_EQ(line->maxX(), *r.right) << r.row;
    // In the cell's own coordinates, so the bottom is 50 for each row, whatever its place in the
    // table.
    EXPECT_EQ(line->maxY(), 50) << r.row;
    // Four points to either side keep clear of the edge itself: for 76, white at 72 and red at 80.
    EXPECT_EQ(shot.pixelAt({*r.left - 4, y}), white) << r.row;
    EXPECT_EQ(shot.pixelAt({*r.left + 4, y}), red) << r.row;
    EXPECT_EQ(shot.pixelAt({*r.right - 4, y}), red) << r.row;
    // Only the bottom pixel: the text's row above it is the row's own.
    EXPECT_EQ(shot.pixelAt({*r.left + 4, y - 2}), white) << r.row;
  }

  table.setSeparatorStyle(UITableViewCellSeparatorStyle::none);
  for (auto& cell : table.visibleCells()) EXPECT_EQ(cell->separatorFrame(), std::nullopt);
}

TEST(TableViewTest, AGroupedSectionsLastRowHasNoLine) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<TableScreen>();
  // Replaced before the screen is shown, since viewDidLoad sets up and adds the table it finds.
  screen->table = std::make_shared<UITableView>(UITableViewStyle::insetGrouped);
  screen->rows->rows = Names(3);
  driver.show(screen);
  EXPECT_TRUE(screen->table->cellForRowAt({0, 0})->separatorFrame());
  EXPECT_TRUE(screen->table->cellForRowAt({0, 1})->separatorFrame());
  EXPECT_FALSE(screen->table->cellForRowAt({0, 2})->separatorFrame());
  // A row added below moves the section's end.
  screen->rows->rows.push_back("3");
  screen->table->insertRows({{0, 3}}, UITableViewRowAnimation::none);
  driver.pump();
  EXPECT_TRUE(screen->table->cellForRowAt({0, 2})->separatorFrame());
  EXPECT_FALSE(screen->table->cellForRowAt({0, 3})->separatorFrame());
}

TEST(TableViewTest, APressOnARowSelectsItThroughTheToolkitsOwnClickPath) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<TableScreen>();
  screen->rows->rows = Names(5);
  driver.show(screen);
  ASSERT_TRUE(driver.tap("row.3"));
  EXPECT_EQ(screen->table->indexPathForSelectedRow(), (NSIndexPath{0, 3}));
  EXPECT_TRUE(screen->table->cellForRowAt({0, 3})->isSelected());
  ASSERT_TRUE(driver.tapRow("list", {0, 1}));
  EXPECT_EQ(screen->table->indexPathForSelectedRow(), (NSIndexPath{0, 1}));
  EXPECT_FALSE(screen->table->cellForRowAt({0, 3})->isSelected());
  // A deleted selected row takes the selection with it; rows below move up.
  screen->rows->rows.erase(screen->rows->rows.begin());
  // The selection was at row 1; deleting row 0 above it moves it to 0. The next delete is of row 0
  // itself, so none remains.
  screen->table->deleteRows({{0, 0}}, UITableViewRowAnimation::none);
  EXPECT_EQ(screen->table->indexPathForSelectedRow(), (NSIndexPath{0, 0}));
  screen->rows->rows.erase(screen->rows->rows.begin());
  screen->table->deleteRows({{0, 0}}, UITableViewRowAnimation::none);
  EXPECT_EQ(screen->table->indexPathForSelectedRow(), std::nullopt);
  EXPECT_TRUE(driver.faults().empty());
}

TEST(TableViewTest, ARowKeepsTheColourItsScreenGaveItUnlessSelected) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<TableScreen>();
  screen->rows->rows = Names(3);
  const UIColor colour = UIColor::fromHex(0x123456);
  // Set before the screen is shown, as each cell takes it when the source hands it over.
  screen->rows->cellColour = colour;
  driver.show(screen);
  auto cell = screen->table->cellForRowAt({0, 1});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->backgroundColor(), colour) << "laid out, never selected";
  ASSERT_TRUE(driver.tapRow("list", {0, 1}));
  EXPECT_NE(cell->backgroundColor(), colour) << "the selection shows";
  ASSERT_TRUE(driver.tapRow("list", {0, 2}));
  EXPECT_EQ(cell->backgroundColor(), colour) << "back to its own once another is chosen";
}

TEST(TableViewTest, DriverFiresContextMenuAndLeadingSwipeActions) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<TableScreen>();
  screen->rows->rows = Names(3);
  driver.show(screen);
  EXPECT_EQ(driver.contextMenuTitles("list", {0, 1}), (std::vector<std::string>{"复制", "删除"}));
  EXPECT_TRUE(driver.fireContextMenuAction("list", {0, 1}, "删除"));
  EXPECT_FALSE(driver.fireContextMenuAction("list", {0, 1}, "转发"));
  EXPECT_EQ(screen->rows->fired, (std::vector<std::string>{"delete 1"}));
  EXPECT_EQ(driver.fireLeadingSwipeAction("list", {0, 2}, "引用"), std::optional<bool>(true));
  // No such action gives nullopt, which stays apart from an action that completed with false.
  EXPECT_EQ(driver.fireLeadingSwipeAction("list", {0, 2}, "撤回"), std::nullopt);
}

}  // namespace
}  // namespace platform::uikit
