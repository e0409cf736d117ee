#include "core/proto/src/db/conversation_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"

namespace core::stn {
namespace {

using Refs = std::vector<ConversationRef>;

class ConversationChangesTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    store().RegisterMessageFlag(1, 3);
  }
  static MessageDB& store() { return *MessageDB::Instance(); }
  static ConversationChanges& changes() { return ConversationChanges::Instance(); }

  static TMessage Put(int32_t type, const std::string& target, int64_t time, int32_t status) {
    TMessage m;
    m.conversationType = type;
    m.target = target;
    m.from = "bob";
    m.direction = 1;
    m.status = status;
    m.timestamp = time;
    m.content.type = 1;
    m.content.searchableContent = "text at " + std::to_string(time);
    EXPECT_GT(store().InsertMessage(m), 0);
    store().UpdateConversationTimestamp(type, target, 0, time);
    return m;
  }
  static bool PutSetting(int32_t scope, const std::string& key, const std::string& value) {
    TUserSettingEntry entry;
    entry.scope = scope;
    entry.key = key;
    entry.value = value;
    return store().UpdateUserSettings({entry});
  }
};

TEST_F(ConversationChangesTest, EachWriteNamesTheConversationItTouchesOrChangesEveryRow) {
  Put(0, "bob", 1000, kMessageStatusReceived);
  Put(1, "g1", 2000, kMessageStatusReceived);
  struct Case {
    const char* write;
    std::function<void()> run;
    std::optional<Refs> changed;  // nothing: every row may have changed
  };
  const std::vector<Case> cases = {
      {"a stored message", [] { Put(0, "bob", 3000, kMessageStatusReceived); },
       Refs{{0, 0, "bob"}}},
      {"a message of a new conversation", [] { Put(1, "g2", 3100, kMessageStatusRead); },
       Refs{{1, 0, "g2"}}},
      // Their unread counts are written as the batch commits.
      {"a pulled batch of unread messages",
       [] {
         ASSERT_TRUE(DB2::Instance()->BeginTransaction());
         Put(0, "bob", 3200, kMessageStatusReceived);
         Put(1, "g1", 3300, kMessageStatusMentioned);
         ASSERT_TRUE(DB2::Instance()->CommitTransaction());
       },
       Refs{{0, 0, "bob"}, {1, 0, "g1"}}},
      {"unread statuses cleared", [] { store().ClearUnreadStatus(1, "g1", 0); },
       Refs{{1, 0, "g1"}}},
      {"a read time from the server", [] { ASSERT_TRUE(PutSetting(7, "0-0-bob", "3000")); },
       Refs{{0, 0, "bob"}}},
      {"pinned from the server", [] { ASSERT_TRUE(PutSetting(3, "1-0-g1", "1")); },
       Refs{{1, 0, "g1"}}},
      {"silenced from the server", [] { ASSERT_TRUE(PutSetting(1, "0-0-bob", "1")); },
       Refs{{0, 0, "bob"}}},
      {"a draft", [] { store().UpdateConversationDraft(0, "bob", 0, "later"); },
       Refs{{0, 0, "bob"}}},
      {"two conversations, one after the other",
       [] {
         store().ClearUnreadStatus(0, "bob", 0);
         Put(1, "g1", 4000, kMessageStatusRead);
       },
       Refs{{0, 0, "bob"}, {1, 0, "g1"}}},
      {"a user's info",
       [] {
         TUserInfo user;
         user.userId = "bob";
         user.nickname = "Bob";
         store().InsertUserInfo(user);
       },
       std::nullopt},
      {"a setting of no conversation", [] { ASSERT_TRUE(PutSetting(5, "any", "1")); },
       std::nullopt},
      {"a removed conversation", [] { store().RemoveConversation(1, "g2", 0, false); },
       std::nullopt},
      {"a write inside the scopes of two conversations",
       [] {
         ConversationChanges::Scope outer(0, "bob", 0);
         ConversationChanges::Scope inner(1, "g1", 0);
         store().UpdateConversationDraft(1, "g1", 0, "both");
       },
       std::nullopt},
      {"the store opened again", [this] { ASSERT_TRUE(OpenCurrent()); }, std::nullopt},
  };
  for (const Case& c : cases) {
    const uint64_t mark = changes().Generation();
    EXPECT_EQ(changes().ChangedSince(mark), Refs{}) << c.write << ": nothing yet";
    c.run();
    EXPECT_EQ(changes().ChangedSince(mark), c.changed) << c.write;
  }
}

// The index by generation against the rule it keeps: for every mark taken
// along a run of writes (the same conversations again, new ones, a write
// that may touch every row), the conversations whose last write came after
// it, in their own order.
TEST_F(ConversationChangesTest, WhatChangedSinceAnyMarkIsEachConversationsLastWriteAfterIt) {
  changes().NoteEverythingChanged();
  const uint64_t start = changes().Generation();
  std::map<ConversationRef, uint64_t> lastWrite;
  uint64_t everything = start;
  const Refs conversations = {{0, 0, "bob"}, {1, 0, "g1"}, {0, 0, "carol"}, {0, 1, "bob"}};
  // Which conversation each step writes; -1 is a write that may touch all.
  const std::vector<int> steps = {0, 1, 0, 2, 3, 3, 1, -1, 2, 0, 0, 1, 3};
  for (int step : steps) {
    if (step < 0) {
      ConversationChanges::Scope outer(0, "bob", 0);
      ConversationChanges::Scope inner(1, "g1", 0);
      changes().NoteWrite();
      everything = changes().Generation();
      lastWrite.clear();
    } else {
      const ConversationRef& c = conversations[size_t(step)];
      ConversationChanges::Scope scope(c.type, c.target, c.line);
      changes().NoteWrite();
      lastWrite[c] = changes().Generation();
    }
    for (uint64_t mark = start - 1; mark <= changes().Generation(); ++mark) {
      std::optional<Refs> expected;
      if (everything <= mark) {
        expected.emplace();
        for (const auto& [c, written] : lastWrite) {
          if (written > mark) expected->push_back(c);
        }
      }
      EXPECT_EQ(changes().ChangedSince(mark), expected)
          << "after " << changes().Generation() << ", since " << mark;
    }
  }
}

TEST_F(ConversationChangesTest, ReadsChangeNothing) {
  Put(0, "bob", 1000, kMessageStatusReceived);
  const uint64_t mark = changes().Generation();
  store().GetConversationList({0, 1}, {0});
  store().GetConversation(0, "bob", 0);
  store().GetUnreadCount(0, "bob", 0);
  EXPECT_EQ(changes().Generation(), mark);
}

TEST_F(ConversationChangesTest, TheRowsOfSomeConversationsAreThoseOfTheWholeList) {
  Put(0, "bob", 1000, kMessageStatusReceived);
  Put(0, "carol", 2000, kMessageStatusMentioned);
  Put(1, "g1", 3000, kMessageStatusReceived);
  Put(1, "g1", 3500, kMessageStatusAllMentioned);
  store().UpdateConversationDraft(0, "carol", 0, "draft");
  ASSERT_TRUE(PutSetting(1, "1-0-g1", "1"));
  const std::vector<TConversation> all = store().GetConversationList({0, 1}, {0});
  ASSERT_EQ(all.size(), 3u);
  auto same = [](const TConversation& a, const TConversation& b) {
    return a.conversationType == b.conversationType && a.target == b.target && a.line == b.line &&
           a.draft == b.draft && a.isTop == b.isTop && a.isSilent == b.isSilent &&
           a.timestamp == b.timestamp && a.lastMessage.messageId == b.lastMessage.messageId &&
           a.lastMessage.content.searchableContent == b.lastMessage.content.searchableContent &&
           a.unreadCount.unread == b.unreadCount.unread &&
           a.unreadCount.unreadMention == b.unreadCount.unreadMention &&
           a.unreadCount.unreadMentionAll == b.unreadCount.unreadMentionAll;
  };
  const std::vector<TConversation> some =
      store().GetConversationList({0, 1}, {0}, Refs{{1, 0, "g1"}, {0, 0, "bob"}, {0, 0, "nobody"}});
  ASSERT_EQ(some.size(), 2u);
  for (const TConversation& row : some) {
    auto match = std::find_if(all.begin(), all.end(),
                              [&](const TConversation& a) { return a.target == row.target; });
    ASSERT_NE(match, all.end()) << row.target;
    EXPECT_TRUE(same(row, *match)) << row.target;
  }
  EXPECT_TRUE(store().GetConversationList({0, 1}, {0}, Refs{}).empty());
  EXPECT_TRUE(store().GetConversationList({0}, {0}, Refs{{1, 0, "g1"}}).empty())
      << "the types still hold";
}

TEST_F(ConversationChangesTest, AReadTimeMarksOnlyTheMessagesUpToIt) {
  Put(0, "bob", 1000, kMessageStatusReceived);
  Put(0, "bob", 2000, kMessageStatusMentioned);
  Put(0, "bob", 3000, kMessageStatusReceived);
  Put(0, "carol", 1500, kMessageStatusReceived);
  ASSERT_TRUE(store().MarkConversationReadUntil(0, "bob", 0, 2000));
  EXPECT_EQ(store().GetUnreadCount(0, "bob", 0).unread, 1);
  EXPECT_EQ(store().GetUnreadCount(0, "bob", 0).unreadMention, 0);
  EXPECT_EQ(store().GetUnreadCount(0, "carol", 0).unread, 1) << "another conversation's stay";
}

}  // namespace
}  // namespace core::stn
