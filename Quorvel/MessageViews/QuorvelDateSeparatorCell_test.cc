/*
 * Checks the date row's two looks on a bare cell, then its geometry inside a real table. Rows
 * plays the message list's part, dequeuing a cell and configuring it for each row, and
 * ExpectDayRow gathers what makes a row a plain day row. The table test finds the pill by the
 * marker's accessibility identifier and walks up from the label through its superviews.
 */
#include "Quorvel/MessageViews/QuorvelDateSeparatorCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

// Written out here instead of taken from the cell, whose own colour is local to its source file,
// so a change there fails these tests.
const UIColor kDayPill(0.2, 0.2, 0.2, 0.1);

// A list of day rows, dequeued by the table as the message list does.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  std::vector<std::string> texts;
  int numberOfRowsInSection(UITableView&, int) override { return int(texts.size()); }
  std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table,
                                                const NSIndexPath& path) override {
    // The cast yields null unless QuorvelDateSeparatorCell was registered under this identifier,
    // so registerClass has to come before the table loads its rows.
    auto cell = std::dynamic_pointer_cast<QuorvelDateSeparatorCell>(
        table.dequeueReusableCell(QuorvelDateSeparatorCell::kReuseIdentifier, path));
    cell->configureUnreadMarker(texts[size_t(path.row)]);
    return cell;
  }
  std::optional<double> heightForRowAt(UITableView&, const NSIndexPath&) override {
    return QuorvelDateSeparatorCell::kRowHeight;
  }
};

// The empty identifier matters as much as the colours: a leftover one would make a day row be
// found as the marker.
void ExpectDayRow(const QuorvelDateSeparatorCell& cell, const std::string& text) {
  EXPECT_EQ(cell.pillLabel->text(), text);
  EXPECT_EQ(cell.pillView->backgroundColor(), kDayPill);
  EXPECT_EQ(cell.pillLabel->textColor(), Theme::textSecondary());
  EXPECT_EQ(cell.pillLabel->accessibilityIdentifier(), "");
}

TEST(DateSeparatorCell, TheUnreadMarkerTurnsBackIntoADayRowOnReuse) {
  QuorvelDateSeparatorCell cell;
  EXPECT_EQ(cell.reuseIdentifier(), "QuorvelDateSeparatorCell");
  EXPECT_EQ(cell.selectionStyle(), UITableViewCellSelectionStyle::none);
  EXPECT_TRUE(cell.backgroundColor().isClear());
  EXPECT_TRUE(cell.contentView()->backgroundColor().isClear());
  EXPECT_EQ(cell.pillView->cornerRadius(), 12);
  EXPECT_EQ(cell.pillLabel->font(), UIFont::systemFont(12, UIFontWeight::medium));
  EXPECT_EQ(cell.pillLabel->textAlignment(), NSTextAlignment::center);

  cell.configureUnreadMarker("未读消息");
  EXPECT_EQ(cell.pillLabel->text(), "未读消息");
  EXPECT_EQ(cell.pillView->backgroundColor(), Theme::accent().withAlphaComponent(0.12));
  EXPECT_EQ(cell.pillLabel->textColor(), Theme::accent());
  EXPECT_EQ(cell.pillLabel->accessibilityIdentifier(), "unreadMessagesMarker");

  // The same cell goes from marker to day row without being rebuilt, as a reused one does.
  cell.configureUnreadMarker("今天");
  ExpectDayRow(cell, "今天");
  // Only the exact text is the marker.
  cell.configureUnreadMarker("未读消息 ");
  ExpectDayRow(cell, "未读消息 ");
}

TEST(DateSeparatorCell, AMessageOfUnknownTimeGetsAnEmptyDayRow) {
  QuorvelDateSeparatorCell cell;
  // Each round starts from the marker, so an empty text must also undo the marker's colours and
  // identifier.
  for (int64_t timestamp : {int64_t{0}, int64_t{-1}, INT64_MIN}) {
    cell.configureUnreadMarker("未读消息");
    cell.configureUnreadMarker(Theme::dayLabelText(timestamp));
    ExpectDayRow(cell, "");
  }
}

TEST(DateSeparatorCell, InTheTableACentredPillInsideTheFixedRow) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  auto table = std::make_shared<UITableView>();
  table->setFrame(screen->view()->bounds());
  table->setAccessibilityIdentifier("messageList");
  auto rows = std::make_shared<Rows>();
  // The marker sits between two day rows, so exactly one match is expected at the end.
  rows->texts = {"昨天", "未读消息", "今天"};
  table->registerClass<QuorvelDateSeparatorCell>(QuorvelDateSeparatorCell::kReuseIdentifier);
  table->setDataSource(rows);
  table->setDelegate(rows);
  screen->view()->addSubview(table);
  table->reloadData();
  driver.pump();
  auto marker = driver.find("unreadMessagesMarker");
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(driver.text("unreadMessagesMarker"), "未读消息");
  auto pill = marker->superview();
  // The content view spans the cell.
  auto content = pill->superview();
  EXPECT_EQ(content->frame().height, 34);
  // The frame is in the content view's coordinates: 5 from the top, and 34 - 5 - 5 = 24 high. The
  // centre is allowed half a point for rounding.
  const CGRect frame = pill->frame();
  EXPECT_EQ(frame.y, 5);
  EXPECT_EQ(frame.height, 24);
  EXPECT_NEAR(frame.x + frame.width / 2, content->bounds().width / 2, 0.5);
  EXPECT_EQ(marker->frame().x, 12);
  EXPECT_EQ(marker->frame().y, 5);
  EXPECT_EQ(driver.findAll("unreadMessagesMarker").size(), 1u);
}

}  // namespace
