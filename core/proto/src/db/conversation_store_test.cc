#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"

namespace core::stn {
namespace {

using testing::Query;
using testing::QueryColumn;
using testing::Rows;
using testing::StoreTest;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class ConversationStoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    // Text messages keep their unread statuses.
    store()->RegisterMessageFlag(1, 3);
  }
  MessageDB* store() { return MessageDB::Instance(); }

  // Stores a message and raises its conversation's time, as the pull path does.
  int64_t Add(int32_t type, const std::string& target, const std::string& from, int64_t time,
              int32_t status = 5, int32_t contentType = 1, int32_t line = 0, int64_t uid = 0) {
    TMessage m;
    m.messageUid = uid;
    m.conversationType = type;
    m.target = target;
    m.line = line;
    m.from = from;
    m.direction = from == "alice" ? 0 : 1;
    m.status = status;
    m.timestamp = time;
    m.content.type = contentType;
    m.content.content = target + "@" + std::to_string(time);
    int64_t id = store()->InsertMessage(m);
    EXPECT_GT(id, 0);
    bool hidden = type == 1 && (contentType == 107 || contentType == 108);
    if (!hidden) {
      EXPECT_TRUE(store()->UpdateConversationTimestamp(type, target, line, time));
    }
    return id;
  }

  const TConversation* Find(const std::vector<TConversation>& list, const std::string& target) {
    for (const auto& c : list) {
      if (c.target == target) return &c;
    }
    ADD_FAILURE() << "no conversation " << target;
    return nullptr;
  }
};

std::vector<std::string> Targets(const std::vector<TConversation>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.target);
  return out;
}

TEST_F(ConversationStoreTest, ListJoinsEachConversationWithItsNewestVisibleMessage) {
  Add(0, "bob", "bob", 100, 5);
  int64_t bob_last = Add(0, "bob", "bob", 300, 5);
  Add(0, "bob", "bob", 200, 3);
  // Same time: the higher id stands for the conversation.
  Add(0, "carol", "carol", 250, 6);
  int64_t carol_last = Add(0, "carol", "carol", 250, 4);
  int64_t g1_last = Add(1, "g1", "bob", 400, 6);
  Add(1, "g1", "bob", 500, 6, 108);  // dismissed: never the last message
  ASSERT_TRUE(store()->UpdateConversationDraft(0, "dave", 0, "draft only"));
  ASSERT_TRUE(store()->SetConversationTop(0, "carol", 0, 1));

  std::vector<TConversation> list = store()->GetConversationList({}, {});
  // Pinned first, then newest first (dave's draft time is now).
  EXPECT_EQ(Targets(list), (std::vector<std::string>{"carol", "dave", "g1", "bob"}));

  const TConversation* bob = Find(list, "bob");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->lastMessage.messageId, bob_last);
  EXPECT_EQ(bob->lastMessage.content.content, "bob@300");
  EXPECT_EQ(bob->lastMessage.target, "bob");
  EXPECT_EQ(bob->lastMessage.timestamp, 300);
  EXPECT_EQ(bob->timestamp, 300);
  // The list counts plain unread (5) apart from mentions (3).
  EXPECT_EQ(bob->unreadCount.unread, 2);
  EXPECT_EQ(bob->unreadCount.unreadMention, 1);
  TUnreadCount counted = store()->GetUnreadCount(0, "bob", 0);
  EXPECT_EQ(counted.unread, 3);
  EXPECT_EQ(counted.unreadMention, 1);
  EXPECT_EQ(counted.unreadMentionAll, 0);

  const TConversation* carol = Find(list, "carol");
  ASSERT_NE(carol, nullptr);
  EXPECT_TRUE(carol->isTop);
  EXPECT_EQ(carol->lastMessage.messageId, carol_last);
  EXPECT_EQ(carol->unreadCount.unreadMentionAll, 1);

  const TConversation* g1 = Find(list, "g1");
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(g1->lastMessage.messageId, g1_last);

  const TConversation* dave = Find(list, "dave");
  ASSERT_NE(dave, nullptr);
  EXPECT_EQ(dave->draft, "draft only");
  EXPECT_EQ(dave->lastMessage.messageId, -1);
  EXPECT_EQ(dave->unreadCount.unread, 0);

  EXPECT_EQ(Targets(store()->GetConversationList({1}, {})), std::vector<std::string>{"g1"});
  EXPECT_EQ(Targets(store()->GetConversationList({0, 1}, {1})), std::vector<std::string>{});
  EXPECT_EQ(Targets(store()->GetConversationList({}, {0})).size(), 4u);

  TConversation one = store()->GetConversation(1, "g1", 0);
  EXPECT_EQ(one.lastMessage.messageId, g1_last);
  EXPECT_EQ(one.timestamp, 400);
  TConversation none = store()->GetConversation(0, "nobody", 0);
  EXPECT_EQ(none.target, "nobody");
  EXPECT_EQ(none.lastMessage.messageId, -1);
}

// Conversations that share a target id but differ in type or line keep
// their unread counts apart in the list.
TEST_F(ConversationStoreTest, ListCountsUnreadPerTypeLineAndTarget) {
  struct Case {
    int32_t type;
    int32_t line;
    std::vector<int32_t> statuses;  // of its messages, one each
    int32_t unread, mentioned, allMentioned;
  };
  const Case cases[] = {
      {0, 0, {5, 5, 3, 6}, 2, 1, 0},
      {1, 0, {4, 3, 6, 4}, 0, 1, 2},
      {1, 1, {5}, 1, 0, 0},
      {0, 2, {6}, 0, 0, 0},
  };
  int64_t time = 100;
  for (const Case& c : cases) {
    for (int32_t status : c.statuses) Add(c.type, "same", "bob", ++time, status, 1, c.line);
  }
  const std::vector<TConversation> list = store()->GetConversationList({}, {});
  ASSERT_EQ(list.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.line));
    auto found = std::find_if(list.begin(), list.end(), [&](const TConversation& conv) {
      return conv.conversationType == c.type && conv.line == c.line;
    });
    ASSERT_NE(found, list.end());
    EXPECT_EQ(found->unreadCount.unread, c.unread);
    EXPECT_EQ(found->unreadCount.unreadMention, c.mentioned);
    EXPECT_EQ(found->unreadCount.unreadMentionAll, c.allMentioned);
  }
}

// The list and the per-conversation counts as one would count them from the
// messages' statuses alone, in the list's order; each row reads
// "type/target/line top time unread/mentioned/allMentioned".
std::vector<std::string> ListFromScratch() {
  std::vector<std::string> out;
  auto count = [](int status) {
    return "(select count(*) from t_message u where u._conv_type=c._conv_type and "
           "u._conv_line=c._conv_line and u._conv_target=c._conv_target and u._status=" +
           std::to_string(status) + ")";
  };
  for (const auto& row :
       Query("select c._conv_type, c._conv_target, c._conv_line, c._istop<>0, c._timestamp, " +
             count(5) + ", " + count(3) + ", " + count(4) +
             " from t_conversation c order by c._istop desc, c._timestamp desc")) {
    out.push_back(row[0] + "/" + row[1] + "/" + row[2] + " " + row[3] + " " + row[4] + " " +
                  row[5] + "/" + row[6] + "/" + row[7]);
  }
  return out;
}

std::vector<std::string> ListAsRead(const std::vector<TConversation>& list) {
  std::vector<std::string> out;
  for (const TConversation& c : list) {
    out.push_back(std::to_string(c.conversationType) + "/" + c.target + "/" +
                  std::to_string(c.line) + " " + (c.isTop ? "1" : "0") + " " +
                  std::to_string(c.timestamp) + " " + std::to_string(c.unreadCount.unread) + "/" +
                  std::to_string(c.unreadCount.unreadMention) + "/" +
                  std::to_string(c.unreadCount.unreadMentionAll));
  }
  return out;
}

// Every conversation that has messages, with row or without, and what
// GetUnreadCount must give for it: "type/target/line total/mentioned/allMentioned".
std::vector<std::string> UnreadFromScratch() {
  std::vector<std::string> out;
  for (const auto& row :
       Query("select _conv_type, _conv_target, _conv_line, sum(_status in (3,4,5)), "
             "sum(_status=3), sum(_status=4) from t_message group by _conv_type, _conv_target, "
             "_conv_line order by _conv_type, _conv_target, _conv_line")) {
    out.push_back(row[0] + "/" + row[1] + "/" + row[2] + " " + row[3] + "/" + row[4] + "/" +
                  row[5]);
  }
  return out;
}

std::vector<std::string> UnreadAsRead(MessageDB* store) {
  std::vector<std::string> out;
  for (const auto& row : Query("select distinct _conv_type, _conv_target, _conv_line from "
                               "t_message order by _conv_type, _conv_target, _conv_line")) {
    TUnreadCount n = store->GetUnreadCount(std::stoi(row[0]), row[1], std::stoi(row[2]));
    out.push_back(row[0] + "/" + row[1] + "/" + row[2] + " " + std::to_string(n.unread) + "/" +
                  std::to_string(n.unreadMention) + "/" + std::to_string(n.unreadMentionAll));
  }
  return out;
}

// The counts the list and GetUnreadCount read are kept as messages change;
// after each kind of change they must be those counted anew from the
// messages, and the list's order that of its rows.
TEST_F(ConversationStoreTest, KeptUnreadCountsEqualACountFromScratchAfterEveryChange) {
  store()->RegisterMessageFlag(2, 1);  // stored, never unread
  auto received = [&](const std::string& target, int64_t time, int32_t status, int64_t uid = 0,
                      int32_t type = 0, int32_t contentType = 1) {
    return Add(type, target, "bob", time, status, contentType, 0, uid);
  };
  int64_t bob_first = received("bob", 100, 5, 9001);
  received("bob", 110, 3, 9002);
  received("bob", 120, 4);
  received("carol", 130, 5);
  received("carol", 140, 5);
  received("g1", 150, 3, 0, 1);
  received("g1", 160, 5, 0, 1);

  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"a received message of each unread status and a read one",
       [&] {
         received("dave", 170, 5);
         received("dave", 180, 3);
         received("dave", 190, 4);
         received("dave", 200, 6);
       }},
      {"a type that is never unread, received unread", [&] { received("dave", 210, 5, 0, 0, 2); }},
      {"a message sent by the account", [&] { Add(0, "bob", "alice", 220, 0); }},
      {"a second delivery with newer content", [&] { received("bob", 230, 5, 9001); }},
      {"a pulled batch, read before it commits",
       [&] {
         ASSERT_TRUE(db()->BeginTransaction());
         received("erin", 235, 5);
         received("erin", 236, 3);
         received("bob", 237, 4);
         EXPECT_EQ(ListAsRead(store()->GetConversationList({}, {})), ListFromScratch());
         EXPECT_EQ(UnreadAsRead(store()), UnreadFromScratch());
         received("erin", 238, 5);
         ASSERT_TRUE(db()->CommitTransaction());
       }},
      {"a pulled batch rolled back",
       [&] {
         ASSERT_TRUE(db()->BeginTransaction());
         received("erin", 240, 5);
         received("bob", 250, 3);
         db()->RollbackTransaction();
       }},
      {"one message played", [&] { store()->UpdateMessageStatus(bob_first, 7); }},
      {"one message unread again", [&] { store()->UpdateMessageStatus(bob_first, 5); }},
      {"read up to a time", [&] { store()->MarkConversationReadUntil(0, "bob", 0, 110); }},
      {"one conversation read", [&] { store()->ClearUnreadStatus(0, "carol", 0); }},
      {"read by type", [&] { store()->ClearUnreadStatusByTypes({1}, {}); }},
      {"a recall notice over an unread message",
       [&] {
         received("frank", 260, 5, 9003);
         TMessageContent notice;
         notice.type = 80;
         store()->UpdateMessageContentByUid(9003, notice);
       }},
      {"one unread message deleted", [&] { store()->DeleteMessage(received("frank", 270, 3)); }},
      {"messages cleared by sender and time",
       [&] {
         received("gina", 280, 5);
         received("gina", 290, 4);
         store()->ClearMessages(0, "gina", 0, "bob", 285, 0);
       }},
      {"expired messages purged",
       [&] {
         received("gina", 300, 5);
         ASSERT_TRUE(
             db()->executeSql("update t_message set _cont_expire_duration=1 where _timestamp=300"));
         store()->DeleteExpiredMessages(100000);
       }},
      {"a conversation removed, its messages kept",
       [&] { store()->RemoveConversation(0, "dave", 0, false); }},
      {"its next message brings the kept ones back", [&] { received("dave", 310, 5); }},
      {"a conversation removed with its messages",
       [&] { store()->RemoveConversation(0, "frank", 0, true); }},
      {"pinned and given a draft",
       [&] {
         store()->SetConversationTop(0, "carol", 0, 1);
         store()->UpdateConversationDraft(0, "hank", 0, "later");
       }},
      {"a send marked sent, and a lost answer's row taking the server's copy",
       [&] {
         int64_t sent = Add(0, "carol", "alice", 320, 0);
         store()->MarkMessageSent(sent, 9100, 321);
         int64_t lost = Add(0, "carol", "alice", 330, 2);
         store()->TakeServerCopy(lost, 9101, 331);
       }},
      {"a message unread again, then another one played",
       [&] {
         store()->UpdateMessageStatus(received("ivy", 340, 6), 3);
         store()->UpdateMessageStatus(received("ivy", 350, 4), 7);
       }},
      {"everything read", [&] { store()->ClearAllUnreadStatus(); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply();
    EXPECT_EQ(ListAsRead(store()->GetConversationList({}, {})), ListFromScratch());
    EXPECT_EQ(UnreadAsRead(store()), UnreadFromScratch());
  }
}

// A file written before the counts were kept gets them counted once, when
// it is upgraded, and kept from then on.
TEST_F(ConversationStoreTest, AnOlderFileHasItsUnreadCountedOnUpgrade) {
  Add(0, "bob", "bob", 100, 5);
  Add(0, "bob", "bob", 110, 3);
  Add(1, "g1", "bob", 120, 4);
  Add(1, "g1", "bob", 130, 6);
  for (const char* sql :
       {"DROP TABLE t_conversation_unread", "DELETE FROM t_version WHERE _version=27",
        // As an older build stores a message: nothing counts it.
        "INSERT INTO t_message(_conv_type,_conv_target,_conv_line,_from,_cont_type,_status,"
        "_direction,_timestamp) VALUES(0,'carol',0,'carol',1,5,1,140)",
        "INSERT INTO t_conversation(_conv_type,_conv_target,_conv_line,_timestamp) "
        "VALUES(0,'carol',0,140)"}) {
    ASSERT_TRUE(db()->executeSql(sql)) << sql;
  }
  db()->closeDB();
  ASSERT_TRUE(OpenCurrent());
  EXPECT_EQ(ListAsRead(store()->GetConversationList({}, {})), ListFromScratch());
  EXPECT_EQ(UnreadAsRead(store()), UnreadFromScratch());
  Add(0, "carol", "carol", 150, 4);
  ASSERT_TRUE(store()->ClearUnreadStatus(0, "bob", 0));
  EXPECT_EQ(ListAsRead(store()->GetConversationList({}, {})), ListFromScratch());
  EXPECT_EQ(UnreadAsRead(store()), UnreadFromScratch());
}

TEST_F(ConversationStoreTest, SilenceInTheListComesFromTheSetting) {
  Add(1, "g1", "bob", 100);
  Add(1, "g2", "bob", 100);
  ASSERT_TRUE(store()->SetConversationSilent(1, "g2", 0, 1));
  ASSERT_TRUE(
      db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'1-0-g1','1')"));

  std::vector<TConversation> list = store()->GetConversationList({}, {});
  EXPECT_TRUE(Find(list, "g1")->isSilent);
  EXPECT_FALSE(Find(list, "g2")->isSilent);
  EXPECT_FALSE(store()->GetConversation(1, "g1", 0).isSilent);
  EXPECT_TRUE(store()->GetConversation(1, "g2", 0).isSilent);
  EXPECT_TRUE(store()->IsConversationSilent(1, "g1", 0));
}

TEST_F(ConversationStoreTest, RowUpdatesCreateMissingRowsAndOnlyRaiseTheTime) {
  ASSERT_TRUE(store()->UpdateConversationTimestamp(0, "bob", 0, 500));
  ASSERT_TRUE(store()->UpdateConversationTimestamp(0, "bob", 0, 400));
  EXPECT_EQ(QueryColumn("select _timestamp from t_conversation"), std::vector<std::string>{"500"});
  ASSERT_TRUE(store()->UpdateConversationTimestamp(0, "bob", 0, 600));
  EXPECT_EQ(QueryColumn("select _timestamp from t_conversation"), std::vector<std::string>{"600"});

  int64_t before = NowMs();
  ASSERT_TRUE(store()->UpdateConversationDraft(0, "bob", 0, ""));
  ASSERT_TRUE(store()->UpdateConversationDraft(0, "carol", 0, "hi"));
  int64_t after = NowMs();
  for (const auto& row : Query("select _timestamp from t_conversation")) {
    EXPECT_GE(std::stoll(row[0]), before);
    EXPECT_LE(std::stoll(row[0]), after);
  }
  ASSERT_TRUE(store()->SetConversationTop(0, "erin", 0, 1));
  ASSERT_TRUE(store()->SetConversationSilent(0, "erin", 0, 1));
  ASSERT_TRUE(store()->SetConversationTop(0, "erin", 0, 0));
  EXPECT_EQ(Query("select _istop, _issilent, _timestamp from t_conversation where "
                  "_conv_target='erin'"),
            (Rows{{"0", "1", "0"}}));
}

TEST_F(ConversationStoreTest, ClearingUnreadTellsTheServerTheReadTime) {
  Add(0, "bob", "bob", 100, 5);
  Add(0, "bob", "carol", 200, 3);
  Add(0, "bob", "bob", 300, 6);
  Add(0, "bob", "alice", 400, 1);
  Add(0, "erin", "alice", 400, 1);
  struct Sync {
    int calls = 0;
    int64_t time = 0;
    std::vector<std::string> senders;
  } sync;
  store()->setReadTimeSync([&](int32_t, const std::string& target, int32_t, int64_t time,
                               const std::vector<std::string>& senders) {
    EXPECT_EQ(target, "bob");
    ++sync.calls;
    sync.time = time;
    sync.senders = senders;
  });

  EXPECT_EQ(store()->GetFirstUnreadMessageId(0, "bob", 0), 1);
  EXPECT_EQ(store()->GetConversationReadMaxDt(0, "bob", 0), 300);
  ASSERT_TRUE(store()->ClearUnreadStatus(0, "bob", 0));
  EXPECT_EQ(sync.calls, 1);
  EXPECT_EQ(sync.time, 300);
  std::sort(sync.senders.begin(), sync.senders.end());
  EXPECT_EQ(sync.senders, (std::vector<std::string>{"bob", "carol"}));
  EXPECT_EQ(QueryColumn("select _status from t_message order by _id"),
            (std::vector<std::string>{"6", "6", "6", "1", "1"}));
  EXPECT_EQ(store()->GetFirstUnreadMessageId(0, "bob", 0), 0);

  // Nothing received: nothing to tell.
  ASSERT_TRUE(store()->ClearUnreadStatus(0, "erin", 0));
  EXPECT_EQ(sync.calls, 1);
  store()->setReadTimeSync(nullptr);
}

TEST_F(ConversationStoreTest, ReadMarksByTimeByTypeAndForAll) {
  Add(0, "bob", "bob", 100, 5);
  Add(0, "bob", "bob", 200, 4);
  Add(1, "g1", "bob", 100, 3);
  Add(1, "g1", "bob", 100, 5, 1, 1);
  Add(3, "ch", "bob", 100, 5);

  ASSERT_TRUE(store()->MarkConversationReadUntil(0, "bob", 0, 150));
  EXPECT_EQ(QueryColumn("select _status from t_message where _conv_target='bob' order by _id"),
            (std::vector<std::string>{"6", "4"}));
  ASSERT_TRUE(store()->ClearUnreadStatusByTypes({1}, {0}));
  EXPECT_EQ(QueryColumn("select _status from t_message where _conv_target='g1' order by _id"),
            (std::vector<std::string>{"6", "5"}));
  ASSERT_TRUE(store()->ClearAllUnreadStatus());
  EXPECT_EQ(QueryColumn("select count(*) from t_message where _status<>6"),
            std::vector<std::string>{"0"});
}

TEST_F(ConversationStoreTest, UnreadTotalsSkipSilentAndUndatedConversations) {
  Add(0, "bob", "bob", 100, 5);
  Add(0, "bob", "bob", 110, 3);
  Add(1, "g1", "bob", 100, 4);
  Add(1, "g2", "bob", 100, 5);
  ASSERT_TRUE(store()->SetConversationSilent(1, "g2", 0, 1));
  Add(3, "ch", "bob", 100, 5);
  ASSERT_TRUE(db()->executeSql("update t_conversation set _timestamp=0 where _conv_target='ch'"));

  TUnreadCount all = store()->GetUnreadCountByTypes({}, {});
  EXPECT_EQ(all.unread, 3);
  EXPECT_EQ(all.unreadMention, 1);
  EXPECT_EQ(all.unreadMentionAll, 1);
  TUnreadCount groups = store()->GetUnreadCountByTypes({1}, {0});
  EXPECT_EQ(groups.unread, 1);
  EXPECT_EQ(groups.unreadMentionAll, 1);
}

TEST_F(ConversationStoreTest, ClearingAndRemovingMessages) {
  Add(0, "bob", "bob", 100);
  Add(0, "bob", "alice", 200);
  Add(0, "bob", "bob", 300);
  ASSERT_TRUE(db()->executeSql("update t_message set _uid=_id+1000"));
  ASSERT_TRUE(db()->executeSql(
      "insert into t_message_state(_message_uid,_state_type,_operator_id,_update_dt) values(1003, "
      "80, 'x', 1)"));

  EXPECT_FALSE(store()->ClearMessages(0, "bob", 0, "", 200, 100));
  EXPECT_EQ(QueryColumn("select count(*) from t_message"), std::vector<std::string>{"3"});
  ASSERT_TRUE(store()->ClearMessages(0, "bob", 0, "bob", 150, 0));
  EXPECT_EQ(QueryColumn("select _timestamp from t_message order by _id"),
            (std::vector<std::string>{"100", "200"}));
  EXPECT_TRUE(Query("select * from t_message_state").empty());
  EXPECT_EQ(QueryColumn("select _timestamp from t_conversation"), std::vector<std::string>{"200"});

  Add(0, "carol", "carol", 100);
  ASSERT_TRUE(store()->RemoveConversation(0, "carol", 0, false));
  EXPECT_EQ(QueryColumn("select count(*) from t_message where _conv_target='carol'"),
            std::vector<std::string>{"1"});
  ASSERT_TRUE(store()->RemoveConversation(0, "bob", 0, true));
  EXPECT_EQ(QueryColumn("select _conv_target from t_message"), std::vector<std::string>{"carol"});
  EXPECT_TRUE(Query("select * from t_conversation").empty());
  EXPECT_TRUE(store()->RemoveConversation(0, "nobody", 0, true));
}

TEST_F(ConversationStoreTest, ClosedStoreGivesEmptyResults) {
  Add(0, "bob", "bob", 100);
  db()->closeDB();
  EXPECT_TRUE(store()->GetConversationList({}, {}).empty());
  EXPECT_EQ(store()->GetConversation(0, "bob", 0).target, "");
  EXPECT_FALSE(store()->UpdateConversationTimestamp(0, "bob", 0, 1));
  EXPECT_FALSE(store()->UpdateConversationDraft(0, "bob", 0, "x"));
  EXPECT_FALSE(store()->ClearUnreadStatus(0, "bob", 0));
  EXPECT_FALSE(store()->RemoveConversation(0, "bob", 0, true));
  EXPECT_EQ(store()->GetUnreadCount(0, "bob", 0).unread, 0);
  EXPECT_EQ(store()->GetFirstUnreadMessageId(0, "bob", 0), 0);
}

}  // namespace
}  // namespace core::stn
