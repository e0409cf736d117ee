/*
 * These tests store messages through InsertMessage on a freshly opened store and compare the ids
 * that the three paging reads return. The fixture opens the database and registers the message
 * types before a test adds rows, and the rows' ids follow the order of insertion. The cases cover
 * the cursor in both directions, the filters by content type, user, sender and status, the hidden
 * group notices, and reads after the database is closed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"

namespace core::stn {
namespace {

using testing::StoreTest;
using MessageIds = std::vector<int64_t>;

MessageIds IdsOf(const std::vector<TMessage>& messages) {
  MessageIds ids;
  for (const auto& m : messages) ids.push_back(m.messageId);
  return ids;
}

class MessagePagingTest : public StoreTest {
 protected:
  // The base set-up has to run before the database is opened, and ASSERT_TRUE ends the set-up at
  // once if opening fails. The flags must be registered before the first Add, since InsertMessage
  // stores a type only when its flags say so.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    // Received texts and images keep their unread statuses.
    store()->RegisterMessageFlag(1, 3);
    store()->RegisterMessageFlag(3, 3);
  }
  MessageDB* store() { return MessageDB::Instance(); }

  // Returns the new row's id. The direction follows from the sender: alice is the account, so her
  // messages count as sent (0) and the others as received (1).
  int64_t Add(int32_t type, const std::string& target, const std::string& from, int64_t time,
              int32_t contentType = 1, std::vector<std::string> to = {}, int32_t status = 6) {
    TMessage m;
    m.conversationType = type;
    m.target = target;
    m.from = from;
    m.direction = from == "alice" ? 0 : 1;
    m.status = status;
    m.timestamp = time;
    m.content.type = contentType;
    m.to = std::move(to);
    return store()->InsertMessage(m);
  }
};

TEST_F(MessagePagingTest, CursorPagesBeforeAndAfterAMessage) {
  // These rows get ids 1 to 5, which the expected lists below use directly. Ids 2 and 3 share time
  // 20 so that the id has to break the tie.
  for (int64_t time : {10, 20, 20, 30, 40}) Add(0, "bob", "bob", time);
  Add(0, "carol", "carol", 25);  // another conversation: never in bob's pages

  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t from;
    bool old;
    int32_t count;
    MessageIds expected;
  };
  // Id 99 matches no message, so paging starts from an end: back with a count of 3 gives the
  // newest three, still in ascending order. Counts of 0 and -1 set no limit.
  const Case cases[] = {
      {3, true, 10, {1, 2}},
      {3, false, 10, {4, 5}},
      {2, true, 10, {1}},
      {2, false, 10, {3, 4, 5}},
      {99, true, 3, {3, 4, 5}},
      {99, false, 10, {1, 2, 3, 4, 5}},
      {0, true, 2, {4, 5}},
      {0, false, 2, {1, 2}},
      {kMax32, true, 0, {1, 2, 3, 4, 5}},
      {kMax64, false, -1, {1, 2, 3, 4, 5}},
      {5, false, 10, {}},
      {1, true, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.old ? " old " : " new ") + std::to_string(c.count));
    EXPECT_EQ(IdsOf(store()->GetMessages(0, "bob", 0, {}, c.old, c.count, c.from, "", true)),
              c.expected);
  }
}

TEST_F(MessagePagingTest, ConversationPagesFilterByTypeUserAndHiddenNotices) {
  int64_t a = Add(1, "g1", "alice", 10, 1, {});
  Add(1, "g1", "alice", 20, 1, {"carol"});
  int64_t c = Add(1, "g1", "alice", 30, 3, {"bob"});
  int64_t d = Add(1, "g1", "bob", 40, 3, {"carol"});
  Add(1, "g1", "carol", 50);
  int64_t own_quit = Add(1, "g1", "alice", 60, 107);
  int64_t other_quit = Add(1, "g1", "carol", 70, 107);
  int64_t dismissed = Add(1, "g1", "bob", 80, 108);

  // With bob: what alice sent to all or to bob alone, and what bob sent.
  EXPECT_EQ(IdsOf(store()->GetMessages(1, "g1", 0, {}, false, 0, 0, "bob", true)),
            (MessageIds{a, c, d, own_quit, dismissed}));
  EXPECT_EQ(IdsOf(store()->GetMessages(1, "g1", 0, {3}, false, 0, 0, "", true)),
            (MessageIds{c, d}));
  // The same types are read twice, with hidden notices and without. Left out are alice's own quit
  // and the dismissal; carol's quit stays visible.
  EXPECT_EQ(IdsOf(store()->GetMessages(1, "g1", 0, {107, 108}, false, 0, 0, "", true)),
            (MessageIds{own_quit, other_quit, dismissed}));
  EXPECT_EQ(IdsOf(store()->GetMessages(1, "g1", 0, {107, 108}, false, 0, 0, "", false)),
            (MessageIds{other_quit}));
  // The newest visible message, as the single conversation reads it.
  EXPECT_EQ(IdsOf(store()->GetMessages(1, "g1", 0, {}, true, 1, 2147483647, "", false)),
            (MessageIds{other_quit}));
}

TEST_F(MessagePagingTest, PagesAcrossConversationsByTypeAndByStatus) {
  // Three rows have status 5 and one has 6, so the status filter has something to leave out.
  int64_t a = Add(0, "bob", "bob", 10, 1, {}, 5);
  int64_t b = Add(1, "g1", "bob", 20, 3, {}, 6);
  int64_t c = Add(1, "g1", "carol", 30, 3, {}, 5);
  int64_t d = Add(3, "ch", "carol", 40, 1, {}, 5);

  EXPECT_EQ(IdsOf(store()->GetMessagesByTypes({}, {}, {}, false, 0, 0, "")),
            (MessageIds{a, b, c, d}));
  EXPECT_EQ(IdsOf(store()->GetMessagesByTypes({1}, {0}, {3}, true, 0, 0, "")), (MessageIds{b, c}));
  // The anchor c is left out of its own page, and a is dropped by its content type.
  EXPECT_EQ(IdsOf(store()->GetMessagesByTypes({}, {}, {3}, true, 10, c, "")), (MessageIds{b}));
  EXPECT_EQ(IdsOf(store()->GetMessagesByTypes({}, {}, {}, false, 0, a, "carol")),
            (MessageIds{c, d}));
  EXPECT_EQ(IdsOf(store()->GetMessagesByTypes({}, {1}, {}, false, 0, 0, "")), (MessageIds{}));

  EXPECT_EQ(IdsOf(store()->GetMessagesByStatus({}, {}, -1, true, 0, 0, "")),
            (MessageIds{a, b, c, d}));
  // Three rows match status 5; the limit keeps the newest two.
  EXPECT_EQ(IdsOf(store()->GetMessagesByStatus({}, {}, 5, true, 2, 0, "")), (MessageIds{c, d}));
  EXPECT_EQ(IdsOf(store()->GetMessagesByStatus({0, 1}, {}, 5, false, 0, a, "carol")),
            (MessageIds{c}));

  // With the database closed the reads return empty pages.
  db()->closeDB();
  EXPECT_TRUE(store()->GetMessages(0, "bob", 0, {}, true, 0, 0, "", true).empty());
  EXPECT_TRUE(store()->GetMessagesByStatus({}, {}, -1, true, 0, 0, "").empty());
}

}  // namespace
}  // namespace core::stn
