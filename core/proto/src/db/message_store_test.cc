/*
 * Checks the message store through MessageDB, from inserting a message to replacing, recalling,
 * expiring and deleting it. Tests build messages with one shared helper, pass them to the store,
 * and read the outcome back through store getters, raw SQL or both. The account under test is
 * alice, so the sender decides whether a message counts as sent or received. Several tests depend
 * on order: a recall or delete notice may be saved before its message exists, and it takes effect
 * only once the message is inserted and the pending notice is applied. Others close the database
 * on purpose to see what survives and what a closed store returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"

namespace core::stn {
namespace {

using testing::Query;
using testing::QueryColumn;
using testing::Rows;
using testing::StoreTest;

// Sender "alice" yields a sent message (direction 0, status 1), and another sender yields a
// received one (direction 1, status 5). The default uid 0 stands for a message that has no uid
// yet. The searchable text follows the timestamp, so 100 gives "text at 100". messageId is left
// alone because InsertMessage fills it in.
TMessage Text(int32_t convType, const std::string& target, const std::string& from,
              int64_t timestamp, int64_t uid = 0, int32_t contentType = 1) {
  TMessage m;
  m.conversationType = convType;
  m.target = target;
  m.from = from;
  m.direction = from == "alice" ? 0 : 1;
  m.status = from == "alice" ? 1 : 5;
  m.messageUid = uid;
  m.timestamp = timestamp;
  m.content.type = contentType;
  m.content.searchableContent = "text at " + std::to_string(timestamp);
  return m;
}

// Uses EXPECT rather than ASSERT so one run reports all differing fields. messageId is compared
// too, so the expected message must already have been through InsertMessage. A field added to
// TMessage has to be added here as well, or its loss on reopening goes unnoticed.
void ExpectSameMessage(const TMessage& a, const TMessage& b) {
  EXPECT_EQ(a.messageId, b.messageId);
  EXPECT_EQ(a.conversationType, b.conversationType);
  EXPECT_EQ(a.target, b.target);
  EXPECT_EQ(a.line, b.line);
  EXPECT_EQ(a.from, b.from);
  EXPECT_EQ(a.to, b.to);
  EXPECT_EQ(a.direction, b.direction);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.messageUid, b.messageUid);
  EXPECT_EQ(a.timestamp, b.timestamp);
  const TMessageContent& x = a.content;
  const TMessageContent& y = b.content;
  EXPECT_EQ(x.type, y.type);
  EXPECT_EQ(x.searchableContent, y.searchableContent);
  EXPECT_EQ(x.pushContent, y.pushContent);
  EXPECT_EQ(x.pushData, y.pushData);
  EXPECT_EQ(x.content, y.content);
  EXPECT_EQ(x.binaryContent, y.binaryContent);
  EXPECT_EQ(x.localContent, y.localContent);
  EXPECT_EQ(x.mediaType, y.mediaType);
  EXPECT_EQ(x.remoteMediaUrl, y.remoteMediaUrl);
  EXPECT_EQ(x.localMediaPath, y.localMediaPath);
  EXPECT_EQ(x.expireDuration, y.expireDuration);
  EXPECT_EQ(x.mentionedType, y.mentionedType);
  EXPECT_EQ(x.mentionedTargets, y.mentionedTargets);
  EXPECT_EQ(x.extra, y.extra);
}

class MessageStoreTest : public StoreTest {
 protected:
  // The base fixture must be set up before the database is opened. A failed ASSERT here is fatal,
  // so gtest skips the test body instead of running it against a closed store.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    // Received texts and images keep their unread statuses.
    store()->RegisterMessageFlag(1, 3);
    // Flag 3 matters to the unread checks: under flag 1, which unregistered types report, a
    // received status of 5 or 3 is stored as 6 and does not count as unread.
    store()->RegisterMessageFlag(3, 3);
  }
  MessageDB* store() { return MessageDB::Instance(); }
  // Takes the message by value so a temporary can be passed. The id that InsertMessage writes into
  // its argument is lost with the copy, so tests that read messageId afterwards call the store
  // directly.
  int64_t Insert(TMessage m) { return store()->InsertMessage(m); }
};

TEST_F(MessageStoreTest, FlagsDecideWhetherAndHowAMessageIsStored) {
  store()->RegisterMessageFlag(9101, 4);  // transparent, like a typing notice
  store()->RegisterMessageFlag(9102, 3);  // stored and counted
  store()->RegisterMessageFlag(9103, 1);  // stored only
  // 9100 is deliberately left unregistered, to show that an unknown type falls back to flag 1.
  EXPECT_EQ(store()->GetMessageFlag(9100), 1);
  EXPECT_EQ(store()->GetMessageFlag(9101), 4);

  struct Case {
    int32_t type;
    const char* from;
    int32_t status;
    int64_t result;  // -2: a new local id
    // Null where no row is expected; the loop moves on before it would be read.
    const char* stored_status;
  };
  // Flag 1 rewrites only some received statuses: for bob, 5 and 3 become 6 while 7 stays 7. The
  // same flag leaves alice's own 5 untouched, and flag 3 keeps 5 and 4 as they came.
  const Case cases[] = {
      {9101, "bob", 5, 0, nullptr}, {9100, "bob", 5, -2, "6"},   {9100, "bob", 3, -2, "6"},
      {9102, "bob", 5, -2, "5"},    {9102, "bob", 4, -2, "4"},   {9103, "bob", 7, -2, "7"},
      {9103, "alice", 5, -2, "5"},  {9103, "alice", 0, -2, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.from + " " + std::to_string(c.status));
    TMessage m = Text(0, "bob", c.from, 100);
    m.content.type = c.type;
    m.status = c.status;
    // Gives the id a known start, so the check that a message not stored leaves it at 0 means
    // something.
    m.messageId = 0;
    int64_t id = store()->InsertMessage(m);
    if (c.result == 0) {
      EXPECT_EQ(id, 0);
      EXPECT_EQ(m.messageId, 0);
      continue;
    }
    ASSERT_GT(id, 0);
    EXPECT_EQ(m.messageId, id);
    EXPECT_EQ(QueryColumn("select _status from t_message where _id=" + std::to_string(id)),
              std::vector<std::string>{c.stored_status});
  }
  EXPECT_EQ(QueryColumn("select count(*) from t_message where _cont_type=9101"),
            std::vector<std::string>{"0"});
}

TEST_F(MessageStoreTest, ChatroomMessagesGetDescendingNegativeIdsAndAreNotStored) {
  // Conversation type 2 is the chatroom. Only an upper bound and the step of one are checked, so
  // the test holds wherever the counter stands. Staying at or below -100 also keeps these ids
  // apart from -1, which the store returns on failure.
  int64_t first = Insert(Text(2, "room", "bob", 100));
  int64_t second = Insert(Text(2, "room", "bob", 101));
  EXPECT_LE(first, -100);
  EXPECT_EQ(second, first - 1);
  EXPECT_EQ(QueryColumn("select count(*) from t_message"), std::vector<std::string>{"0"});
}

TEST_F(MessageStoreTest, AStoredMessageSurvivesReopeningWithEveryField) {
  TMessage m = Text(1, "g1", "bob", 1700000000123, 9000000000001);
  m.line = 2;
  // Status 3 survives because content type 3, set below, is registered with flag 3.
  m.status = 3;
  m.to = {"alice", "carol"};
  TMessageContent& c = m.content;
  c.type = 3;
  c.searchableContent = "caption";
  c.pushContent = "push";
  c.pushData = "{\"k\":1}";
  c.content = "content";
  // The explicit length is needed because the data starts with a zero byte, and building from the
  // bare literal would give an empty string. Three raw bytes plus the six characters of " bytes"
  // make 9.
  c.binaryContent = std::string("\x00\xff\x01 bytes", 9);
  c.localContent = "local";
  c.mediaType = 1;
  c.remoteMediaUrl = "https://media.example.test/a.jpg";
  c.localMediaPath = "/tmp/a.jpg";
  c.expireDuration = 3600;
  c.mentionedType = 1;
  c.mentionedTargets = {"alice", "dave"};
  c.extra = "extra";
  int64_t id = store()->InsertMessage(m);
  ASSERT_GT(id, 0);

  db()->closeDB();
  // A lookup on the closed store must miss, which shows that the matches after reopening come from
  // what was stored.
  EXPECT_EQ(store()->GetMessageById(id).messageId, -1);
  ASSERT_TRUE(OpenCurrent());
  ExpectSameMessage(store()->GetMessageById(id), m);
  ExpectSameMessage(store()->GetMessageByUid(9000000000001), m);

  TMessage missing = store()->GetMessageById(id + 100);
  EXPECT_EQ(missing.messageId, -1);
  EXPECT_EQ(missing.target, "");
  EXPECT_EQ(store()->GetMessageByUid(0).messageId, -1);

  // A list entry holding the separator comes back as two entries.
  TMessage joined = Text(0, "bob", "alice", 5);
  joined.to = {"a,b"};
  int64_t joined_id = store()->InsertMessage(joined);
  EXPECT_EQ(store()->GetMessageById(joined_id).to, (std::vector<std::string>{"a", "b"}));
}

// A repeated uid never adds a row. The later delivery replaces the content when its time is equal
// or newer, or when either time is 0. A stored recall (80) or deletion (81) is never overwritten,
// even by a newer copy.
TEST_F(MessageStoreTest, SecondDeliveryOfAStoredUid) {
  struct Case {
    const char* name;
    int32_t stored_type;
    int64_t stored_time;
    int64_t new_time;
    bool replaced;
  };
  const Case cases[] = {
      {"newer", 1, 1000, 2000, true},     {"same time", 1, 1000, 1000, true},
      {"undated new", 1, 1000, 0, true},  {"undated stored", 1, 0, 500, true},
      {"older", 1, 1000, 999, false},     {"recalled", 80, 1000, 2000, false},
      {"deleted", 81, 1000, 2000, false},
  };
  int64_t uid = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh uid for each case keeps the cases from colliding with one another.
    ++uid;
    TMessage stored = Text(0, "bob", "bob", c.stored_time, uid, c.stored_type);
    stored.content.content = "old";
    stored.content.localContent = "local note";
    stored.content.localMediaPath = "/media/old";
    int64_t id = store()->InsertMessage(stored);
    ASSERT_GT(id, 0);

    TMessage again = Text(0, "bob", "bob", c.new_time, uid, 1);
    again.content.content = "new";
    again.content.localContent = "other local";
    again.content.localMediaPath = "/media/new";
    // The second insert returns the id of the existing row and writes it into the message, just as
    // a first insert does.
    EXPECT_EQ(store()->InsertMessage(again), id);
    EXPECT_EQ(again.messageId, id);

    TMessage now = store()->GetMessageById(id);
    EXPECT_EQ(now.content.content, c.replaced ? "new" : "old");
    EXPECT_EQ(now.content.type, c.replaced ? 1 : c.stored_type);
    // Both local fields keep their stored values in every case, even when the rest of the content
    // is replaced.
    EXPECT_EQ(now.content.localContent, "local note");
    EXPECT_EQ(now.content.localMediaPath, "/media/old");
  }
  // Seven cases with two inserts each must leave 7 rows, not 14.
  EXPECT_EQ(QueryColumn("select count(*) from t_message"),
            std::vector<std::string>{std::to_string(std::size(cases))});
}

TEST_F(MessageStoreTest, ContentReplacementByIdAndForNotices) {
  TMessage m = Text(0, "bob", "bob", 100, 77);
  m.content.localContent = "local";
  m.content.localMediaPath = "/p";
  m.content.searchableContent = "searchable";
  m.content.extra = "x";
  int64_t id = store()->InsertMessage(m);

  // Fields left unset here matter: replacing by id overwrites the whole content, so the old "/p"
  // path and searchable text end up empty. This differs from a second delivery, which keeps the
  // local fields.
  TMessageContent edited;
  edited.type = 2;
  edited.content = "edited";
  edited.localContent = "new local";
  ASSERT_TRUE(store()->UpdateMessageContent(id, edited));
  TMessage now = store()->GetMessageById(id);
  EXPECT_EQ(now.content.content, "edited");
  EXPECT_EQ(now.content.localContent, "new local");
  EXPECT_EQ(now.content.localMediaPath, "");
  EXPECT_EQ(now.content.searchableContent, "");

  // A notice writes its type, text and bytes and clears what the message said.
  ASSERT_TRUE(store()->UpdateMessageContent(id, edited));
  TMessageContent recall;
  recall.type = 80;
  recall.content = "bob";
  recall.binaryContent = "77";
  // Set so the check below would catch a store that copied a notice's searchable text into the
  // row.
  recall.searchableContent = "ignored";
  ASSERT_TRUE(store()->UpdateMessageContentByUid(77, recall));
  now = store()->GetMessageById(id);
  EXPECT_EQ(now.content.type, 80);
  EXPECT_EQ(now.content.content, "bob");
  EXPECT_EQ(now.content.binaryContent, "77");
  EXPECT_EQ(now.content.localContent, "");
  EXPECT_EQ(now.content.searchableContent, "");

  // An update that matches no row reports false: an unknown id, uid 0, and a uid that was never
  // stored.
  EXPECT_FALSE(store()->UpdateMessageContent(id + 1, edited));
  EXPECT_FALSE(store()->UpdateMessageContentByUid(0, edited));
  EXPECT_FALSE(store()->UpdateMessageContentByUid(78, edited));
}

// However the notice reaches the row (by id, by uid, or waiting for the
// message), a recalled or deleted message keeps none of its words for search
// or push and no longer counts as unread.
TEST_F(MessageStoreTest, RecalledOrDeletedMessageLeavesNoWordsAndNoUnreadMark) {
  // Selects the call that brings the notice to the row: UpdateMessageContent,
  // UpdateMessageContentByUid, or SaveMessageState followed by ApplyPendingMessageState.
  enum Path { kById, kByUid, kPending };
  struct Case {
    int32_t type;
    Path path;
    int32_t status;
  };
  // Pairs both notice types with all three paths and spreads the received statuses 3, 4 and 5 over
  // them.
  const Case cases[] = {
      {80, kById, 5},  {81, kById, 3},    {80, kByUid, 4},
      {81, kByUid, 5}, {80, kPending, 3}, {81, kPending, 5},
  };
  int64_t uid = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " path " << c.path);
    ++uid;
    // Each case gets its own conversation, so its unread count cannot include a row from an
    // earlier case.
    std::string target = "friend" + std::to_string(uid);
    TMessage m = Text(0, target, target, 100, uid);
    m.status = c.status;
    m.content.searchableContent = "secret plan";
    m.content.pushContent = "secret plan";
    m.content.localContent = "secret plan draft";
    m.content.mentionedType = 1;
    m.content.mentionedTargets = {"alice"};
    m.content.expireDuration = 60;
    m.content.extra = "kept";
    TMessageContent notice;
    // A notice carries the operator in content and the uid as decimal text in binaryContent, the
    // same form ApplyPendingMessageState produces.
    notice.type = c.type;
    notice.content = target;
    notice.binaryContent = std::to_string(uid);
    if (c.path == kPending) {
      // The notice must be saved before the message is inserted to exercise the waiting path.
      ASSERT_TRUE(store()->SaveMessageState(uid, c.type, target, 2000));
      int64_t id = Insert(m);
      std::string op;
      bool applied = false;
      ASSERT_TRUE(store()->ApplyPendingMessageState(uid, id, notice, op, applied));
      ASSERT_TRUE(applied);
    } else {
      int64_t id = Insert(m);
      ASSERT_GT(id, 0);
      // Confirms the message counts as unread first; otherwise the zero expected after the notice
      // would prove nothing.
      ASSERT_EQ(1, store()->GetUnreadCount(0, target, 0).unread);
      ASSERT_TRUE(c.path == kById ? store()->UpdateMessageContent(id, notice)
                                  : store()->UpdateMessageContentByUid(uid, notice));
    }
    EXPECT_TRUE(store()->SearchMessages(0, target, 0, "secret", 0).empty());
    EXPECT_TRUE(store()->SearchConversations({}, {}, "secret plan", 0).empty());
    TUnreadCount unread = store()->GetUnreadCount(0, target, 0);
    EXPECT_EQ(0, unread.unread);
    EXPECT_EQ(0, unread.unreadMention);
    EXPECT_EQ(0, unread.unreadMentionAll);
    TMessage now = store()->GetMessageByUid(uid);
    EXPECT_EQ(c.type, now.content.type);
    // Whichever of 3, 4 or 5 the message arrived with, the notice moves it to 6, which is not
    // counted as unread.
    EXPECT_EQ(6, now.status);
    EXPECT_EQ("", now.content.pushContent);
    EXPECT_EQ("", now.content.localContent);
    EXPECT_EQ(0, now.content.mentionedType);
    EXPECT_TRUE(now.content.mentionedTargets.empty());
    // Clearing is selective: the expiry and the extra data stay on the row, while the words and
    // mentions go.
    EXPECT_EQ(60, now.content.expireDuration);
    EXPECT_EQ("kept", now.content.extra);
  }
  // A sent message keeps its own status when it is recalled.
  TMessage mine = Text(0, "bob", "alice", 100, 900);
  // Alice's message is stored with status 1, and the recall must not turn it into 6 as it does for
  // received ones.
  ASSERT_GT(Insert(mine), 0);
  TMessageContent recall;
  recall.type = 80;
  recall.content = "alice";
  recall.binaryContent = "900";
  ASSERT_TRUE(store()->UpdateMessageContentByUid(900, recall));
  EXPECT_EQ(1, store()->GetMessageByUid(900).status);
}

TEST_F(MessageStoreTest, NoticeThatCameFirstWaitsForItsMessage) {
  EXPECT_TRUE(store()->SaveMessageState(42, 80, "carol", 2000));
  // An older copy of the same notice is dropped; another notice for the same
  // uid waits beside it.
  EXPECT_TRUE(store()->SaveMessageState(42, 80, "carol", 1500));
  EXPECT_TRUE(store()->SaveMessageState(42, 81, "dave", 1500));
  EXPECT_EQ(Query("select _state_type, _operator_id, _update_dt from t_message_state order by "
                  "_update_dt desc"),
            (Rows{{"80", "carol", "2000"}, {"81", "dave", "1500"}}));
  // Refused input: a type that is not a notice, uid 0, and a negative time.
  EXPECT_FALSE(store()->SaveMessageState(43, 1, "x", 1));
  EXPECT_FALSE(store()->SaveMessageState(0, 80, "x", 1));
  EXPECT_FALSE(store()->SaveMessageState(43, 80, "x", -1));

  int64_t id = Insert(Text(0, "bob", "bob", 100, 42));
  TMessageContent content;
  content.content = "will be replaced";
  // Starts with leftover text so the test notices if the call fails to overwrite it.
  std::string op = "stale";
  bool applied = false;
  // Two notices wait for uid 42, and carol's from 2000 wins over dave's from 1500. The passed
  // content is overwritten with the notice, and both waiting rows are removed, so dave's is never
  // applied later.
  ASSERT_TRUE(store()->ApplyPendingMessageState(42, id, content, op, applied));
  EXPECT_TRUE(applied);
  EXPECT_EQ(op, "carol");
  EXPECT_EQ(content.type, 80);
  EXPECT_EQ(content.content, "carol");
  EXPECT_EQ(content.binaryContent, "42");
  EXPECT_EQ(store()->GetMessageById(id).content.type, 80);
  EXPECT_TRUE(Query("select * from t_message_state").empty());

  // Nothing waiting: success, nothing applied.
  ASSERT_TRUE(store()->ApplyPendingMessageState(42, id, content, op, applied));
  EXPECT_FALSE(applied);
  EXPECT_EQ(op, "");
  ASSERT_TRUE(store()->ApplyPendingMessageState(0, id, content, op, applied));
  EXPECT_FALSE(applied);
}

TEST_F(MessageStoreTest, RefusedPendingNoticeIsDroppedAndTheMessageKept) {
  ASSERT_TRUE(store()->SaveMessageState(42, 80, "carol", 2000));
  int64_t id = Insert(Text(0, "bob", "bob", 100, 42));
  TMessageContent content;
  std::string op;
  // Starts true so the call has to reset it.
  bool applied = true;
  std::vector<std::pair<int32_t, std::string>> asked;
  // The callback sees the type and operator of the waiting notice, and returning false refuses it.
  // A refused notice is still consumed: its row is gone afterwards and the message keeps type 1.
  auto refuse = [&asked](int32_t type, const std::string& who) {
    asked.emplace_back(type, who);
    return false;
  };
  ASSERT_TRUE(store()->ApplyPendingMessageState(42, id, content, op, applied, refuse));
  EXPECT_FALSE(applied);
  EXPECT_EQ(op, "");
  EXPECT_EQ(asked, (std::vector<std::pair<int32_t, std::string>>{{80, "carol"}}));
  EXPECT_EQ(store()->GetMessageById(id).content.type, 1);
  EXPECT_TRUE(Query("select * from t_message_state").empty());
}

TEST_F(MessageStoreTest, PendingNoticeJoinsTheCallersTransaction) {
  ASSERT_TRUE(store()->SaveMessageState(42, 81, "carol", 2000));
  // The notice is saved before this transaction and the message inserted within it. Applying the
  // notice must neither commit nor end the caller's transaction, so the rollback undoes the insert
  // and the removal of the notice together, leaving the notice waiting for the next attempt.
  ASSERT_TRUE(db()->BeginTransaction());
  int64_t id = Insert(Text(0, "bob", "bob", 100, 42));
  TMessageContent content;
  std::string op;
  bool applied = false;
  ASSERT_TRUE(store()->ApplyPendingMessageState(42, id, content, op, applied));
  EXPECT_TRUE(applied);
  EXPECT_TRUE(db()->IsInTransaction());
  db()->RollbackTransaction();
  EXPECT_EQ(store()->GetMessageById(id).messageId, -1);
  EXPECT_EQ(QueryColumn("select _state_type from t_message_state"), std::vector<std::string>{"81"});
}

TEST_F(MessageStoreTest, ExpiredMessagesArePurgedAtTheirBoundary) {
  // Timestamps are in milliseconds and expireDuration in seconds. This message falls due at 1000 +
  // 999 * 1000 = 1000000, exactly the time passed to the first purge, so the boundary is
  // inclusive. The next one is due at 1001000 and survives that purge. The third sets no duration
  // and never expires.
  TMessage expired = Text(0, "bob", "bob", 1000, 11);
  expired.content.expireDuration = 999;
  TMessage kept = Text(0, "bob", "bob", 1000, 12);
  kept.content.expireDuration = 1000;
  TMessage forever = Text(0, "bob", "bob", 900, 13);
  int64_t expired_id = store()->InsertMessage(expired);
  int64_t kept_id = store()->InsertMessage(kept);
  int64_t forever_id = store()->InsertMessage(forever);
  ASSERT_TRUE(store()->UpdateConversationTimestamp(0, "bob", 0, 1000));
  ASSERT_TRUE(store()->UpdateConversationTimestamp(0, "carol", 0, 5000));
  // A notice waiting for uid 11 has to disappear along with the purged message.
  ASSERT_TRUE(db()->executeSql(
      "insert into t_message_state(_message_uid,_state_type,_operator_id,_update_dt) values(11, "
      "80, 'x', 1)"));

  // A current time of 0 is refused rather than treated as a purge that finds nothing.
  EXPECT_FALSE(store()->DeleteExpiredMessages(0));
  ASSERT_TRUE(store()->DeleteExpiredMessages(1000000));
  EXPECT_EQ(store()->GetMessageById(expired_id).messageId, -1);
  EXPECT_EQ(store()->GetMessageById(kept_id).messageId, kept_id);
  EXPECT_EQ(store()->GetMessageById(forever_id).messageId, forever_id);
  EXPECT_TRUE(Query("select * from t_message_state").empty());
  // Times are recomputed from what is left: carol has no messages.
  EXPECT_EQ(Query("select _conv_target, _timestamp from t_conversation order by _conv_target"),
            (Rows{{"bob", "1000"}, {"carol", "0"}}));

  // Exactly the due time of the second message. Only the one from 900 is left, so bob's
  // conversation falls back to that time.
  ASSERT_TRUE(store()->DeleteExpiredMessages(1001000));
  EXPECT_EQ(store()->GetMessageById(kept_id).messageId, -1);
  EXPECT_EQ(QueryColumn("select _timestamp from t_conversation where _conv_target='bob'"),
            std::vector<std::string>{"900"});
}

TEST_F(MessageStoreTest, DeletingTheLastMessageResetsTheConversationTimeUnlessDrafted) {
  int64_t a = Insert(Text(0, "bob", "bob", 100, 31));
  int64_t b = Insert(Text(0, "carol", "carol", 200));
  ASSERT_TRUE(store()->UpdateConversationTimestamp(0, "bob", 0, 100));
  ASSERT_TRUE(store()->UpdateConversationDraft(0, "carol", 0, "unsent"));
  // Saving the draft gives the conversation a time the test does not choose, so it is read back
  // here for comparison after the delete.
  int64_t carol_time = std::stoll(
      QueryColumn("select _timestamp from t_conversation where _conv_target='carol'")[0]);
  ASSERT_TRUE(db()->executeSql(
      "insert into t_message_state(_message_uid,_state_type,_operator_id,_update_dt) values(31, "
      "81, 'x', 1)"));

  // Bob's conversation loses its last message and drops to 0, while carol's keeps its time because
  // of the draft. The notice waiting for uid 31 goes with bob's message.
  EXPECT_TRUE(store()->DeleteMessage(a));
  EXPECT_TRUE(store()->DeleteMessage(b));
  // Deleting a row that is already gone, or id 0, reports false.
  EXPECT_FALSE(store()->DeleteMessage(a));
  EXPECT_FALSE(store()->DeleteMessage(0));
  EXPECT_TRUE(Query("select * from t_message_state").empty());
  EXPECT_EQ(Query("select _conv_target, _timestamp from t_conversation order by _conv_target"),
            (Rows{{"bob", "0"}, {"carol", std::to_string(carol_time)}}));
}

TEST_F(MessageStoreTest, HiddenGroupNoticesNeverGiveAConversationItsTime) {
  // Account alice; the newest rows are notices that must not count.
  Insert(Text(1, "g1", "bob", 100));
  // For type 107 the sender decides: alice's own is skipped when the time is worked out, while
  // bob's in g2 counts and gives 400. Type 108 is skipped in a group whoever sent it, as far as
  // bob's case shows, but counts in a conversation of type 0.
  Insert(Text(1, "g1", "alice", 200, 0, 107));  // alice quit: hidden
  Insert(Text(1, "g1", "bob", 300, 0, 108));    // dismissed: hidden
  Insert(Text(1, "g2", "bob", 100));
  Insert(Text(1, "g2", "bob", 400, 0, 107));   // another member quit: shown
  Insert(Text(0, "bob", "bob", 500, 0, 108));  // not a group: shown
  // The starting time 999 matches none of the expected results, so each conversation must really
  // be recomputed.
  for (const char* target : {"g1", "g2"}) store()->UpdateConversationTimestamp(1, target, 0, 999);
  store()->UpdateConversationTimestamp(0, "bob", 0, 999);

  ASSERT_TRUE(store()->RefreshAllConversationTimestamps());
  EXPECT_EQ(Query("select _conv_target, _timestamp from t_conversation order by _conv_target"),
            (Rows{{"bob", "500"}, {"g1", "100"}, {"g2", "400"}}));
  // Puts a wrong time back so the refresh of a single conversation is tested apart from the
  // refresh of all of them.
  ASSERT_TRUE(db()->executeSql("update t_conversation set _timestamp=1"));
  ASSERT_TRUE(store()->RefreshConversationTimestamp(1, "g1", 0));
  EXPECT_EQ(QueryColumn("select _timestamp from t_conversation where _conv_target='g1'"),
            std::vector<std::string>{"100"});
}

TEST_F(MessageStoreTest, SentMessageTakesItsUidTimeAndStatusTogether) {
  TMessage sending = Text(0, "bob", "alice", 100);
  sending.status = 0;
  int64_t id = store()->InsertMessage(sending);
  TMessage other = Text(0, "bob", "bob", 50, 900);
  int64_t other_id = store()->InsertMessage(other);

  // The uid belongs to another row: nothing changes.
  EXPECT_FALSE(store()->MarkMessageSent(id, 900, 5000));
  TMessage now = store()->GetMessageById(id);
  EXPECT_EQ(now.status, 0);
  EXPECT_EQ(now.messageUid, 0);
  EXPECT_TRUE(Query("select * from t_conversation").empty());

  // One call sets status 1, the uid and the server time on the message, and also brings the
  // conversation to 5000, creating its row here.
  ASSERT_TRUE(store()->MarkMessageSent(id, 901, 5000));
  now = store()->GetMessageById(id);
  EXPECT_EQ(now.status, 1);
  EXPECT_EQ(now.messageUid, 901);
  EXPECT_EQ(now.timestamp, 5000);
  EXPECT_EQ(QueryColumn("select _timestamp from t_conversation"), std::vector<std::string>{"5000"});
  // Neither a row id that does not exist nor uid 0 is accepted.
  EXPECT_FALSE(store()->MarkMessageSent(other_id + 10, 902, 1));
  EXPECT_FALSE(store()->UpdateMessageUidAndTimestamp(id, 0, 1));

  EXPECT_TRUE(store()->UpdateMessageRemoteMediaUrl(id, "https://m.example.test/x"));
  EXPECT_EQ(store()->GetMessageById(id).content.remoteMediaUrl, "https://m.example.test/x");
  EXPECT_TRUE(store()->UpdateMessageStatus(id, 7));
  EXPECT_FALSE(store()->UpdateMessageStatus(id + 10, 7));
}

TEST_F(MessageStoreTest, MessagesLeftSendingFailAtLogin) {
  TMessage a = Text(0, "bob", "alice", 1);
  a.status = 0;
  TMessage b = Text(0, "bob", "alice", 2);
  b.status = 1;
  store()->InsertMessage(a);
  store()->InsertMessage(b);
  // Only status 0, still sending, becomes 2; the message already sent keeps its 1.
  ASSERT_TRUE(store()->FailSendingMessages());
  EXPECT_EQ(QueryColumn("select _status from t_message order by _id"),
            (std::vector<std::string>{"2", "1"}));
}

TEST_F(MessageStoreTest, ClosedStoreGivesEmptyResults) {
  db()->closeDB();
  TMessage m = Text(0, "bob", "bob", 1);
  // A closed store answers -1, which callers can tell apart from the 0 returned for a type that is
  // not stored.
  EXPECT_EQ(store()->InsertMessage(m), -1);
  EXPECT_EQ(store()->GetMessageByUid(1).messageId, -1);
  EXPECT_FALSE(store()->DeleteMessage(1));
  EXPECT_FALSE(store()->DeleteExpiredMessages(1000));
  EXPECT_FALSE(store()->FailSendingMessages());
  EXPECT_FALSE(store()->MarkMessageSent(1, 2, 3));
  TMessageContent content;
  std::string op;
  // Starts true to show that applied is reset even when the call fails.
  bool applied = true;
  EXPECT_FALSE(store()->ApplyPendingMessageState(1, 1, content, op, applied));
  EXPECT_FALSE(applied);
  // A type that is not stored needs no database.
  store()->RegisterMessageFlag(9104, 0);
  m.content.type = 9104;
  EXPECT_EQ(store()->InsertMessage(m), 0);
}

}  // namespace
}  // namespace core::stn
