/*
 * Checks the message loaders against a real store that the tests fill through Put, and compares
 * the rows by their times, uids and ids. The fixture gives each test 250 group messages whose time
 * equals their uid, so an expected page can be written as a plain range. Tests that need ties,
 * receipts or certain senders use conversations of their own, which keeps those 250 undisturbed.
 * What the bridge sends out is read from the calls core_ records, and profile reads from the
 * counters of dir_; both are cleared just before the step under test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridgeStore_test.h"

namespace {

using Rows = std::vector<QuorvelDisplayMessage>;

std::vector<int64_t> Times(const Rows& rows) {
  std::vector<int64_t> times;
  for (const auto& r : rows) times.push_back(r.sentAt);
  return times;
}

std::vector<int64_t> Uids(const Rows& rows) {
  std::vector<int64_t> uids;
  for (const auto& r : rows) uids.push_back(r.messageUid);
  return uids;
}

std::vector<int64_t> Range(int64_t from, int64_t to) {
  std::vector<int64_t> out;
  for (int64_t t = from; t <= to; ++t) out.push_back(t);
  return out;
}

// A group with 250 messages at times 1..250 (uid = time), and a private
// conversation beside it; the other tests' messages take uids from 1000.
class MessageLoaderTest : public qtest::NativeIMBridgeStoreLoaderTest {
 protected:
  // ids_ is filled in ascending time order, which IdAt depends on. The private message lies at
  // time 120, amid the group's times, so accepting it as an anchor would visibly change the
  // group's page.
  void SetUp() override {
    NativeIMBridgeStoreLoaderTest::SetUp();
    // One transaction: a commit per message would make the set-up slow.
    ASSERT_TRUE(db()->BeginTransaction());
    for (int64_t t = 1; t <= 250; ++t) ids_.push_back(Put({.time = t, .uid = t}));
    ASSERT_TRUE(db()->CommitTransaction());
    other_ = Put({.type = 0, .target = "bob", .time = 120, .uid = 9000});
  }

  // Times start at 1 and the vector at 0, so IdAt(241) reads ids_[240]. Only times 1 to 250 may be
  // asked for; nothing checks the range.
  int64_t IdAt(int64_t time) const { return ids_[time - 1]; }

  QuorvelConversationItem group_ = Item(1, "g1");
  std::vector<int64_t> ids_;
  int64_t other_ = 0;
};

TEST_F(MessageLoaderTest, TheFirstPageIsTheNewestHundredOldestFirst) {
  // The newest 100 of 250 begin at 250 - 100 + 1 = 151.
  EXPECT_EQ(Times(bridge_->loadMessages(group_, std::nullopt)), Range(151, 250));
  // Anchors that name no stored message of this conversation change nothing.
  for (std::optional<int64_t> anchor : {std::optional<int64_t>(0), std::optional<int64_t>(-4),
                                        std::optional<int64_t>(987654), std::optional(other_)}) {
    // The anchors fail at different points: 0 and -4 are not positive, 987654 finds no message,
    // and other_ is a stored message that belongs to bob's conversation.
    EXPECT_EQ(Times(bridge_->loadMessages(group_, anchor)), Range(151, 250)) << *anchor;
  }
}

TEST_F(MessageLoaderTest, AnAnchoredPageIsTheAnchorAndNinetyNineNewer) {
  // The 10th newest: itself and the 9 after it.
  EXPECT_EQ(Times(bridge_->loadMessages(group_, IdAt(241))), Range(241, 250));
  // The oldest: itself and the 99 after it.
  const Rows page = bridge_->loadMessages(group_, IdAt(1));
  EXPECT_EQ(Times(page), Range(1, 100));
  // The id shows that the first row is the anchor itself and not merely a message of the same
  // time.
  EXPECT_EQ(page.front().messageId, IdAt(1));
}

TEST_F(MessageLoaderTest, OlderPagesAscendAndTiesGoByUid) {
  EXPECT_EQ(Times(bridge_->loadOlderMessages(group_, IdAt(151), 50)), Range(101, 150));
  // Only two messages are older than time 3, so the page is shorter than the 50 asked for.
  EXPECT_EQ(Times(bridge_->loadOlderMessages(group_, IdAt(3), 50)), Range(1, 2));
  EXPECT_TRUE(bridge_->loadOlderMessages(group_, IdAt(151), 0).empty());
  EXPECT_TRUE(bridge_->loadOlderMessages(group_, 0, 50).empty());
  EXPECT_TRUE(bridge_->loadOlderMessages(group_, -1, 50).empty());

  // Two messages of one time, stored with the greater uid first.
  const auto tie = Item(1, "tie");
  Put({.target = "tie", .time = 10, .uid = 1070});
  Put({.target = "tie", .time = 10, .uid = 1050});
  const int64_t last = Put({.target = "tie", .time = 11, .uid = 1080});
  // Both ties were sent at 10, so the smaller uid comes first although it was stored second. The
  // message with uid 1080, from which the page is read, is left out.
  EXPECT_EQ(Uids(bridge_->loadOlderMessages(tie, last, 10)), (std::vector<int64_t>{1050, 1070}));
}

TEST_F(MessageLoaderTest, SearchTrimsTheKeywordAndListsTheNewestFirst) {
  const auto tie = Item(1, "tie");
  Put({.target = "tie", .time = 10, .text = "the word", .uid = 1050});
  Put({.target = "tie", .time = 10, .text = "word again", .uid = 1070});
  Put({.target = "tie", .time = 12, .text = "no match", .uid = 1071});
  Put({.target = "tie", .time = 11, .text = "a word", .uid = 1060});

  // The keyword is cut down to "word". Uid 1060 leads with time 11, then the two of time 10 follow
  // with the greater uid first; 1071 is the newest but does not match.
  EXPECT_EQ(Uids(bridge_->searchMessages(tie, " \n word\t")),
            (std::vector<int64_t>{1060, 1070, 1050}));
  // A keyword of white space alone must give nothing, rather than match every message.
  EXPECT_TRUE(bridge_->searchMessages(tie, " \n\t ").empty());
  EXPECT_TRUE(bridge_->searchMessages(tie, "absent").empty());
}

TEST_F(MessageLoaderTest, HighWaterMarksAreTheGreatestReportedTimes) {
  // The greatest time, 9, stands in the middle row, so taking the first or the last reported time
  // would not pass.
  ASSERT_TRUE(store().UpdateMessageReads(
      {{1, "g1", 0, "bob", 5}, {1, "g1", 0, "carol", 9}, {1, "g1", 0, "dave", 7}}, -1));
  EXPECT_EQ(bridge_->latestReadTimestamp(1, "g1"), 9);
  EXPECT_EQ(bridge_->latestReadTimestamp(1, "nobody"), 0);

  // The delivery row names only a user and a time, so the mark is asked for through the private
  // conversation with bob.
  ASSERT_TRUE(store().UpdateMessageDeliveries({{"bob", 300}}, -1));
  EXPECT_EQ(bridge_->latestDeliveryTimestamp(0, "bob"), 300);
  EXPECT_EQ(bridge_->latestDeliveryTimestamp(0, "nobody"), 0);
}

TEST_F(MessageLoaderTest, PagesMarkOutgoingMessagesByTheConversationsReceipts) {
  const auto mine = Item(1, "mine");
  // Both sent; bob has read up to time 20.
  Put({.target = "mine", .time = 20, .status = 1, .direction = 0, .from = "alice", .uid = 1001});
  // One past bob's read time of 20. Together with the message at exactly 20 this pins the limit: a
  // time equal to the mark counts as read, a later one does not.
  Put({.target = "mine", .time = 21, .status = 1, .direction = 0, .from = "alice", .uid = 1002});
  ASSERT_TRUE(store().UpdateMessageReads({{1, "mine", 0, "bob", 20}}, -1));

  const Rows page = bridge_->loadMessages(mine, std::nullopt);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_TRUE(page[0].isRead);
  EXPECT_FALSE(page[1].isRead);
  // Search lists the newest first, so back() is the message of time 20, which the page above had
  // as its first row.
  EXPECT_EQ(bridge_->searchMessages(mine, "text").back().isRead, true);
}

TEST_F(MessageLoaderTest, UnreadStateReadMarkAndRemoval) {
  const auto chat = Item(0, "carol");
  Put({.type = 0, .target = "carol", .time = 5, .status = 6, .from = "carol", .uid = 501});
  // The message of time 5 is older but has status 6 and must be passed over; the one expected is
  // that of time 6 with status 5.
  const int64_t firstUnread =
      Put({.type = 0, .target = "carol", .time = 6, .status = 5, .from = "carol", .uid = 502});
  Put({.type = 0, .target = "carol", .time = 7, .status = 3, .from = "carol", .uid = 503});
  EXPECT_EQ(bridge_->firstUnreadMessageId(chat), firstUnread);

  bridge_->clearUnreadStatus(chat);
  EXPECT_EQ(bridge_->firstUnreadMessageId(chat), 0);

  // Earlier steps may have recorded calls too; after this the list holds only the two read marks
  // sent below.
  core_.clearCalls();
  bridge_->syncConversationReadStatus(chat, 1234);
  // The time the bridge takes from the clock cannot be known exactly, so it is enclosed between
  // two readings. The bounds are inclusive, since all three may fall in the same millisecond.
  const int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  bridge_->syncConversationReadStatus(chat, std::nullopt);
  const int64_t after = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  const auto calls = core_.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "SyncConversationReadDt 0 carol 0 1234");
  const std::string prefix = "SyncConversationReadDt 0 carol 0 ";
  // rfind with position 0 can match only at the start, so this is a prefix check, and what follows
  // the prefix is the time alone.
  ASSERT_EQ(calls[1].rfind(prefix, 0), 0u);
  const int64_t now = std::stoll(calls[1].substr(prefix.size()));
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);

  // Removal keeps the messages unless asked to clear them.
  bridge_->removeConversation(chat, false);
  EXPECT_EQ(bridge_->loadMessages(chat, std::nullopt).size(), 3u);
  bridge_->removeConversation(chat, true);
  EXPECT_TRUE(bridge_->loadMessages(chat, std::nullopt).empty());
}

// A directory that reads profiles at once gives a page the same records as
// one read per message, and reads the page's senders once.
TEST_F(MessageLoaderTest, APagesSendersAreReadAtOnceForTheSameRecords) {
  const QuorvelConversationItem chat = Item(1, "g7");
  int64_t time = 5000;
  for (const char* from : {"bob", "carol", "bob", "alice", "stranger", "carol"}) {
    // Designated initialisers are evaluated in order, so uid sees the time already raised: the
    // first message gets 5001 for both. Distinct times keep the row order fixed for the comparison
    // below.
    Put({.type = 1, .target = "g7", .time = ++time, .from = from, .uid = time});
  }
  dir_.me = "alice";
  // Only bob and carol get a record. The sender "stranger" has none, so the page also covers a
  // sender who is not found.
  dir_.users["bob"] = FakeBridgeDirectory::User("Bob", std::nullopt, std::nullopt, " b.png ");
  dir_.users["carol"] = FakeBridgeDirectory::User(std::nullopt, "carol c", "My Carol");
  SignIn("alice");
  const Rows oneByOne = bridge_->loadMessages(chat, std::nullopt);
  ASSERT_EQ(oneByOne.size(), 6u);

  dir_.readsLists = true;
  bridge_->setDirectory(dir_.directory());
  // The first load may have left avatars in this cache, which would answer without a read and hide
  // how the second load gets its data.
  bridge_->userAvatarsById().clear();
  dir_.userReads.clear();
  const Rows atOnce = bridge_->loadMessages(chat, std::nullopt);
  EXPECT_EQ(atOnce, oneByOne);
  EXPECT_EQ(dir_.userListReads, 1);
  // Reads of single users are tolerated just for the signed-in user and the one without a record;
  // bob and carol have to come from the one list read.
  for (const auto& [id, refresh] : dir_.userReads) {
    EXPECT_TRUE(id == "alice" || id == "stranger") << id << " was read by itself";
  }
}

TEST_F(MessageLoaderTest, WithoutAnIMServiceEverythingIsEmpty) {
  bridge_ = MakeBridgeWithoutService();
  EXPECT_TRUE(bridge_->loadMessages(group_, IdAt(10)).empty());
  EXPECT_TRUE(bridge_->loadOlderMessages(group_, IdAt(10), 5).empty());
  EXPECT_TRUE(bridge_->searchMessages(group_, "text").empty());
  EXPECT_EQ(bridge_->firstUnreadMessageId(group_), 0);
  EXPECT_EQ(bridge_->latestReadTimestamp(1, "g1"), 0);
  core_.clearCalls();
  bridge_->syncConversationReadStatus(group_, 5);
  bridge_->clearUnreadStatus(group_);
  bridge_->removeConversation(group_, true);
  EXPECT_TRUE(core_.calls().empty());
  // The messages are counted through the shared service, past the bridge, to show that the removal
  // with clearing did not reach them. The limit of 300 lies above 250, so it cannot cut the count
  // short.
  EXPECT_EQ(
      QuorvelIMService::sharedQuorvelIMService()
          .getMessages(QuorvelNativeIMBridge::conversationOf(group_), {}, 0, 300, std::nullopt)
          .size(),
      250u);
}

}  // namespace
