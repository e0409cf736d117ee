// Paging of earlier messages on the conversation screen: one request per
// approach to the top, the messages on screen kept in place, the end of the
// history, and a refusal of a busy store that is not taken for that end;
// and of later ones, for a list opened at its first unread message.
#include <gtest/gtest.h>

#include "Quorvel/Conversation/ChatViewControllerTestSession.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"

namespace {

using namespace platform::uikit;

// 2025-03-10 09:00 in Shanghai.
constexpr int64_t kMorning = 1741568400000;
constexpr int64_t kDay = 86400000;

class ChatPagingTest : public ChatScreenSession {
 protected:
  ChatPagingTest() : ChatScreenSession({.phoneWindow = true}) {}

  // Thirty messages of one morning, local ids 101...130; the IM side holds
  // |older| before them.
  void openWithHistory(std::vector<QuorvelDisplayMessage> older) {
    std::vector<QuorvelDisplayMessage> newest;
    for (int64_t id = 101; id <= 130; ++id) {
      newest.push_back(Message(id, kMorning + (id - 100) * kMinute, id % 3 == 0 ? "me" : "bob",
                               "第 " + std::to_string(id) + " 条"));
    }
    deps_.bridge->olderMessagesByConversation["0:bob"] = std::move(older);
    open(Conversation(0, "bob"), newest);
    ASSERT_GT(screen_->tableView()->contentSize().height,
              screen_->tableView()->bounds().height + 400)
        << "the list is taller than the window";
  }
  // Where the row of |messageId| stands on screen: its top in the table's
  // view.
  double onScreenTop(int64_t messageId) const {
    UITableView& table = *screen_->tableView();
    return table.rectForRowAt(pathOf(messageId)).y - table.contentOffset().y;
  }
  size_t pageRequests() const { return deps_.bridge->log.count("loadOlderMessages"); }
  size_t laterPageRequests() const { return deps_.bridge->log.count("loadNewerMessages"); }
  void scroll(double y) { screen_->tableView()->setContentOffset({0, y}, false); }
};

TEST_F(ChatPagingTest, APageArrivesAboveAndTheFirstVisibleMessageStaysWhereItWas) {
  // The page is of the day before: its own day row joins the rows above.
  std::vector<QuorvelDisplayMessage> older;
  for (int64_t id = 1; id <= 100; ++id) {
    older.push_back(
        Message(id, kMorning - kDay + id * kMinute, "bob",
                id % 7 == 0 ? "一段长一些的旧消息，会占两行或者更多行的位置才能放下" : "旧消息"));
  }
  openWithHistory(older);
  ASSERT_TRUE(driver_.scrollTo("messageList", 100));
  EXPECT_EQ(pageRequests(), 0u) << "100 points away from the top asks nothing";

  // Within 32 points of the top: one request, and none while it runs.
  scroll(20);
  ASSERT_EQ(pageRequests(), 1u);
  const double before = onScreenTop(101);
  const RecordedCall* request = deps_.bridge->log.last("loadOlderMessages");
  EXPECT_EQ(request->arg<int64_t>(1), 101) << "the oldest message with a local id";
  EXPECT_EQ(request->arg<int64_t>(2), 100);
  EXPECT_TRUE(screen_->isLoadingEarlierMessages()) << "the answer comes on a later turn";
  scroll(4);
  scroll(-8);
  EXPECT_EQ(pageRequests(), 1u);

  settle();
  EXPECT_FALSE(screen_->isLoadingEarlierMessages());
  EXPECT_FALSE(screen_->reachedMessageHistoryStart());
  ASSERT_EQ(rowOf(1), 1) << "the page sits above, after its day row";
  EXPECT_EQ(rowOf(101), 102) << "the morning's day row stands before its first message";
  EXPECT_DOUBLE_EQ(onScreenTop(101), before);
  // The cell drawn there is that message's.
  auto* cell =
      dynamic_cast<QuorvelMessageCell*>(screen_->tableView()->cellForRowAt(pathOf(101)).get());
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(cell->configuredMessage);
  EXPECT_EQ(cell->configuredMessage->messageId, 101);
  EXPECT_EQ(pageRequests(), 1u) << "putting the offset back is no approach to the top";
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(ChatPagingTest, AnEmptyPageEndsPagingForTheScreen) {
  // The oldest message has no local id yet: the next one anchors the page.
  QuorvelDisplayMessage pending = Message(0, kMorning - kMinute, "me", "发送中");
  pending.id = "pending:1";
  openWithHistory({});
  std::vector<QuorvelDisplayMessage> held = screen_->currentMessages();
  held.insert(held.begin(), pending);
  auto all = store_->messagesByConversation.get();
  all["0:bob"] = held;
  store_->messagesByConversation.set(all);
  store_->postStateDidChange();
  settle();
  ASSERT_EQ(rowOf(0), 1);

  ASSERT_TRUE(driver_.scrollTo("messageList", -8));
  settle();
  ASSERT_EQ(pageRequests(), 1u);
  EXPECT_EQ(deps_.bridge->log.last("loadOlderMessages")->arg<int64_t>(1), 101);
  EXPECT_TRUE(screen_->reachedMessageHistoryStart());

  ASSERT_TRUE(driver_.scrollTo("messageList", 400));
  ASSERT_TRUE(driver_.scrollTo("messageList", -8));
  settle();
  EXPECT_EQ(pageRequests(), 1u) << "the start of the history was reached";
}

TEST_F(ChatPagingTest, AShortConversationPagesWhenAPersonScrollsUpAgainstItsTop) {
  // Opened at its one unread message, the list fits the window: it cannot
  // move, but a person's scroll up against the top still asks for the
  // messages before it.
  deps_.bridge->olderMessagesByConversation["0:bob"] = {
      Message(1, kMorning, "me", "周六早上八点地铁站见？"),
      Message(2, kMorning + kMinute, "bob", "好，我带水和地图。")};
  open(Conversation(0, "bob"), {Message(3, kMorning + 2 * kMinute, "bob", "到了吗")});
  UITableView& table = *screen_->tableView();
  ASSERT_LT(table.contentSize().height, table.bounds().height);
  EXPECT_EQ(pageRequests(), 0u);

  table.scrollBy(-48);
  ASSERT_EQ(pageRequests(), 1u);
  EXPECT_EQ(deps_.bridge->log.last("loadOlderMessages")->arg<int64_t>(1), 3);
  settle();
  EXPECT_EQ(rowOf(1), 1);
  EXPECT_EQ(rowOf(3), 3);
}

TEST_F(ChatPagingTest, ARefusalWhileTheStoreIsLoadingIsNotTheStartOfTheHistory) {
  openWithHistory({Message(1, kMorning - kDay, "bob", "最早的一条")});
  // Another screen of the conversation is loading its page.
  store_->loadingEarlierMessagesConversationIds.mutate([](auto& keys) { keys.insert("0:bob"); });
  ASSERT_TRUE(driver_.scrollTo("messageList", -8));
  settle();
  EXPECT_EQ(pageRequests(), 0u) << "the store refused before it asked the IM side";
  EXPECT_FALSE(screen_->isLoadingEarlierMessages());
  EXPECT_FALSE(screen_->reachedMessageHistoryStart());

  // That load ends; the next approach to the top pages.
  store_->loadingEarlierMessagesConversationIds.mutate([](auto& keys) { keys.erase("0:bob"); });
  ASSERT_TRUE(driver_.scrollTo("messageList", 400));
  ASSERT_TRUE(driver_.scrollTo("messageList", -8));
  settle();
  EXPECT_EQ(pageRequests(), 1u);
  EXPECT_EQ(rowOf(1), 1);
  EXPECT_FALSE(screen_->reachedMessageHistoryStart());
}

}  // namespace

namespace {

TEST_F(ChatPagingTest, AListOpenedAtItsFirstUnreadReadsOnToTheNewestAPageAtATime) {
  // Opened at the first unread message: it and the 29 after it, of many.
  std::vector<QuorvelDisplayMessage> later;
  for (int64_t id = 131; id <= 230; ++id) {
    later.push_back(
        Message(id, kMorning + (id - 100) * kMinute, "bob", "第 " + std::to_string(id) + " 条"));
  }
  deps_.bridge->newerMessagesByConversation["0:bob"] = later;
  deps_.bridge->firstUnreadMessageIds["0:bob"] = 101;
  openWithHistory({});
  ASSERT_TRUE(driver_.scrollTo("messageList", 0));
  settle();
  deps_.bridge->log.clear();
  UITableView& table = *screen_->tableView();

  // Down to the end of what is loaded: the next page comes below, and the
  // list stays where the person reads.
  ASSERT_TRUE(driver_.scrollTo("messageList", table.contentSize().height));
  const double offset = table.contentOffset().y;
  const double lastTop = onScreenTop(130);
  ASSERT_EQ(laterPageRequests(), 1u);
  const RecordedCall* request = deps_.bridge->log.last("loadNewerMessages");
  EXPECT_EQ(request->arg<int64_t>(1), 130) << "the newest message with a local id";
  EXPECT_EQ(request->arg<int64_t>(2), 100);
  settle();
  EXPECT_EQ(rowOf(230), rowOf(130) + 100);
  EXPECT_DOUBLE_EQ(table.contentOffset().y, offset);
  EXPECT_DOUBLE_EQ(onScreenTop(130), lastTop);
  EXPECT_FALSE(screen_->reachedMessageHistoryEnd());

  // The newest message reached: one more request finds nothing, then none.
  deps_.bridge->newerMessagesByConversation["0:bob"] = {};
  ASSERT_TRUE(driver_.scrollTo("messageList", table.contentSize().height));
  settle();
  EXPECT_EQ(laterPageRequests(), 2u);
  EXPECT_EQ(deps_.bridge->log.last("loadNewerMessages")->arg<int64_t>(1), 230);
  EXPECT_TRUE(screen_->reachedMessageHistoryEnd());
  ASSERT_TRUE(driver_.scrollTo("messageList", 0));
  ASSERT_TRUE(driver_.scrollTo("messageList", table.contentSize().height));
  settle();
  EXPECT_EQ(laterPageRequests(), 2u);
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(ChatPagingTest, AListOpenedAtTheNewestAsksForNothingLater) {
  openWithHistory({});
  UITableView& table = *screen_->tableView();
  ASSERT_TRUE(driver_.scrollTo("messageList", 0));
  ASSERT_TRUE(driver_.scrollTo("messageList", table.contentSize().height));
  settle();
  EXPECT_EQ(laterPageRequests(), 0u);
}

}  // namespace
