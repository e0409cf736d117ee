#include <gtest/gtest.h>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"

namespace core::stn {
namespace {

using testing::StoreTest;
using Times = std::map<std::string, int64_t>;

class SyncHeadsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
  }
  MessageDB* store() { return MessageDB::Instance(); }
};

TEST_F(SyncHeadsTest, HeadsStartAtZeroAndOnlyGrow) {
  EXPECT_EQ(store()->GetMessageHead(), 0);
  EXPECT_EQ(store()->GetChatroomHead(), 0);
  EXPECT_EQ(store()->GetUserSettingHead(), 0);
  EXPECT_EQ(store()->GetReceiptHead(0), 0);

  EXPECT_TRUE(store()->UpdateMessageTimeline(50));
  EXPECT_TRUE(store()->UpdateMessageTimeline(40));
  EXPECT_EQ(store()->GetMessageHead(), 50);
  EXPECT_TRUE(store()->UpdateChatroomTimeline(7));
  EXPECT_TRUE(store()->UpdateChatroomTimeline(3));
  EXPECT_EQ(store()->GetChatroomHead(), 7);
  EXPECT_EQ(store()->GetMessageHead(), 50);

  EXPECT_TRUE(store()->UpdateReceiptHead(1, 90));
  EXPECT_TRUE(store()->UpdateReceiptHead(1, 80));
  EXPECT_EQ(store()->GetReceiptHead(1), 90);
  EXPECT_EQ(store()->GetReceiptHead(0), 0);
  EXPECT_FALSE(store()->UpdateReceiptHead(2, 1));
  EXPECT_FALSE(store()->UpdateReceiptHead(0, -1));

  db()->closeDB();
  EXPECT_EQ(store()->GetMessageHead(), -1);
  EXPECT_EQ(store()->GetChatroomHead(), -1);
  EXPECT_EQ(store()->GetUserSettingHead(), -1);
  EXPECT_EQ(store()->GetReceiptHead(1), 0);
  EXPECT_FALSE(store()->UpdateMessageTimeline(60));
}

TEST_F(SyncHeadsTest, ReceiptTimesNeverMoveBack) {
  ASSERT_TRUE(store()->UpdateMessageDeliveries({{"u1", 100}, {"u2", 30}}, 5));
  ASSERT_TRUE(store()->UpdateMessageDeliveries({{"u1", 50}, {"u2", 60}}, -1));
  EXPECT_EQ(store()->GetReceiptHead(0), 5);
  EXPECT_EQ(store()->GetMessageDelivery(0, "u1"), (Times{{"u1", 100}}));
  EXPECT_EQ(store()->GetMessageDelivery(0, "u2"), (Times{{"u2", 60}}));
  EXPECT_TRUE(store()->GetMessageDelivery(3, "u1").empty());

  // A group's deliveries are those of its members, removed ones left out.
  ASSERT_TRUE(
      db()->executeSql("insert into t_group_member(_gid,_mid,_type) values('g1','u1',0),"
                       "('g1','u2',4),('g1','u3',0)"));
  EXPECT_EQ(store()->GetMessageDelivery(1, "g1"), (Times{{"u1", 100}}));

  using Read = MessageDB::ReadEntry;
  ASSERT_TRUE(store()->UpdateMessageReads(
      {Read{1, "g1", 0, "u1", 400}, Read{1, "g1", 0, "u3", 300}, Read{1, "g1", 1, "u1", 10}}, 9));
  ASSERT_TRUE(store()->UpdateMessageReads({Read{1, "g1", 0, "u1", 200}}, 8));
  EXPECT_EQ(store()->GetConversationRead(1, "g1", 0), (Times{{"u1", 400}, {"u3", 300}}));
  EXPECT_EQ(store()->GetConversationRead(1, "g1", 1), (Times{{"u1", 10}}));
  EXPECT_EQ(store()->GetReceiptHead(1), 9);
}

TEST_F(SyncHeadsTest, ReceiptsJoinTheCallersTransaction) {
  ASSERT_TRUE(db()->BeginTransaction());
  ASSERT_TRUE(store()->UpdateMessageDeliveries({{"u1", 100}}, 4));
  EXPECT_TRUE(db()->IsInTransaction());
  db()->RollbackTransaction();
  EXPECT_TRUE(store()->GetMessageDelivery(0, "u1").empty());
  EXPECT_EQ(store()->GetReceiptHead(0), 0);
}

}  // namespace
}  // namespace core::stn
