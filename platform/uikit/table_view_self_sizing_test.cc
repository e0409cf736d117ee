// Rows that size themselves to their content, as message rows do.
#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// Shared by the tests of this program, so a test either sets a counter to zero first or compares
// it with a value it saved.
int cells_made = 0;
int cells_measured = 0;

// A body of any length, held 8 points inside the content's top and bottom.
class MessageCell : public UITableViewCell {
 public:
  MessageCell(UITableViewCellStyle style, const std::string& identifier)
      : UITableViewCell(style, identifier) {
    // The body already exists here, since member initializers run before the constructor's own
    // statements.
    ++cells_made;
    body->setNumberOfLines(0);
    // This switches the base class's sizeThatFits to its constraint branch. With the body pinned
    // on four sides, the content's height follows as the body's plus 16.
    body->setTranslatesAutoresizingMaskIntoConstraints(false);
    contentView()->addSubview(body);
    UIView& content = *contentView();
    NSLayoutConstraint::activateConstraints({
        body->topAnchor().constraintEqualToAnchor(content.topAnchor(), 8),
        body->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 16),
        body->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(), -16),
        body->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor(), -8),
    });
  }
  CGSize sizeThatFits(CGSize size) const override {
    // Counts the call and leaves the result alone, so tests can tell whether rows were measured
    // again.
    ++cells_measured;
    return UITableViewCell::sizeThatFits(size);
  }
  std::shared_ptr<UILabel> body = std::make_shared<UILabel>();
};

// Changing texts does not reach the table by itself: a test must reload the row or change its cell
// and ask for a new measurement.
class Messages : public UITableViewDataSource {
 public:
  std::vector<std::string> texts;
  int numberOfRowsInSection(UITableView&, int) override { return int(texts.size()); }
  std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table,
                                                const NSIndexPath& ip) override {
    // The cast holds because viewDidLoad registers MessageCell under this identifier.
    auto cell = std::static_pointer_cast<MessageCell>(table.dequeueReusableCell("message", ip));
    // Set on every request, as a pooled cell still carries the text of the row it showed before.
    cell->body->setText(texts[size_t(ip.row)]);
    return cell;
  }
};

class MessagesScreen : public UIViewController {
 public:
  std::shared_ptr<UITableView> table = std::make_shared<UITableView>();
  std::shared_ptr<Messages> messages = std::make_shared<Messages>();
  void viewDidLoad() override {
    table->setAccessibilityIdentifier("messages");
    table->setRowHeight(UITableView::kAutomaticDimension);
    // Stands for a row's height until its cell has been shown and measured.
    table->setEstimatedRowHeight(72);
    table->registerClass<MessageCell>("message");
    table->setDataSource(messages);
    table->setFrame(view()->bounds());
    table->setAutoresizingMask(UIViewAutoresizingFill);
    view()->addSubview(table);
  }
};

// Lines(3, "a") gives "a 1", "a 2" and "a 3" parted by line breaks, with none at the end, so a
// row's line count is known unless the width wraps it.
std::string Lines(int n, const std::string& word) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i > 0 ? "\n" : "") + word + " " + std::to_string(i + 1);
  return out;
}

// The height a row of |text| needs at the table's width: the body's own
// height and its two 8-point margins.
double Fit(const std::string& text, double table_width) {
  UILabel label;
  label.setNumberOfLines(0);
  label.setText(text);
  // Measured with a separate label, so the expected value doesn't come from the cell's
  // constraints. The 32 is the 16 point margin on both sides, and a text 20.4 high gives 36.4,
  // rounded up to 37.
  return std::ceil(label.sizeThatFits({table_width - 32, 1e6}).height + 16);
}

// Checks first heights, then a reload. Sizes are read after the screen is shown, because the width
// decides how texts wrap.
TEST(TableViewSelfSizingTest, RowsFitTheirTextsAndReloadingARowRemeasuresIt) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<MessagesScreen>();
  screen->messages->texts = {Lines(1, "短消息"), Lines(5, "五行 😀"), Lines(40, "四十行")};
  driver.show(screen);
  const double width = screen->table->bounds().width;

  const double one = *driver.rowHeight("messages", {0, 0});
  const double five = *driver.rowHeight("messages", {0, 1});
  // The last row must come into view first, else its height could still be the estimate.
  ASSERT_TRUE(driver.scrollToRow("messages", {0, 2}));
  const double forty = *driver.rowHeight("messages", {0, 2});
  EXPECT_DOUBLE_EQ(one, Fit(screen->messages->texts[0], width));
  EXPECT_DOUBLE_EQ(five, Fit(screen->messages->texts[1], width));
  EXPECT_DOUBLE_EQ(forty, Fit(screen->messages->texts[2], width));
  EXPECT_LT(one, five);
  // The margins keep the ratio below 8, the ratio of the line counts. If a line were 20 high, the
  // rows would be 816 and 116, and 7 times 116 is 812.
  EXPECT_GT(forty, 7 * five);
  // The cells are as tall as their rows, and the bodies fill them.
  auto cell = std::static_pointer_cast<MessageCell>(screen->table->cellForRowAt({0, 2}));
  ASSERT_TRUE(cell);
  EXPECT_DOUBLE_EQ(cell->frame().height, forty);
  EXPECT_DOUBLE_EQ(cell->body->frame().height, forty - 16);

  // A row whose text grows is measured again when it is reloaded.
  driver.scrollTo("messages", 0);
  screen->messages->texts[0] = Lines(3, "改过的消息");
  screen->table->reloadRows({{0, 0}}, UITableViewRowAnimation::none);
  driver.pump();
  EXPECT_DOUBLE_EQ(*driver.rowHeight("messages", {0, 0}), Fit(screen->messages->texts[0], width));
  EXPECT_GT(*driver.rowHeight("messages", {0, 0}), one);
  EXPECT_TRUE(driver.faults().empty());
}

// A cell changed in place, as the conversation screen refreshes its rows:
// an empty update pair measures it again and moves the rows below; naming
// the changed row does the same for that row alone, and a row not named
// keeps the height it was measured at.
TEST(TableViewSelfSizingTest, RowsChangedInPlaceAreMeasuredAgain) {
  // Both cases change both rows in the same way; they differ in how the table is told and in
  // whether the second row is expected to grow.
  struct Case {
    const char* name;
    std::function<void(UITableView&)> remeasure;
    bool secondRowMeasured;
  } cases[] = {
      {"an empty update pair",
       [](UITableView& table) {
         table.beginUpdates();
         table.endUpdates();
       },
       true},
      {"the first row named",
       [](UITableView& table) {
         table.remeasureRows({{0, 0}});
       },
       false},
  };
  for (const Case& c : cases) {
    // A fresh driver and screen for each case, so heights measured in one don't carry over to the
    // next.
    quorvel::testing::UIKitDriver driver;
    auto screen = std::make_shared<MessagesScreen>();
    screen->messages->texts = {Lines(1, "短"), Lines(1, "下一行")};
    driver.show(screen);
    const double width = screen->table->bounds().width;
    // Serves as the old height of both rows, since both start with a single line.
    const double one = *driver.rowHeight("messages", {0, 0});

    std::vector<std::shared_ptr<MessageCell>> cells;
    for (int row = 0; row < 2; ++row) {
      screen->messages->texts[size_t(row)] = Lines(4, "变长了 😀");
      // Gives the cell on screen, or null for a row out of view, hence the assertion before it is
      // used.
      cells.push_back(std::static_pointer_cast<MessageCell>(screen->table->cellForRowAt({0, row})));
      ASSERT_TRUE(cells.back()) << c.name;
      // The data source and the cell get the same text, so a later request for the row would not
      // bring the old one back.
      cells.back()->body->setText(screen->messages->texts[size_t(row)]);
    }
    // New text alone must not move anything: the height stays until the table is asked to measure.
    EXPECT_DOUBLE_EQ(*driver.rowHeight("messages", {0, 0}), one) << c.name;
    c.remeasure(*screen->table);
    const double four = Fit(screen->messages->texts[0], width);
    EXPECT_DOUBLE_EQ(*driver.rowHeight("messages", {0, 0}), four) << c.name;
    // There is no header here, so the second row starts exactly where the first one ends.
    EXPECT_DOUBLE_EQ(screen->table->rectForRowAt({0, 1}).y, four) << c.name;
    // In the named case the second row keeps its one-line height although its cell now holds four
    // lines.
    EXPECT_DOUBLE_EQ(*driver.rowHeight("messages", {0, 1}), c.secondRowMeasured ? four : one)
        << c.name;
    // The same cells stayed: nothing was made anew.
    EXPECT_EQ(screen->table->cellForRowAt({0, 0}), cells[0]) << c.name;
    EXPECT_EQ(screen->table->cellForRowAt({0, 1}), cells[1]) << c.name;
    EXPECT_TRUE(driver.faults().empty()) << c.name;
  }
}

// A table that loses height to a keyboard or a growing composer keeps the
// heights its rows had; a new width measures them again.
TEST(TableViewSelfSizingTest, OnlyANewWidthMeasuresTheRowsAgain) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<MessagesScreen>();
  screen->messages->texts = {Lines(1, "短消息"), Lines(5, "五行 😀"), Lines(2, "两行")};
  driver.show(screen);
  UITableView& table = *screen->table;
  // From here on the test sets the frame by hand, so the table must not follow its parent's size.
  table.setAutoresizingMask(UIViewAutoresizingNone);
  const CGRect full = table.frame();
  // Saved after the first layout; an equal count later means that no cell was measured in between.
  const int measured = cells_measured;
  table.setFrame({full.x, full.y, full.width, full.height - 120});
  driver.pump();
  EXPECT_EQ(cells_measured, measured) << "a new height alone";
  for (int row = 0; row < 3; ++row) {
    EXPECT_DOUBLE_EQ(*driver.rowHeight("messages", {0, row}),
                     Fit(screen->messages->texts[size_t(row)], full.width));
  }
  // The height stays as it was in the step before, so the new measurements can come from the width
  // alone. At 200 the body has 168 points for its text.
  table.setFrame({full.x, full.y, 200, full.height - 120});
  driver.pump();
  EXPECT_GT(cells_measured, measured);
  for (int row = 0; row < 3; ++row) {
    EXPECT_DOUBLE_EQ(*driver.rowHeight("messages", {0, row}),
                     Fit(screen->messages->texts[size_t(row)], 200));
  }
  EXPECT_TRUE(driver.faults().empty());
}

TEST(TableViewSelfSizingTest, ScrollingFarDownMakesCellsOnlyForTheRowsInView) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<MessagesScreen>();
  // Texts run through one to four lines, so real heights vary while rows not yet shown count with
  // the estimate. Jumps far down must cope with both.
  for (int i = 0; i < 2000; ++i) screen->messages->texts.push_back(Lines(1 + i % 4, "消息"));
  // Zeroed before the screen is shown, so the count read next is the number of cells the first
  // screen needed.
  cells_made = 0;
  driver.show(screen);
  const int first_screen = cells_made;
  // Guards the limits below, which would mean little if the first screen had made hardly any
  // cells.
  EXPECT_GT(first_screen, 5);
  for (int row : {400, 900, 1500, 1999}) {
    ASSERT_TRUE(driver.scrollToRow("messages", {0, row}));
    const CGRect shown{0, screen->table->contentOffset().y, 390, screen->table->bounds().height};
    for (const NSIndexPath& ip : driver.visibleRows("messages")) {
      EXPECT_TRUE(screen->table->rectForRowAt(ip).intersects(shown)) << ip.description();
    }
    // Rows differ in height, so another screen may hold slightly more of them than the first; two
    // extra are allowed.
    EXPECT_LE(driver.visibleRows("messages").size(), size_t(first_screen) + 2);
  }
  // Every later screen reused the cells of earlier ones.
  EXPECT_LE(cells_made, 2 * first_screen + 4);
}

// A header of a stack made with its labels: sized to its content at the
// table's width, and the first row below it.
TEST(TableViewSelfSizingTest, AHeaderWithoutAHeightFitsItsContent) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<MessagesScreen>();
  screen->messages->texts = {"第一行"};
  auto title = std::make_shared<UILabel>();
  title->setText("联系人");
  title->setFont(UIFont::boldSystemFont(28));
  auto detail = std::make_shared<UILabel>();
  detail->setNumberOfLines(0);
  detail->setText(Lines(3, "说明"));
  auto header = std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{title, detail});
  header->setAxis(UILayoutConstraintAxis::vertical);
  header->setSpacing(6);
  header->setLayoutMargins({12, 16, 12, 16});
  // Runs viewDidLoad now, so the table is set up before it gets its header.
  screen->loadViewIfNeeded();
  // The header has no frame of its own, which is what makes the table size it.
  screen->table->setTableHeaderView(header);
  driver.show(screen);

  // 358 is the width of 390 less the 16 point margins left and right. The height adds the top
  // margin, the title, the spacing, the detail and the bottom margin.
  const double expected = 12 + title->sizeThatFits({358, 1e6}).height + 6 +
                          detail->sizeThatFits({358, 1e6}).height + 12;
  EXPECT_DOUBLE_EQ(header->frame().height, expected);
  EXPECT_DOUBLE_EQ(header->frame().width, 390);
  EXPECT_DOUBLE_EQ(screen->table->rectForRowAt({0, 0}).y, expected);
  EXPECT_EQ(detail->superview(), header);
  EXPECT_DOUBLE_EQ(detail->frame().y, 12 + title->frame().height + 6);
}

TEST(TableViewSelfSizingTest, Screenshot) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<MessagesScreen>();
  // One short line, explicit line breaks, and a long text that has to wrap by itself, so each way
  // of growing a row is drawn.
  screen->messages->texts = {"一行：你好 👋", Lines(3, "三行 🌏"),
                             "很长的一段话会在行尾折回下一行，"
                             "直到说完为止，中间还有 emoji 😀🎉 和 English words.",
                             Lines(6, "六行")};
  driver.show(screen);
  const std::string path = driver.keepScreenshot("table_self_sizing");
  ASSERT_FALSE(path.empty());
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  // Ink in every row, none below the last one.
  const double scale = double(image.width()) / 390;
  // Counts the pixels darker than half lightness between two heights given in points.
  auto inked = [&](double top, double bottom) {
    int dark = 0;
    for (int y = int(top * scale); y < int(bottom * scale); ++y) {
      for (int x = 0; x < image.width(); ++x) dark += image.pixelColor(x, y).lightness() < 128;
    }
    return dark;
  };
  double end = 0;
  for (int row = 0; row < 4; ++row) {
    // Row positions are in content coordinates; they match the picture because the list has not
    // been scrolled.
    const CGRect r = screen->table->rectForRowAt({0, row});
    EXPECT_GT(inked(r.y, r.maxY()), 50) << row;
    end = r.maxY();
  }
  // Starts one point lower, so a row edge that falls between pixels is not counted as ink.
  EXPECT_EQ(inked(end + 1, 844), 0);
}

}  // namespace
}  // namespace platform::uikit
