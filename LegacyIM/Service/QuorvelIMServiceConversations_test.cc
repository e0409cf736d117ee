// Conversations, unread counts and receipts over a real store, with the fake
// core for the settings and the read-time sync that are sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMServiceStore_test.h"

namespace {

using qtest::IMServiceStoreTest;

class IMServiceConversationsTest : public IMServiceStoreTest {
 protected:
  void SetUp() override {
    IMServiceStoreTest::SetUp();
    store().setReadTimeSync([this](int32_t type, const std::string& target, int32_t line,
                                   int64_t time, const std::vector<std::string>& senders) {
      std::string entry = "read " + std::to_string(type) + " " + target + " " +
                          std::to_string(line) + " " + std::to_string(time);
      for (const auto& s : senders) entry += " " + s;
      synced_.push_back(entry);
    });
  }
  void TearDown() override {
    store().setReadTimeSync(nullptr);
    IMServiceStoreTest::TearDown();
  }
  static void Setting(int32_t scope, const std::string& key, const std::string& value) {
    core::stn::TUserSettingEntry entry;
    entry.scope = scope;
    entry.key = key;
    entry.value = value;
    ASSERT_TRUE(store().UpdateUserSettings({entry}));
  }
  static std::vector<int64_t> Counts(const std::shared_ptr<QuorvelUnreadCount>& c) {
    return {c->unread, c->unreadMention, c->unreadMentionAll};
  }
  // g1: read, unread, mentioning alice, mentioning all; bob (private): two
  // unread; g2 on line 1: one unread.
  void PutConversations() {
    Put({.target = "g1", .time = 1000, .status = 6, .from = "bob"});
    Put({.target = "g1", .time = 2000, .status = 5, .from = "bob"});
    Put({.target = "g1", .time = 3000, .status = 3, .from = "carol"});
    Put({.target = "g1", .time = 4000, .status = 4, .from = "carol", .text = "last of g1"});
    Put({.type = 0, .target = "bob", .time = 5000, .status = 5, .from = "bob"});
    Put({.type = 0, .target = "bob", .time = 6000, .status = 5, .from = "bob"});
    Put({.target = "g2", .line = 1, .time = 7000, .status = 5});
  }
  std::vector<std::string> synced_;
};

TEST_F(IMServiceConversationsTest, AConversationNeverStoredReadsEmpty) {
  auto info = service().getConversationInfo(Conversation(1, "nowhere", 2));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->conversation->conversationType, 1);
  EXPECT_EQ(info->conversation->targetId, "nowhere");
  EXPECT_EQ(info->conversation->line, 2);
  EXPECT_EQ(info->lastMessage, nullptr);
  EXPECT_EQ(info->draft.value_or(""), "");
  EXPECT_EQ(info->timestamp, 0);
  EXPECT_EQ(Counts(info->unreadCount), (std::vector<int64_t>{0, 0, 0}));
  EXPECT_FALSE(info->isTop);
  EXPECT_FALSE(info->isSilent);
  EXPECT_NE(service().getConversationInfo(nullptr), nullptr);
}

TEST_F(IMServiceConversationsTest, ListsPinnedFirstThenNewest) {
  PutConversations();
  Setting(3, "1-0-g1", "1");
  auto infos = service().getConversationInfos({}, {});
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0]->conversation->targetId, "g1");
  EXPECT_TRUE(infos[0]->isTop);
  EXPECT_EQ(infos[1]->conversation->targetId, "g2");
  EXPECT_EQ(infos[2]->conversation->targetId, "bob");
  ASSERT_NE(infos[0]->lastMessage, nullptr);
  EXPECT_EQ(infos[0]->lastMessage->serverTime, 4000);
  EXPECT_EQ(infos[0]->timestamp, 4000);
  // The list counts status 5 alone as unread, the single read 5, 3 and 4.
  EXPECT_EQ(Counts(infos[0]->unreadCount), (std::vector<int64_t>{1, 1, 1}));
  EXPECT_EQ(Counts(service().getConversationInfo(Conversation(1, "g1"))->unreadCount),
            (std::vector<int64_t>{3, 1, 1}));

  EXPECT_EQ(service().getConversationInfos({0}, {}).size(), 1u);
  EXPECT_EQ(service().getConversationInfos({1}, {1}).size(), 1u);
  EXPECT_EQ(service().getConversationInfos({1, 0}, {0}).size(), 2u);
  EXPECT_TRUE(service().getConversationInfos({int64_t(1) << 32}, {}).empty());
}

TEST_F(IMServiceConversationsTest, DraftsAndRemoval) {
  PutConversations();
  // A draft creates the row and moves the conversation to now.
  ASSERT_TRUE(service().setConversationDraft(Conversation(0, "dora"), std::string("hi")));
  auto infos = service().getConversationInfos({}, {});
  ASSERT_EQ(infos.size(), 4u);
  EXPECT_EQ(infos[0]->conversation->targetId, "dora");
  EXPECT_EQ(infos[0]->draft, "hi");
  EXPECT_GT(infos[0]->timestamp, 1000000000000);
  ASSERT_TRUE(service().setConversationDraft(Conversation(0, "dora"), std::nullopt));
  EXPECT_EQ(service().getConversationInfo(Conversation(0, "dora"))->draft, "");

  ASSERT_TRUE(service().removeConversation(Conversation(0, "bob"), false));
  EXPECT_EQ(service().getConversationInfos({0}, {}).size(), 1u);
  EXPECT_EQ(service().getMessages(Conversation(0, "bob"), {}, 0, 10, std::nullopt).size(), 2u);
  ASSERT_TRUE(service().removeConversation(Conversation(1, "g1"), true));
  EXPECT_TRUE(service().getMessages(Conversation(1, "g1"), {}, 0, 10, std::nullopt).empty());

  db()->closeDB();
  EXPECT_FALSE(service().setConversationDraft(Conversation(0, "dora"), std::string("x")));
  EXPECT_FALSE(service().removeConversation(Conversation(0, "dora"), true));
  EXPECT_TRUE(service().getConversationInfos({}, {}).empty());
}

TEST_F(IMServiceConversationsTest, PinAndSilenceAreServerSettings) {
  service().setConversationTop(Conversation(1, "g42"), true, LogSuccess(), LogError());
  service().setConversationSilent(Conversation(0, "bob", 1), false, LogSuccess(), LogError());
  service().setConversationTop(Conversation(3, "ch"), false, nullptr, nullptr);
  EXPECT_EQ(core_.calls(), (std::vector<std::string>{"ModifyUserSetting 3 1-0-g42 1",
                                                     "ModifyUserSetting 1 0-1-bob 0",
                                                     "ModifyUserSetting 3 3-0-ch 0"}));
  // Nothing changes locally before the server accepts.
  EXPECT_FALSE(service().getConversationInfo(Conversation(1, "g42"))->isTop);
  ASSERT_TRUE(core_.finishGeneral());
  ASSERT_TRUE(core_.finishGeneral(-100001));
  ASSERT_TRUE(core_.finishGeneral());
  EXPECT_EQ(Events(), (std::vector<std::string>{"success", "error -100001"}));

  core_.settingsRefused = true;
  service().setConversationSilent(Conversation(1, "g42"), true, LogSuccess(), LogError());
  EXPECT_EQ(Events(), (std::vector<std::string>{"error 6"}));
}

TEST_F(IMServiceConversationsTest, UnreadTotalsLeaveOutSilentAndTimelessConversations) {
  PutConversations();
  EXPECT_EQ(Counts(service().getUnreadCount(Conversation(0, "bob"))),
            (std::vector<int64_t>{2, 0, 0}));
  EXPECT_EQ(Counts(service().getUnreadCount({}, {})), (std::vector<int64_t>{6, 1, 1}));
  Setting(1, "0-0-bob", "1");
  EXPECT_EQ(Counts(service().getUnreadCount({}, {})), (std::vector<int64_t>{4, 1, 1}));
  EXPECT_EQ(Counts(service().getUnreadCount({1}, {0})), (std::vector<int64_t>{3, 1, 1}));
  // A message stored without a conversation time adds nothing to the total.
  core::stn::TMessage loose;
  loose.conversationType = 1;
  loose.target = "timeless";
  loose.status = 5;
  loose.direction = 1;
  loose.content.type = 1;
  loose.timestamp = 9000;
  ASSERT_GT(store().InsertMessage(loose), 0);
  EXPECT_EQ(Counts(service().getUnreadCount({1}, {0})), (std::vector<int64_t>{3, 1, 1}));
  EXPECT_EQ(Counts(service().getUnreadCount(Conversation(1, "timeless"))),
            (std::vector<int64_t>{1, 0, 0}));
}

TEST_F(IMServiceConversationsTest, ClearingUnreadStatus) {
  PutConversations();
  Put({.target = "mine", .time = 8000, .status = 1, .direction = 0, .from = "alice"});
  // No incoming message: nothing marked, no read time sent.
  EXPECT_TRUE(service().clearUnreadStatus(Conversation(1, "mine")));
  EXPECT_TRUE(synced_.empty());

  EXPECT_TRUE(service().clearUnreadStatus(Conversation(1, "g1")));
  EXPECT_EQ(Counts(service().getUnreadCount(Conversation(1, "g1"))),
            (std::vector<int64_t>{0, 0, 0}));
  ASSERT_EQ(synced_.size(), 1u);
  EXPECT_EQ(synced_[0].rfind("read 1 g1 0 4000", 0), 0u) << synced_[0];

  EXPECT_TRUE(service().clearUnreadStatus({0}, {}));
  EXPECT_EQ(Counts(service().getUnreadCount({}, {})), (std::vector<int64_t>{1, 0, 0}));
  EXPECT_TRUE(service().clearAllUnreadStatus());
  EXPECT_EQ(Counts(service().getUnreadCount({}, {})), (std::vector<int64_t>{0, 0, 0}));
  EXPECT_EQ(synced_.size(), 1u) << "only the single conversation's clear sends a read time";
}

TEST_F(IMServiceConversationsTest, ReadSyncThenTheServersReadTime) {
  PutConversations();
  service().syncConversationReadStatus(1, std::string("g1"), 0, 3000);
  service().syncConversationReadStatus(int64_t(1) << 33, std::nullopt, -(int64_t(1) << 33), 1);
  EXPECT_EQ(core_.calls(),
            (std::vector<std::string>{"SyncConversationReadDt 1 g1 0 3000",
                                      "SyncConversationReadDt 2147483647  -2147483648 1"}));
  // The read time comes back as the server's scope-7 entry: read up to 3 s.
  Setting(7, "1-0-g1", "3000");
  EXPECT_EQ(Counts(service().getUnreadCount(Conversation(1, "g1"))),
            (std::vector<int64_t>{1, 0, 1}));
  EXPECT_EQ(Counts(service().getUnreadCount({}, {})), (std::vector<int64_t>{4, 0, 1}));
  EXPECT_EQ(service().getConversationReadMaxDt(1, std::string("g1"), 0), 4000);
  EXPECT_EQ(service().getConversationReadMaxDt(1, std::string("none"), 0), 0);
}

TEST_F(IMServiceConversationsTest, ReceiptMaps) {
  ASSERT_TRUE(store().UpdateMessageDeliveries({{"bob", 5000}, {"", 6000}}, -1));
  EXPECT_EQ(service().getMessageDelivery(0, std::string("bob")),
            (QuorvelIMService::ReceiptTimes{{"bob", 5000}}));
  EXPECT_TRUE(service().getMessageDelivery(3, std::string("bob")).empty());
  EXPECT_TRUE(service().getMessageDelivery(0, std::string("nobody")).empty());

  ASSERT_TRUE(store().UpdateMessageReads(
      {{1, "g1", 0, "bob", 7000}, {1, "g1", 0, "", 8000}, {1, "g1", 1, "carol", 9000}}, -1));
  EXPECT_EQ(service().getConversationRead(1, std::string("g1"), 0),
            (QuorvelIMService::ReceiptTimes{{"bob", 7000}}));
  EXPECT_EQ(service().getConversationRead(1, std::string("g1"), 1),
            (QuorvelIMService::ReceiptTimes{{"carol", 9000}}));
  db()->closeDB();
  EXPECT_TRUE(service().getConversationRead(1, std::string("g1"), 0).empty());
}

}  // namespace
