/*
 * Checks the detail card cell in two ways. The first test fills a single cell several times and
 * compares colours and visibility, to show that nothing is left over from an earlier look. The
 * second shows a small host controller with a real table through the UI driver and measures the
 * frames and the drawn text after layout. The host turns each Row into one of the cell's two fill
 * calls, much as a detail screen would.
 */
#include "Quorvel/Groups/QuorvelDetailCardCell.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "gtest/gtest.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

// The defaults describe a normal row with a chevron, so most rows need three strings. For a
// destructive row the chevron flag isn't read.
struct Row {
  std::string symbol;
  std::string title;
  std::string subtitle;
  bool destructive = false;
  bool chevron = true;
};

// A host as the detail screens are: 68-point rows filled on every dequeue.
class CardHost : public UIViewController, public UITableViewDataSource {
 public:
  // Inside the parentheses rows means the parameter, which hides the member of the same name; the
  // member is what gets initialised.
  explicit CardHost(std::vector<Row> rows) : rows(std::move(rows)) {}

  std::vector<Row> rows;
  std::shared_ptr<UITableView> table = std::make_shared<UITableView>();

  void viewDidLoad() override {
    view()->setBackgroundColor(Theme::background());
    table->setAccessibilityIdentifier("cards");
    table->setRowHeight(68);
    // Registration has to precede the first dequeue, which looks the cell class up by this
    // identifier.
    table->registerClass<QuorvelDetailCardCell>(QuorvelDetailCardCell::kReuseIdentifier);
    // shared_from_this needs the host to be owned by a shared_ptr, so it must be made with
    // make_shared. It returns a pointer to a base class, hence the cast across to the data source
    // interface.
    table->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(shared_from_this()));
    table->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(table);
    NSLayoutConstraint::activateConstraints({
        table->leadingAnchor().constraintEqualToAnchor(view()->leadingAnchor()),
        table->trailingAnchor().constraintEqualToAnchor(view()->trailingAnchor()),
        table->topAnchor().constraintEqualToAnchor(view()->topAnchor(), 60),
        table->bottomAnchor().constraintEqualToAnchor(view()->bottomAnchor()),
    });
  }
  int numberOfRowsInSection(UITableView&, int) override { return int(rows.size()); }
  std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView,
                                                const NSIndexPath& indexPath) override {
    // The static cast holds because the only class registered for this identifier is the detail
    // card cell.
    auto cell = std::static_pointer_cast<QuorvelDetailCardCell>(
        tableView.dequeueReusableCell(QuorvelDetailCardCell::kReuseIdentifier, indexPath));
    const Row& row = rows[indexPath.row];
    if (row.destructive) {
      cell->fillDestructive(row.symbol, row.title, row.subtitle);
    } else {
      cell->fillNormal(row.symbol, Theme::accent(), row.title, row.subtitle, row.chevron);
    }
    return cell;
  }
};

// The order matters: the destructive fill comes first, so any property the normal fill failed to
// write would still show the danger look.
TEST(DetailCardCellTest, AReusedDestructiveCellShowsTheNormalLookAgain) {
  quorvel::testing::UIKitDriver driver;
  QuorvelDetailCardCell cell(UITableViewCellStyle::defaultStyle,
                             QuorvelDetailCardCell::kReuseIdentifier);
  cell.fillDestructive("trash", "删除频道", "删除后不可恢复");
  EXPECT_EQ(cell.titleLabel->textColor(), Theme::danger());
  EXPECT_EQ(cell.subtitleLabel->textColor(), Theme::danger().withAlphaComponent(0.78));
  EXPECT_EQ(cell.cardView->backgroundColor(), Theme::danger().withAlphaComponent(0.06));
  EXPECT_EQ(cell.iconBackgroundView->backgroundColor(), Theme::danger().withAlphaComponent(0.11));
  EXPECT_TRUE(cell.chevronImageView->isHidden());

  cell.fillNormal("link", Theme::accentSecondary(), "频道链接", "quorvel://channel", true);
  EXPECT_EQ(cell.cardView->backgroundColor(), Theme::surface());
  EXPECT_EQ(cell.iconBackgroundView->backgroundColor(),
            Theme::accentSecondary().withAlphaComponent(0.11));
  EXPECT_EQ(cell.iconImageView->tintColor(), Theme::accentSecondary());
  EXPECT_EQ(cell.titleLabel->text(), "频道链接");
  EXPECT_EQ(cell.titleLabel->textColor(), Theme::textPrimary());
  EXPECT_EQ(cell.subtitleLabel->textColor(), Theme::textSecondary());
  EXPECT_FALSE(cell.subtitleLabel->isHidden());
  EXPECT_FALSE(cell.chevronImageView->isHidden());
  EXPECT_EQ(cell.chevronImageView->tintColor(), Theme::textTertiary());

  // A third fill on the same cell turns both optional parts off again, after the second had shown
  // them.
  cell.fillNormal("info.circle", Theme::accent(), "频道 ID", "", false);
  EXPECT_TRUE(cell.subtitleLabel->isHidden());
  EXPECT_TRUE(cell.chevronImageView->isHidden());
}

TEST(DetailCardCellTest, RowsLayOutOnTheirCardsAndLongSubtitlesKeepBothEnds) {
  quorvel::testing::UIKitDriver driver;
  // The id is far too long for one line and ends in two Chinese characters, so the test can tell
  // whether the tail survived the cut.
  const std::string longId = "channel-0123456789abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOP-末尾";
  auto host = std::make_shared<CardHost>(std::vector<Row>{
      {"person.2.fill", "频道成员 🎉", longId},
      {"info.circle", "只有标题", ""},
      {"trash", "删除频道", "删除后所有成员将无法再收到消息", true, false},
  });
  driver.show(host);
  driver.pump();
  // Fatal on purpose, as the code below dereferences the cells of these rows.
  ASSERT_EQ(driver.visibleRows("cards").size(), 3u);

  auto cell = [&](int row) {
    return std::static_pointer_cast<QuorvelDetailCardCell>(host->table->cellForRowAt({0, row}));
  };
  auto first = cell(0);
  const CGRect card = first->cardView->frame();
  EXPECT_DOUBLE_EQ(card.height, 68);
  const CGRect tile = first->iconBackgroundView->frame();
  EXPECT_DOUBLE_EQ(tile.x, 16);
  EXPECT_DOUBLE_EQ(tile.width, 30);
  // The 30 point tile centred in a 68 point card starts at (68 - 30) / 2 = 19, so its middle is 19
  // + 15 = 34.
  EXPECT_DOUBLE_EQ(tile.y + tile.height / 2, 34);
  const CGRect chevron = first->chevronImageView->convertRect(first->chevronImageView->bounds(),
                                                              first->cardView.get());
  EXPECT_DOUBLE_EQ(chevron.maxX(), card.width - 14);

  const std::string drawn = first->subtitleLabel->drawnText();
  // Three checks together prove a cut in the middle: the text differs from the full id, still has
  // its start, and still has its end. The last two characters take three bytes each in UTF-8,
  // hence the 6.
  EXPECT_NE(drawn, longId);
  EXPECT_EQ(drawn.rfind("channel-0", 0), 0u);
  EXPECT_EQ(drawn.substr(drawn.size() - 6), "末尾");

  // A title alone sits in the middle of the card.
  auto only = cell(1);
  EXPECT_TRUE(only->subtitleLabel->isHidden());
  const CGRect title =
      only->titleLabel->convertRect(only->titleLabel->bounds(), only->cardView.get());
  // One point of tolerance allows for a title height that rounds to a position slightly off the
  // exact middle.
  EXPECT_NEAR(title.y + title.height / 2, 34, 1);

  EXPECT_FALSE(driver.keepScreenshot("detail_card_cells").empty());
}

}  // namespace
