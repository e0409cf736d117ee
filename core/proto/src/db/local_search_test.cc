/*
 * Fills the local store with a few rows and checks what its searches return for messages,
 * conversations, friends and groups. The fixture opens the database before each test; messages go
 * in through the store's own insert, the other records as raw SQL. Expected results rest on the
 * exact rows a test adds. Where order is not part of a check, results are sorted or picked by id.
 */
#include <gtest/gtest.h>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"

namespace core::stn {
namespace {

using testing::StoreTest;
using Texts = std::vector<std::string>;

class LocalSearchTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal failure here makes gtest skip the test body, so no test searches a database that
    // failed to open.
    ASSERT_TRUE(OpenCurrent());
  }
  MessageDB* store() { return MessageDB::Instance(); }

  int64_t Add(int32_t type, const std::string& target, const std::string& text, int64_t time) {
    TMessage m;
    m.conversationType = type;
    m.target = target;
    m.from = "bob";
    m.direction = 1;
    m.timestamp = time;
    m.content.type = 1;
    m.content.searchableContent = text;
    return store()->InsertMessage(m);
  }
  // The assertion ends only this helper: a failed statement fails the test, but the test body runs
  // on.
  void Sql(const std::string& sql) { ASSERT_TRUE(db()->executeSql(sql)) << sql; }
};

Texts SearchableOf(const std::vector<TMessage>& messages) {
  Texts out;
  for (const auto& m : messages) out.push_back(m.content.searchableContent);
  return out;
}

TEST_F(LocalSearchTest, KeywordsMatchThemselvesWhateverTheyHold) {
  Add(0, "bob", "xABCx", 10);
  Add(0, "bob", "a 50% discount", 20);
  Add(0, "bob", "a 500 discount", 30);
  Add(0, "bob", "snake_case", 40);
  Add(0, "bob", "snakeXcase", 50);
  Add(0, "bob", "it's \"quoted\"", 60);
  Add(0, "bob", "back\\slash", 70);
  Add(0, "bob", "", 80);
  Add(0, "carol", "abc elsewhere", 90);

  struct Case {
    const char* keyword;
    Texts expected;  // newest first
  };
  // The rows are chosen to expose wildcards: as a pattern, 50% would also match the 500 row, and
  // e_c the snakeXcase row. Quotes in a keyword must stay plain text, and an empty keyword finds
  // nothing, not even the row with empty text.
  const Case cases[] = {
      {"abc", {"xABCx"}},       {"50%", {"a 50% discount"}}, {"%", {"a 50% discount"}},
      {"_", {"snake_case"}},    {"e_c", {"snake_case"}},     {"'s \"q", {"it's \"quoted\""}},
      {"\\s", {"back\\slash"}}, {"') or 1=1 --", {}},        {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    EXPECT_EQ(SearchableOf(store()->SearchMessages(0, "bob", 0, c.keyword, 0)), c.expected);
  }
  // Two rows hold the word, at times 20 and 30; a limit of 1 keeps the newer.
  EXPECT_EQ(SearchableOf(store()->SearchMessages(0, "bob", 0, "discount", 1)),
            Texts{"a 500 discount"});
}

TEST_F(LocalSearchTest, ConversationsWithTheirMatchCounts) {
  Add(0, "bob", "hello one", 10);
  Add(0, "bob", "hello two", 20);
  Add(0, "bob", "hello three", 30);
  int64_t only = Add(1, "g1", "hello group", 40);
  Add(3, "ch", "bye", 50);

  std::vector<TConversationSearchResult> all = store()->SearchConversations({}, {}, "hello", 0);
  ASSERT_EQ(all.size(), 2u);
  const TConversationSearchResult* bob = all[0].targetId == "bob" ? &all[0] : &all[1];
  const TConversationSearchResult* g1 = all[0].targetId == "g1" ? &all[0] : &all[1];
  EXPECT_EQ(bob->matchedCount, 3);
  EXPECT_EQ(bob->conversationType, 0);
  // With three matches no single message is carried and the record keeps its defaults; g1's only
  // match comes back with its id and text.
  EXPECT_EQ(bob->matchedMessage.messageId, 0);
  EXPECT_EQ(bob->matchedMessage.content.searchableContent, "");
  EXPECT_EQ(g1->matchedCount, 1);
  EXPECT_EQ(g1->timestamp, 40);
  EXPECT_EQ(g1->matchedMessage.messageId, only);
  EXPECT_EQ(g1->matchedMessage.content.searchableContent, "hello group");

  std::vector<TConversationSearchResult> groups =
      store()->SearchConversations({1}, {0}, "hello", 0);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].targetId, "g1");
  EXPECT_TRUE(store()->SearchConversations({}, {5}, "hello", 0).empty());
}

TEST_F(LocalSearchTest, FriendsByDisplayNameOrAlias) {
  Sql("insert into t_user(_uid,_username,_nickname,_verified,_update_dt) values"
      "('u1','ann','Annie',1,5),('u2','ben','Benny',0,6),('u3','cat','Annabel',0,7),"
      "('u4','dan','Anna',0,8)");
  Sql("insert into t_friend(_friend_uid,_state,_alias) values('u1',0,''),('u2',0,'Anne'),"
      "('u3',2,''),('u4',1,'')");
  std::vector<TUserInfo> found = MessageDB::SearchFriends("ann", 0);
  Texts ids;
  for (const auto& u : found) ids.push_back(u.userId);
  std::sort(ids.begin(), ids.end());
  // u3 is black-listed and u4 no friend; u2 is found by its alias.
  EXPECT_EQ(ids, (Texts{"u1", "u2"}));
  for (const auto& u : found) {
    if (u.userId == "u1") {
      EXPECT_EQ(u.username, "ann");
      EXPECT_EQ(u.nickname, "Annie");
      EXPECT_EQ(u.verified, 1);
      EXPECT_EQ(u.updatedAt, 5);
      EXPECT_EQ(u.friendAlias, "");
    }
  }
  // Two friends match, so the limit has to cut one; which one stays is left open.
  EXPECT_EQ(MessageDB::SearchFriends("ann", 1).size(), 1u);
}

TEST_F(LocalSearchTest, GroupsByNameAndByMembersAreListedOnce) {
  Sql("insert into t_group(_uid,_name,_member_count,_max_member_count) values"
      "('g1','Team ann',3,200),('g2','Climbers',2,0),('g3','Readers',2,0),('g4','Quiet',1,0)");
  Sql("insert into t_user(_uid,_username,_nickname) values('u1','annie','A'),('u2','hannah','H'),"
      "('u3','bob','B')");
  Sql("insert into t_group_member(_gid,_mid,_type) values('g1','u1',0),('g2','u1',0),"
      "('g2','u2',1),('g3','u2',0),('g3','u3',0),('g4','u1',4)");

  std::vector<TGroupSearchResult> found = store()->SearchGroups("ann", 0);
  // The map points into found, which must not change while by_id is in use.
  std::map<std::string, const TGroupSearchResult*> by_id;
  for (const auto& g : found) by_id[g.groupInfo.groupId] = &g;
  ASSERT_EQ(found.size(), 3u);  // g4's only match is a removed member
  // Equal sizes show that no group id repeats; g2, matched through two members, could otherwise be
  // listed twice.
  ASSERT_EQ(by_id.size(), 3u);

  EXPECT_EQ(by_id["g1"]->matchType, 2);
  EXPECT_EQ(by_id["g1"]->matchedMemberNames, Texts{"annie"});
  EXPECT_EQ(by_id["g1"]->groupInfo.maxMemberCount, 200);
  EXPECT_EQ(by_id["g1"]->groupInfo.memberCount, 3);
  EXPECT_EQ(by_id["g2"]->matchType, 2);
  Texts g2_names = by_id["g2"]->matchedMemberNames;
  std::sort(g2_names.begin(), g2_names.end());
  EXPECT_EQ(g2_names, (Texts{"annie", "hannah"}));
  EXPECT_EQ(by_id["g3"]->matchType, 1);
  EXPECT_EQ(by_id["g3"]->matchedMemberNames, Texts{"hannah"});
  EXPECT_EQ(by_id["g3"]->groupInfo.name, "Readers");
  EXPECT_EQ(found[0].groupInfo.groupId, "g1");  // name matches come first

  // Once the database is closed, a search must come back empty.
  db()->closeDB();
  EXPECT_TRUE(store()->SearchGroups("ann", 0).empty());
  EXPECT_TRUE(store()->SearchMessages(0, "bob", 0, "x", 0).empty());
}

}  // namespace
}  // namespace core::stn
