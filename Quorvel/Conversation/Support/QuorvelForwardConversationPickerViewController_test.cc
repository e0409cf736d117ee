/*
 * Runs the forward picker end to end: a test fills the store, the sheet is presented over an
 * opener screen, and the driver taps, searches and reads back what is on screen. What the picker
 * hands over is collected by conversation id, so a test can tell a confirmed forward from a
 * cancelled or closed one. Each test has to call open() before it uses the picker, the rows or the
 * search. Order, search, row contents, the confirmation alert and the closing of the sheet are
 * covered.
 */
#include "Quorvel/Conversation/Support/QuorvelForwardConversationPickerViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/PickerTestSession.h"
#include "Quorvel/Conversation/Support/QuorvelForwardConversationCell.h"
#include "Quorvel/Conversation/Support/QuorvelPickerSheets.h"
#include "platform/uikit/alert_controller.h"

namespace {

using namespace platform::uikit;

// The store, the opener screen and the driver come from the base class; this class adds the sheet,
// the picker inside it and the record of choices.
class ForwardPickerTest : public PickerTestSession {
 protected:
  // The store is filled first because the picker reads it only once, on loading; conversations set
  // after that would not appear.
  void open(std::vector<QuorvelConversationItem> conversations) {
    store_->conversations.set(std::move(conversations));
    showOpener();
    // Goes through the sheet maker rather than building the picker directly, so that the
    // navigation bar, the sheet's look and the callback are tested as well.
    sheet_ = makeForwardConversationPickerSheet(
        store_, [this](const QuorvelConversationItem& c) { chosen_.push_back(c.id()); });
    // The cast is unchecked: it relies on the picker being the controller on top of the new sheet.
    picker_ = std::static_pointer_cast<QuorvelForwardConversationPickerViewController>(
        sheet_->topViewController());
    opener_->present(sheet_, false);
    settle();
  }
  // The identifiers of the rows on screen, top to bottom.
  std::vector<std::string> rows() {
    // A table that is not found gives an empty list, just as a table without rows does. Rows
    // scrolled out of view are not listed.
    std::vector<std::string> ids;
    auto table = std::dynamic_pointer_cast<UITableView>(driver_.find("forwardConversationPicker"));
    if (!table) return ids;
    for (const NSIndexPath& path : table->indexPathsForVisibleRows()) {
      if (auto cell = table->cellForRowAt(path)) ids.push_back(cell->accessibilityIdentifier());
    }
    return ids;
  }
  // The key is the whole conversation id, kind number first: "1:g1" for Conversation(1, "g1",
  // ...). Null when no such row is on screen.
  std::shared_ptr<QuorvelForwardConversationCell> cell(const std::string& key) {
    return std::dynamic_pointer_cast<QuorvelForwardConversationCell>(
        driver_.find("forwardConversation." + key));
  }
  // Sets the bar's text and then calls the delegate method itself, so that the bar and the
  // filtered list agree; one test reads the bar's text back later.
  void search(const std::string& text) {
    picker_->searchBar->setText(text);
    picker_->searchBarTextDidChange(*picker_->searchBar, text);
    driver_.pump();
  }
  bool emptyShown() { return driver_.exists("forwardConversationPickerEmpty"); }

  std::shared_ptr<BaseNavigationController> sheet_;
  std::shared_ptr<QuorvelForwardConversationPickerViewController> picker_;
  // Ids in the order the callback received them; empty means that nothing was confirmed.
  std::vector<std::string> chosen_;
};

TEST_F(ForwardPickerTest, PresentsAsAPageSheetTitledWithItsCloseButton) {
  open({Conversation(0, "amy", "Amy", 10)});
  EXPECT_EQ(sheet_->modalPresentationStyle(), UIModalPresentationStyle::pageSheet);
  const UISheetPresentationController& look = *sheet_->sheetPresentationController();
  EXPECT_EQ(look.detents,
            (std::vector<UISheetDetent>{UISheetDetent::medium, UISheetDetent::large}));
  EXPECT_TRUE(look.prefersGrabberVisible);
  EXPECT_EQ(look.preferredCornerRadius, 24);
  EXPECT_EQ(picker_->navigationItem().title(), "转发到");
  EXPECT_EQ(picker_->searchBar->placeholder(), "搜索会话");

  // The count is asserted before front(), which is undefined on an empty vector.
  ASSERT_EQ(picker_->navigationItem().leftBarButtonItems().size(), 1u);
  const auto& close = picker_->navigationItem().leftBarButtonItems().front();
  EXPECT_EQ(close->accessibilityIdentifier(), "forwardConversationPickerClose");
  EXPECT_EQ(close->systemItem(), UIBarButtonSystemItem::close);
  // Runs the button's action directly; closing must dismiss the sheet without calling the
  // callback.
  close->action()();
  settle();
  EXPECT_FALSE(opener_->presentedViewController());
  EXPECT_TRUE(chosen_.empty());
}

// By time the rows fall into 900, 500, 300 and 100. The pinned conversation has time 100 and stays
// last despite isTop. At 500, "2" comes before "10" because digits compare by value; compared as
// plain text, "10" would come first.
TEST_F(ForwardPickerTest, NewestFirstThenTitlesByNumberValueWithPinningIgnored) {
  QuorvelConversationItem pinnedOld = Conversation(1, "g-old", "置顶旧群", 100);
  pinnedOld.isTop = true;
  open({pinnedOld, Conversation(0, "ten", "10", 500), Conversation(0, "two", "2", 500),
        Conversation(0, "b", "Same", 300), Conversation(3, "a", "same", 300),
        Conversation(2, "room", "Room", 900)});
  std::vector<std::string> keys;
  // The full order is taken from the picker's own list, since rows() covers only what is visible;
  // the first row on screen is then checked against it.
  for (const QuorvelConversationItem& item : picker_->visibleConversations)
    keys.push_back(item.id());
  EXPECT_EQ(keys, (std::vector<std::string>{"2:room", "0:two", "0:ten",
                                            // Equal in time and in title (case ignored):
                                            // the store's order.
                                            "0:b", "3:a", "1:g-old"}));
  EXPECT_EQ(rows().at(0), "forwardConversation.2:room");
  EXPECT_FALSE(emptyShown());
}

// The cases run one after another on the same picker, so each search has to start from the whole
// list and not from the last result: "LEE" leaves only 0:u-amy, yet "g-7" must then find 1:g-7.
TEST_F(ForwardPickerTest, SearchFindsByTitleThenTargetIdThenPreview) {
  open({Conversation(0, "u-amy", "Amy Lee", 30, "see you"),
        Conversation(1, "g-7", "周末爬山", 20, "Amy: 带水"),
        Conversation(0, "bob", "Bob", 10, "")});
  struct Case {
    std::string text;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"amy", {"0:u-amy", "1:g-7"}},  // title, then preview; order kept
      {"  LEE \n", {"0:u-amy"}},      // trimmed, case ignored
      {"g-7", {"1:g-7"}},             // target id
      {"BOB", {"0:bob"}},
      {"带水", {"1:g-7"}},  // preview only
      {"   ", {"0:u-amy", "1:g-7", "0:bob"}},
      {"nobody", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("search \"" + c.text + "\"");
    search(c.text);
    std::vector<std::string> expected;
    for (const std::string& key : c.keys) expected.push_back("forwardConversation." + key);
    EXPECT_EQ(rows(), expected);
    // The empty line must show exactly when no row is expected, so it also has to disappear again
    // after a search that found nothing.
    EXPECT_EQ(emptyShown(), c.keys.empty());
    if (c.keys.empty()) {
      EXPECT_EQ(driver_.text("forwardConversationPickerEmpty"), "暂无可转发的会话");
    }
  }
}

TEST_F(ForwardPickerTest, AnEmptyStoreShowsTheEmptyLine) {
  open({});
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(emptyShown());
  EXPECT_EQ(driver_.text("forwardConversationPickerEmpty"), "暂无可转发的会话");
}

TEST_F(ForwardPickerTest, RowsShowTitleAndPreviewOrItsStandIn) {
  QuorvelConversationItem blank = Conversation(0, "blank", "Blank", 3, "   ");
  // An address made only of spaces has to count as no address.
  blank.avatarURL = "  ";
  open({Conversation(1, "g1", "项目组 🚀", 5, "[图片]"), Conversation(0, "none", "None", 4, ""),
        blank});
  auto group = cell("1:g1");
  ASSERT_TRUE(group);
  EXPECT_EQ(group->titleLabel->text(), "项目组 🚀");
  EXPECT_EQ(group->previewLabel->text(), "[图片]");
  EXPECT_EQ(group->accessibilityLabel(), "项目组 🚀");
  ASSERT_TRUE(cell("0:none"));
  EXPECT_EQ(cell("0:none")->previewLabel->text(), "暂无消息");
  // Spaces are a preview of their own; an address of spaces loads nothing.
  auto spaces = cell("0:blank");
  ASSERT_TRUE(spaces);
  EXPECT_EQ(spaces->previewLabel->text(), "   ");
  // With no load started, the image must already be the default one, chosen by the target id
  // "blank" and not by the conversation id "0:blank".
  EXPECT_FALSE(spaces->avatarTask());
  ASSERT_TRUE(spaces->avatarImageView->image());
  EXPECT_EQ(spaces->avatarImageView->image()->name(), Theme::defaultAvatarName("blank"));
}

TEST_F(ForwardPickerTest, ATapAsksFirstAndOnlyForwardHandsTheConversationOver) {
  open({Conversation(0, "amy", "Amy", 10), Conversation(1, "g1", "家人", 5)});
  // Unfiltered, row 0 would be Amy, who is newer (10 against 5). After the search row 0 is 1:g1,
  // so the tap proves that rows are looked up in the filtered list.
  search("家");
  ASSERT_TRUE(driver_.tapRow("forwardConversationPicker", {0, 0}));
  driver_.pump();
  // The picker presents the alert itself, while the sheet is presented by the opener; the two are
  // therefore checked on different controllers.
  auto alert = std::dynamic_pointer_cast<UIAlertController>(picker_->presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertTitle(), "确认转发");
  EXPECT_EQ(alert->message(), "将消息转发到“家人”吗？");
  ASSERT_EQ(alert->actions().size(), 2u);
  EXPECT_EQ(alert->actions()[0]->title(), "取消");
  EXPECT_EQ(alert->actions()[0]->style(), UIAlertActionStyle::cancel);
  EXPECT_EQ(alert->actions()[1]->title(), "转发");

  ASSERT_TRUE(driver_.fireAlertAction("取消"));
  settle();
  // Cancelling ends only the alert: the sheet stays up and the search text is kept, so row 0 still
  // means 1:g1 for the second tap.
  EXPECT_TRUE(chosen_.empty());
  EXPECT_EQ(opener_->presentedViewController(), sheet_);
  EXPECT_EQ(picker_->searchBar->text(), "家");

  ASSERT_TRUE(driver_.tapRow("forwardConversationPicker", {0, 0}));
  driver_.pump();
  ASSERT_TRUE(driver_.fireAlertAction("转发"));
  settle();
  // Exactly one entry shows that the callback ran once over both taps.
  EXPECT_EQ(chosen_, (std::vector<std::string>{"1:g1"}));
  EXPECT_FALSE(opener_->presentedViewController());
}

TEST_F(ForwardPickerTest, ForwardWithoutAHandlerStillCloses) {
  open({Conversation(0, "amy", "Amy", 10)});
  // Calling an empty std::function throws, so the picker has to test the handler first and close
  // in either case.
  picker_->onSelect = nullptr;
  ASSERT_TRUE(driver_.tapRow("forwardConversationPicker", {0, 0}));
  driver_.pump();
  ASSERT_TRUE(driver_.fireAlertAction("转发"));
  settle();
  EXPECT_FALSE(opener_->presentedViewController());
}

TEST_F(ForwardPickerTest, Screenshot) {
  QuorvelConversationItem pinned =
      Conversation(1, "g-team", "产品研发群", 1700000500000, "王磊: 今晚 8 点上线，大家留意一下 🚀");
  pinned.isTop = true;
  open({pinned, Conversation(0, "amy", "Amy Chen", 1700000600000, "好的，明天见 👋"),
        Conversation(0, "u-2", "2", 1700000400000, "[图片]"),
        Conversation(0, "u-10", "10", 1700000400000, ""),
        Conversation(3, "ch-news", "每日新闻频道", 1700000300000, "今日要闻：……")});
  // All five rows must fit on screen at once, as rows() counts visible ones only.
  EXPECT_EQ(rows().size(), 5u);
  EXPECT_FALSE(emptyShown());
  EXPECT_FALSE(driver_.keepScreenshot("forward_picker").empty());
  search("zzz");
  settle();
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(emptyShown());
  EXPECT_FALSE(driver_.keepScreenshot("forward_picker_no_match").empty());
  // Checked last, so that it covers both the full list and the search without a match.
  EXPECT_TRUE(driver_.faults().empty());
}

}  // namespace
