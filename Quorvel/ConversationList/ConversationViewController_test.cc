/*
 * Drives the conversation list the way a user does, by taps, swipes, menus and typed text, and
 * then reads the cells, toasts and navigation stack that result. Rows enter through the fake
 * bridge: a test sets its conversations, has the store reload, and pumps the driver so that
 * pending work has run before anything is checked. Pin and silence requests wait in a recording
 * fake until the test answers them with succeed or fail. Two tests also call
 * ConversationListDifference directly on plain keys, to pin down which rows count as moved,
 * deleted or inserted.
 */
#include "Quorvel/ConversationList/ConversationViewController.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/ConversationList/MainSearchViewController.h"
#include "Quorvel/ConversationList/QuorvelConversationCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;
using Screen = ConversationViewController;

// The item's id is its type and target joined by a colon, so Row(1, "g", "G") is found under
// "1:g". The timestamp and draft stay at their defaults; tests that need them set them afterwards.
QuorvelConversationItem Row(int64_t type, const std::string& targetId, const std::string& title,
                            int64_t unread = 0, bool top = false, bool silent = false,
                            const std::string& preview = "") {
  QuorvelConversationItem item;
  item.conversationType = type;
  item.targetId = targetId;
  item.title = title;
  item.unreadCount = unread;
  item.isTop = top;
  item.isSilent = silent;
  item.preview = preview;
  return item;
}

// The list as the first tab's root, on a real store whose neighbours are
// the recording fakes: the rows come from the fake bridge's conversations
// through the store's own reload.
class ConversationListTest : public ::testing::Test {
 protected:
  // uiTest_ is the first member, so it is in place before the driver, the fakes and the store are
  // built, and it is destroyed after them.
  ConversationListTest() : uiTest_("QUORVEL_UI_TEST", std::nullopt) {
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    // The "u-1" given here is the user id that the bar is later expected to show.
    store_->loginSession.set(
        QuorvelLoginSession{"u-1", "tok", false, "im.example.test", 1883, std::nullopt});
  }
  // Runs before any member is destroyed, so work still queued can finish while the store, the
  // screen and the fakes exist. Requests left unanswered by a test are dropped first.
  ~ConversationListTest() override {
    deps_.dropPendingRequests();
    driver_.pump();
  }

  // Sets the bridge's rows before the screen is made, so that the first render already has them.
  // Makers not filled in here, such as channelDetail and userSearch, stay unset and open nothing.
  void open(std::vector<QuorvelConversationItem> rows) {
    deps_.bridge->conversations = std::move(rows);
    ConversationListScreens screens;
    // Records the id when the maker is called, so opened_ tells when a chat was opened as well as
    // which one.
    screens.chat = [this](ConversationListScreens::Store, const QuorvelConversationItem& item) {
      opened_.push_back(item.id());
      auto chat = std::make_shared<UIViewController>();
      chat->setTitle(item.id());
      return chat;
    };
    // The other screens it opens: plain screens named by their titles.
    const auto titled = [](const std::string& title) {
      return [title](ConversationListScreens::Store) -> ConversationListScreens::Screen {
        auto shown = std::make_shared<UIViewController>();
        shown->setTitle(title);
        return shown;
      };
    };
    screens.startConversation = titled("发起聊天");
    screens.groupChats = titled("群聊");
    screens.chatroomJoin = titled("加入聊天室");
    screens.friendRequests = titled("好友申请");
    screen_ = std::make_shared<Screen>(store_, screens);
    navigation_ = std::make_shared<UINavigationController>(screen_);
    driver_.show(navigation_);
    driver_.pump();
  }
  // The store reloads from the IM layer and announces it, as after a push.
  void storeLoads(std::vector<QuorvelConversationItem> rows) {
    deps_.bridge->conversations = std::move(rows);
    store_->reloadSocialState(false, false);
    driver_.pump();
  }
  // Reads what the screen has rendered, in row order, rather than what the store holds.
  std::vector<std::string> renderedKeys() const {
    std::vector<std::string> keys;
    for (const auto& item : screen_->renderedConversations()) keys.push_back(item.id());
    return keys;
  }
  // Null when the table has no cell for the row or the cell is of another class, so callers assert
  // on it before reading labels.
  std::shared_ptr<QuorvelConversationCell> cell(int row) const {
    return std::dynamic_pointer_cast<QuorvelConversationCell>(
        screen_->tableView()->cellForRowAt({0, row}));
  }
  // Looks for the exact text, including a failure code in its full-width parentheses. The toasts
  // are kept in a local so that both iterators belong to the same list.
  bool toasted(const std::string& text) const {
    const std::vector<std::string> toasts = driver_.toasts();
    return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
  }
  bool emptyStateShown() const { return driver_.exists("conversation.emptyState"); }

  qtest::ScopedEnv uiTest_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<Screen> screen_;
  std::shared_ptr<UINavigationController> navigation_;
  // Ids handed to the chat maker, in the order the chats were opened.
  std::vector<std::string> opened_;
};

TEST_F(ConversationListTest, NoConversationsShowTheEmptyStateUntilTheFirstListFillsTheTable) {
  open({});
  EXPECT_TRUE(emptyStateShown());
  EXPECT_EQ(driver_.text("conversation.emptyState.start"), "发起聊天");
  EXPECT_TRUE(driver_.visibleRows(Screen::kTableIdentifier).empty());
  EXPECT_TRUE(driver_.tap("conversation.emptyState.start"));
  driver_.pump();
  EXPECT_EQ(navigation_->topViewController()->title(), "发起聊天");
  // Returns to the list before rows arrive, so the change from empty to filled is seen with the
  // list on top.
  navigation_->popViewControllerAnimated(false);
  driver_.pump();

  storeLoads({Row(0, "a", "A"), Row(1, "g", "G")});
  EXPECT_FALSE(emptyStateShown());
  // Coming from an empty list the table is reloaded whole, not given two insertions.
  EXPECT_TRUE(screen_->lastTableChange().reloaded);
  EXPECT_EQ(driver_.visibleRows(Screen::kTableIdentifier).size(), 2u);
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(ConversationListTest, AConversationMovingToTheTopIsOneMoveOfOneRow) {
  open({Row(0, "a", "A"), Row(0, "b", "B"), Row(0, "c", "C", 0, false, false, "旧消息")});
  // Only c leaves its order: it goes from 2 to 0, while a and b slip down one place and are not
  // named as moves.
  storeLoads({Row(0, "c", "C", 1, false, false, "新消息"), Row(0, "a", "A"), Row(0, "b", "B")});

  const ConversationListChange& change = screen_->lastTableChange();
  EXPECT_FALSE(change.reloaded);
  ASSERT_EQ(change.moves.size(), 1u);
  EXPECT_EQ(change.moves[0], std::make_pair(2, 0));
  EXPECT_TRUE(change.deletions.empty());
  EXPECT_TRUE(change.insertions.empty());
  EXPECT_EQ(renderedKeys(), (std::vector<std::string>{"0:c", "0:a", "0:b"}));
  ASSERT_NE(cell(0), nullptr);
  // The difference compares keys alone and "0:c" is the same key before and after, so the new
  // preview and unread count show only if the moved row is also configured again.
  EXPECT_EQ(cell(0)->previewLabel()->text(), "新消息");
  EXPECT_EQ(cell(0)->unreadLabel()->text(), "1");
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(ConversationListTest, AnIncomingMessageMovesItsConversationToTheTopLive) {
  open({Row(0, "a", "A"), Row(0, "b", "B")});
  // The bridge already answers as it would after the message. The message below carries no text,
  // so the preview can only come from this row by way of the reload.
  deps_.bridge->conversations = {Row(0, "b", "B", 1, false, false, "你好"), Row(0, "a", "A")};
  auto message = std::make_shared<QuorvelMessage>();
  message->conversation = QuorvelConversation::initWithConversationType(0, "b", 0);
  message->serverTime = 1000;
  message->messageUid = 7;
  message->direction = 1;
  // Nothing here asks for a reload directly; receiving the message has to bring it about.
  store_->handleReceivedMessages({message});
  driver_.pump();
  EXPECT_EQ(renderedKeys(), (std::vector<std::string>{"0:b", "0:a"}));
  ASSERT_NE(cell(0), nullptr);
  EXPECT_EQ(cell(0)->previewLabel()->text(), "你好");
}

TEST_F(ConversationListTest, ChangedRowsAreMovedDeletedAndInsertedWithinOneCheckedBatch) {
  struct Case {
    std::vector<std::string> before, after;
    size_t moves, deletions, insertions;
  };
  // Counts are the fewest rows that must be touched. From a, b, c to b, c, a only a moves;
  // reversing four rows leaves one in place and moves three; from a, b, c to x, a, c the survivors
  // keep their order, so b is deleted, x inserted and nothing moves.
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, {"a", "b", "c"}, 0, 0, 0},
      {{"a", "b", "c"}, {"b", "c", "a"}, 1, 0, 0},
      {{"a", "b", "c", "d"}, {"d", "c", "b", "a"}, 3, 0, 0},
      {{"a", "b", "c"}, {"x", "a", "c"}, 0, 1, 1},
      {{"a", "b", "c"}, {"c", "y"}, 0, 2, 1},
      {{"a", "b", "c"}, {}, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.after));
    const ConversationListChange change = ConversationListDifference(c.before, c.after);
    EXPECT_EQ(change.moves.size(), c.moves);
    EXPECT_EQ(change.deletions.size(), c.deletions);
    EXPECT_EQ(change.insertions.size(), c.insertions);
    // Deletions are listed from the highest old index down and insertions from the lowest new
    // index up, so that taking them one by one never shifts an index still to be used.
    EXPECT_TRUE(std::is_sorted(change.deletions.rbegin(), change.deletions.rend()));
    EXPECT_TRUE(std::is_sorted(change.insertions.begin(), change.insertions.end()));
  }

  open({Row(0, "a", "A"), Row(0, "b", "B"), Row(0, "c", "C")});
  // One update needs all three kinds of change at once: b goes, x comes, and a and c swap their
  // order.
  storeLoads({Row(0, "x", "X"), Row(0, "c", "C"), Row(0, "a", "A")});
  EXPECT_EQ(renderedKeys(), (std::vector<std::string>{"0:x", "0:c", "0:a"}));
  EXPECT_EQ(driver_.visibleRows(Screen::kTableIdentifier).size(), 3u);
  storeLoads({});
  // Emptying the list is an ordinary difference with three deletions; the whole reload is kept for
  // the way out of an empty list.
  EXPECT_EQ(screen_->lastTableChange().deletions, (std::vector<int>{2, 1, 0}));
  EXPECT_TRUE(emptyStateShown());
  EXPECT_TRUE(driver_.faults().empty());
}

// The difference names every row by its old and new place: a long list
// with one row gone to the top, one removed and one added; a key held
// twice pairs its places in order.
TEST_F(ConversationListTest, TheDifferenceNamesTheRowsThatLeftTheirOrder) {
  std::vector<std::string> before;
  for (int i = 0; i < 2000; ++i) before.push_back("0:k" + std::to_string(i));
  std::vector<std::string> after = {before[1500]};
  // Leaves out k1500, which already stands first, and k10. Once k499 is pushed the list holds 500
  // keys, so the new key lands at index 500; the size is then 501, and the condition does not hold
  // again.
  for (int i = 0; i < 2000; ++i) {
    if (i != 1500 && i != 10) after.push_back(before[i]);
    if (after.size() == 500) after.push_back("0:new");
  }
  ConversationListChange expected;
  // A move pairs the old index with the new one, deletions use old indexes and insertions new
  // ones. The many rows that merely shift by one are not reported.
  expected.moves = {{1500, 0}};
  expected.deletions = {10};
  expected.insertions = {500};
  EXPECT_EQ(ConversationListDifference(before, after), expected);

  struct Case {
    std::vector<std::string> before, after;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> deletions, insertions;
  };
  // Equal keys pair first with first and second with second. From a, b, a to a, a, b both a's keep
  // their order, so b is the one that moves, from 1 to 2. With a, a cut to a single a, the second
  // is the surplus and index 1 is deleted.
  const std::vector<Case> cases = {
      {{"a", "b", "a"}, {"a", "a", "b"}, {{1, 2}}, {}, {}},
      {{"a", "a"}, {"a"}, {}, {1}, {}},
      {{"a"}, {"b", "a", "a"}, {}, {}, {0, 2}},
      {{}, {"a"}, {}, {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.after));
    const ConversationListChange change = ConversationListDifference(c.before, c.after);
    EXPECT_EQ(change.moves, c.moves);
    EXPECT_EQ(change.deletions, c.deletions);
    EXPECT_EQ(change.insertions, c.insertions);
  }
}

// Titles are kept between renders: each render reads the names the store
// and the bridge know then, for rows on screen and rows shown later.
TEST_F(ConversationListTest, TitlesFollowTheNamesKnownAtEachRender) {
  // The bridge's name for the group is preferred to the row's own title "G".
  deps_.bridge->groupNames = {{"g-1", "旧群名"}};
  const std::vector<QuorvelConversationItem> rows = {Row(1, "g-1", "G"), Row(3, "ch-1", "频道甲"),
                                                     Row(3, "ch-2", "频道乙")};
  open(rows);
  ASSERT_NE(cell(0), nullptr);
  EXPECT_EQ(cell(0)->titleLabel()->text(), "旧群名");
  EXPECT_EQ(cell(1)->titleLabel()->text(), "频道甲");  // no such channel: the row's own

  deps_.bridge->groupNames = {{"g-1", "新群名"}};
  QuorvelChannelItem named;
  named.channelId = "ch-1";
  named.name = "新闻";
  // Known to the bridge but without a name, so its row falls back to the channel id instead of the
  // title "频道乙" it showed until then.
  QuorvelChannelItem unnamed;
  unnamed.channelId = "ch-2";
  deps_.bridge->channels = {named, unnamed};
  // The rows are the same as before, so the difference is empty; the new names appear only if kept
  // titles are dropped and visible cells are refreshed at each render.
  storeLoads(rows);
  EXPECT_EQ(cell(0)->titleLabel()->text(), "新群名");
  EXPECT_EQ(cell(1)->titleLabel()->text(), "新闻");
  EXPECT_EQ(cell(2)->titleLabel()->text(), "ch-2");
}

TEST_F(ConversationListTest, TheBarTellsTheConnectionStateAndTheUser) {
  open({});
  // Only the exact text "正常连接" counts as connected, and two states count as trying. Everything
  // else, the empty state and unknown wording included, falls through to disconnected.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"正常连接", "已连接"}, {"正在重连", "尝试连接"}, {"正在登录", "尝试连接"},
      {"断线", "连接已断开"}, {"", "连接已断开"},       {"连接状态异常", "连接已断开"},
  };
  for (const auto& [state, text] : cases) {
    SCOPED_TRACE(state);
    store_->connectionState.set(state);
    store_->postStateDidChange();
    driver_.pump();
    EXPECT_EQ(driver_.text("connectionState"), text);
  }
  EXPECT_EQ(driver_.text("conversation.userId"), "u-1");
  // Without a session the label must be emptied, not left with the last user's id.
  store_->loginSession.set(std::nullopt);
  store_->postStateDidChange();
  driver_.pump();
  EXPECT_EQ(driver_.text("conversation.userId"), "");
}

TEST_F(ConversationListTest, PinAndSilenceToastTheirOutcome) {
  // The second row is pinned and silent already, so its menu has to offer the reverse of both.
  open({Row(0, "a", "A"), Row(1, "g", "G", 0, true, true)});
  EXPECT_EQ(driver_.contextMenuTitles(Screen::kTableIdentifier, {0, 1}),
            (std::vector<std::string>{"取消置顶", "开启通知", "标记已读", "删除"}));
  EXPECT_EQ(driver_.contextMenuTitles(Screen::kTableIdentifier, {0, 0}),
            (std::vector<std::string>{"置顶", "免打扰", "标记已读", "删除"}));

  ASSERT_TRUE(driver_.fireContextMenuAction(Screen::kTableIdentifier, {0, 0}, "置顶"));
  ASSERT_NE(deps_.im.log.last("setConversationTop"), nullptr);
  // The request stays open until the test answers it; the 5 given here has to come back in the
  // toast.
  deps_.im.log.last("setConversationTop")->fail(5);
  driver_.pump();
  EXPECT_TRUE(toasted("置顶操作失败（5）"));

  // On a silent row the swipe is titled "通知", and its success is announced as notifications turned
  // on.
  ASSERT_EQ(driver_.fireLeadingSwipeAction(Screen::kTableIdentifier, {0, 1}, "通知"), true);
  deps_.im.log.last("setConversationSilent")->succeed({});
  driver_.pump();
  EXPECT_TRUE(toasted("已开启通知"));

  // toggleSilent does not check for the service itself, so this -1 comes from the store through
  // the failure callback.
  deps_.bridge->im = nullptr;
  ASSERT_TRUE(driver_.fireContextMenuAction(Screen::kTableIdentifier, {0, 0}, "免打扰"));
  driver_.pump();
  EXPECT_TRUE(toasted("免打扰操作失败（-1）"));
}

TEST_F(ConversationListTest, DeleteAsksFirstAndToastsWhatReallyHappened) {
  // The bridge's list is left unchanged through the first deletion, so the reloaded rows still
  // hold "0:a" and the outcome must be reported as a failure.
  open({Row(0, "a", "A"), Row(0, "b", "B")});
  // The IM layer keeps the conversation: the list still holds it.
  ASSERT_TRUE(driver_.fireContextMenuAction(Screen::kTableIdentifier, {0, 0}, "删除"));
  auto sheet = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->alertTitle(), "删除会话");
  EXPECT_EQ(sheet->message(), "确认删除这条会话吗？");
  ASSERT_TRUE(driver_.fireAlertAction("删除"));
  driver_.pump();
  // Exactly one removal was requested, which shows that the failure toast comes from reading the
  // rows back and not from the request being skipped.
  EXPECT_EQ(deps_.bridge->log.count("removeConversation"), 1u);
  EXPECT_TRUE(toasted("删除会话失败"));
  EXPECT_FALSE(toasted("会话已删除"));

  // Now it goes.
  deps_.bridge->conversations = {Row(0, "b", "B")};
  // Called directly, without the sheet, since the asking was covered above. The bridge no longer
  // lists the conversation, so this time the rows confirm the deletion.
  screen_->deleteConversation(Row(0, "a", "A"));
  driver_.pump();
  EXPECT_TRUE(toasted("会话已删除"));
  EXPECT_EQ(renderedKeys(), (std::vector<std::string>{"0:b"}));
}

TEST_F(ConversationListTest, MarkReadToastsOnlyFromTheMenuAndOnlyWhenItTook) {
  open({Row(0, "a", "A", 3)});
  // Changes the bridge only: the list still shows 3 unread, and the reload inside markRead is what
  // finds 0.
  deps_.bridge->conversations = {Row(0, "a", "A", 0)};
  EXPECT_TRUE(screen_->markRead(screen_->renderedConversations().at(0), false));
  driver_.pump();
  EXPECT_EQ(deps_.bridge->log.count("clearUnreadStatus"), 1u);
  // With toastSuccess false a mark that took leaves no toast at all.
  EXPECT_TRUE(driver_.toasts().empty());

  // The bridge goes on reporting 2 unread, so the mark does not take; the menu would announce a
  // success, but must show the failure instead.
  deps_.bridge->conversations = {Row(0, "a", "A", 2)};
  storeLoads({Row(0, "a", "A", 2)});
  ASSERT_TRUE(driver_.fireContextMenuAction(Screen::kTableIdentifier, {0, 0}, "标记已读"));
  driver_.pump();
  EXPECT_TRUE(toasted("标记已读失败"));
  EXPECT_FALSE(toasted("已标记为已读"));
}

TEST_F(ConversationListTest, TappingARowOpensItsConversation) {
  open({Row(0, "a", "A"), Row(3, "ch", "Channel")});
  ASSERT_TRUE(driver_.tapRow(Screen::kTableIdentifier, {0, 1}));
  driver_.pump();
  // A row of type 3 also goes through the chat maker, with its type kept in the key.
  EXPECT_EQ(opened_, (std::vector<std::string>{"3:ch"}));
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
}

TEST_F(ConversationListTest, AKeyGivesTheStoredRowOrAnItemMadeFromIt) {
  open({Row(0, "a", "Alice")});
  ASSERT_EQ(store_->conversations.get().size(), 1u);
  EXPECT_EQ(screen_->conversationItemForKey("0:a"), store_->conversations.get()[0]);
  // The key is split at its first colon only, so "1:g:x" gives type 1 and target "g:x". With no
  // stored row to name it, the target serves as the title.
  const auto group = screen_->conversationItemForKey("1:g:x");
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ(group->conversationType, 1);
  EXPECT_EQ(group->targetId, "g:x");
  EXPECT_EQ(group->title, "g:x");
  EXPECT_EQ(screen_->conversationItemForKey("2:room")->title, "room");
  // In turn: no target, no type, no colon, a type that is not a number, two numbers that are not
  // known types, and the empty key.
  for (const char* bad : {"1:", ":g", "g", "x:g", "4:g", "-1:g", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(screen_->conversationItemForKey(bad).has_value());
  }
}

TEST_F(ConversationListTest, TheQuickActionsOpenTheirScreens) {
  open({});
  // Pairs the action's title on the sheet with the title of the screen it opens; the two differ
  // for the chatroom and friend request actions.
  const std::vector<std::pair<std::string, std::string>> actions = {
      {"发起聊天", "发起聊天"}, {"群聊", "群聊"}, {"聊天室", "加入聊天室"}, {"新朋友", "好友申请"}};
  for (const auto& [action, title] : actions) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(driver_.tap("conversation.moreActions"));
    driver_.pump();
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->alertTitle(), "更多操作");
    ASSERT_TRUE(driver_.fireAlertAction(action));
    driver_.pump();
    // Lets the transitions end before the stack is read.
    driver_.finishAnimations();
    EXPECT_EQ(navigation_->topViewController()->title(), title);
    // Back to the root, so the button for more actions can be reached in the next round.
    navigation_->popToRootViewControllerAnimated(false);
    driver_.pump();
  }
  ASSERT_TRUE(driver_.tap("conversation.moreActions"));
  driver_.pump();
  ASSERT_TRUE(driver_.fireAlertAction("取消"));
  driver_.pump();
  EXPECT_EQ(navigation_->viewControllers().size(), 1u);
}

TEST_F(ConversationListTest, AResultChosenInTheSearchOpensOnceTheSearchHasGone) {
  open({Row(0, "a", "Alice"), Row(1, "g", "Hikers")});
  // The blanks around the text must be trimmed, and "hik" has to match "Hikers" in spite of the
  // capital.
  ASSERT_TRUE(driver_.typeText("conversation.searchBar.field", " hik "));
  driver_.pump();
  auto search = std::dynamic_pointer_cast<MainSearchViewController>(
      screen_->searchController()->searchResultsController());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->query, "hik");
  ASSERT_EQ(search->results().size(), 1u);
  // The list itself stays unfiltered.
  EXPECT_EQ(renderedKeys(), (std::vector<std::string>{"0:a", "1:g"}));

  ASSERT_TRUE(driver_.tapRow(MainSearchViewController::kTableIdentifier, {0, 0}));
  driver_.pump();
  // The search ends at once, but the chat waits for kSearchResultOpenDelay. At 0.34 seconds
  // nothing has opened; 0.02 later, past 0.35, it has.
  EXPECT_FALSE(screen_->searchController()->isActive());
  EXPECT_TRUE(opened_.empty());
  driver_.advance(0.34);
  EXPECT_TRUE(opened_.empty());
  driver_.advance(0.02);
  EXPECT_EQ(opened_, (std::vector<std::string>{"1:g"}));
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
}

TEST_F(ConversationListTest, Screenshots) {
  open({});
  driver_.resizeWindow(390, 640);
  driver_.pump();
  // The pictures are not compared here; the test only requires that each one was kept.
  EXPECT_FALSE(driver_.keepScreenshot("conversation-list-empty").empty());

  store_->connectionState.set("正常连接");
  // Holds a draft as well as a preview, so the picture shows how a row with both is drawn.
  QuorvelConversationItem draft = Row(0, "u-3", "王五", 0, false, false, "明天见");
  draft.draft = "记得带文件";
  std::vector<QuorvelConversationItem> rows = {
      Row(1, "g-1", "产品讨论组", 5, true, false, "张三：今天下午开会"),
      Row(0, "u-2", "李四", 128, false, false, "收到，谢谢"),
      Row(1, "g-2", "家庭群", 3, false, true, "[图片]"), draft,
      Row(1, "g-3", "周末爬山", 0, true, true, "好的")};
  // The day labels read the calendar's today; the picture only shows them.
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // Each row is one day older than the one above it, 86400000 milliseconds being 24 hours: the
  // first is from now, the fifth from four days ago. The index is made signed before it is
  // multiplied.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].timestamp = now - int64_t(i) * 86400000;
  deps_.bridge->groupNames = {{"g-1", "产品讨论组"}, {"g-2", "家庭群"}, {"g-3", "周末爬山"}};
  storeLoads(rows);
  EXPECT_FALSE(driver_.keepScreenshot("conversation-list").empty());
}

// A preview longer than the row gives way: it is cut with an ellipsis
// before the meta column, and the day label beside it keeps its whole
// width, with the unread badge and without.
TEST_F(ConversationListTest, ALongPreviewLeavesTheDayLabelWhole) {
  const std::string longPreview =
      "这是一条非常非常长的最后一条消息，长到一行放不下，还要继续写下去直到超出整行的宽度";
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // The long preview is tried without a badge, with a badge, and under a long title on a pinned
  // and silent row; the last row is short enough to need no cutting.
  std::vector<QuorvelConversationItem> rows = {
      Row(0, "u-1", "李四", 0, false, false, longPreview),
      Row(0, "u-2", "王五", 7, false, false, longPreview),
      Row(1, "g-1", "一个名字也很长很长很长很长很长很长很长很长很长的群", 0, true, true,
          longPreview),
      Row(0, "u-3", "赵六", 0, false, false, "短消息"),
  };
  // One time for all rows, so each label reads "今天" and the widths can be compared alike.
  for (auto& row : rows) row.timestamp = now;
  open(rows);
  driver_.resizeWindow(390, 640);
  driver_.pump();
  for (int r = 0; r < int(rows.size()); ++r) {
    SCOPED_TRACE(r);
    auto row = cell(r);
    ASSERT_NE(row, nullptr);
    const UILabel& date = *row->dateLabel();
    ASSERT_EQ(date.text(), "今天");
    // Both labels are converted to the cell's coordinates, as their own frames may be relative to
    // different parents.
    const CGRect dateFrame = date.convertRect(date.bounds(), row.get());
    const CGRect previewFrame =
        row->previewLabel()->convertRect(row->previewLabel()->bounds(), row.get());
    // The label must be at least as wide as its text wants when given ample room, which rules out
    // its being squeezed or cut.
    EXPECT_GE(dateFrame.width, date.sizeThatFits({1000, 1000}).width);
    // The label ends 16 points or more before the cell's edge, and below the preview ends 12 or
    // more before the label; the half point allows for rounding.
    EXPECT_LE(dateFrame.maxX(), row->bounds().width - 16 + 0.5);
    EXPECT_LE(previewFrame.maxX(), dateFrame.x - 12 + 0.5);
    if (rows[r].preview == longPreview) {
      const std::string drawn = row->previewLabel()->drawnText();
      // The ellipsis takes three bytes in UTF-8, so the last three bytes of the drawn text are
      // compared.
      EXPECT_EQ(drawn.substr(drawn.size() - 3), "…");
    } else {
      EXPECT_EQ(row->previewLabel()->drawnText(), "短消息");
    }
  }
  EXPECT_FALSE(driver_.keepScreenshot("conversation-list-long-previews").empty());
}

}  // namespace
