/*
 * Checks what sending, recalling, deleting and loading messages write to the local store and
 * report to their callbacks, with a fake transport in place of the network. A test starts an
 * operation, decodes the request handed to the transport, answers it by hand and then compares the
 * recorded reports and the rows. Because the test gives the answer itself, it can put a login, a
 * closed store or a pulled copy between request and answer. Store, session state and callback hub
 * are process-wide, so the fixture sets them up anew for a test, and loops that reuse a uid clear
 * the rows first.
 */
#include "core/proto/src/business/message_operations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/Proto/protocol_message.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/business/acknowledged_sends.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/general_result_test_env.h"
#include "core/proto/src/business/message_publish_callbacks.h"
#include "core/proto/src/business/operation_table.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_transport.h"

namespace core::stn {
namespace {

using qtest::FakeTransport;
using testing::GeneralResult;
using testing::QueryColumn;
using testing::StoreTest;

// The fixture registers this type with flag 3 and kTyping with flag 0. Messages of the first get a
// row in a single conversation, those of the second do not.
constexpr int32_t kText = 1;
constexpr int32_t kTyping = 91;

// Writes down the reports as strings in the order they come, so one vector comparison checks
// order, number and values. There is no lock: a test reads the vector when no report can be
// running, which is why the answer pass tests wait first.
class SendResult : public SendMsgCallback {
 public:
  // A send without a row also reports id 0, so the "prepared" entry, not the id, tells that this
  // ran.
  void onPrepared(int64_t messageId, int64_t timestamp) override {
    prepared_id = messageId;
    prepared_time = timestamp;
    calls.push_back("prepared");
  }
  void onMediaUploaded(const std::string& remoteUrl) override {
    calls.push_back("uploaded " + remoteUrl);
  }
  void onSuccess(int64_t messageUid, int64_t timestamp) override {
    calls.push_back("success " + std::to_string(messageUid) + " " + std::to_string(timestamp));
  }
  void onFailure(int errorCode) override {
    calls.push_back("failure " + std::to_string(errorCode));
  }
  void onProgress(int64_t uploaded, int64_t total) override {
    calls.push_back("progress " + std::to_string(uploaded) + "/" + std::to_string(total));
  }
  std::vector<std::string> calls;
  int64_t prepared_id = 0;
  int64_t prepared_time = 0;
};

// The uids go into the log in the reported order, while the full messages of the latest success
// stay in loaded for checks on ids and targets. The log grows over several loads when one object
// is reused.
class LoadResult : public LoadRemoteMessagesCallback {
 public:
  void onSuccess(const std::vector<TMessage>& messages) override {
    std::string uids;
    for (const TMessage& m : messages) uids += " " + std::to_string(m.messageUid);
    calls.push_back("success" + uids);
    loaded = messages;
  }
  void onFailure(int errorCode) override {
    calls.push_back("failure " + std::to_string(errorCode));
  }
  std::vector<std::string> calls;
  std::vector<TMessage> loaded;
};

// The acknowledgement body of a send.
std::string Ack(int64_t uid, int64_t timestamp) {
  // Sixteen bytes: the uid, then the time, both as 8 bytes with the highest first. Ack(5, 6) is
  // seven zero bytes, 05, seven zero bytes, 06.
  std::string out;
  for (int64_t v : {uid, timestamp}) {
    // Eight rounds, from shift 56 down to 0, take the bytes from the top. Going through the
    // unsigned type keeps the sign out of the shift.
    for (int shift = 56; shift >= 0; shift -= 8) {
      out.push_back(static_cast<char>((static_cast<uint64_t>(v) >> shift) & 0xff));
    }
  }
  return out;
}

// A base for outgoing and incoming rows alike: it leaves uid, time and status unset, and callers
// overwrite what their case needs.
TMessage TextTo(const std::string& target, const std::string& text) {
  TMessage m;
  m.conversationType = kConversationTypeSingle;
  m.target = target;
  m.line = 0;
  m.from = "someone-else";  // never sent: the account is the sender
  m.direction = kMessageDirectionSend;
  m.content.type = kText;
  m.content.searchableContent = text;
  return m;
}

// Rejects every change of the conversation rows, so that the writes that
// raise a conversation's time fail.
void BlockConversationWrites() {
  // ABORT undoes the failing statement but leaves a surrounding transaction open, so it is up to
  // the code under test to roll back. Both triggers are needed, since a conversation's first
  // message inserts its row and later ones update it. They stay until dropped.
  ASSERT_TRUE(DB2::Instance()->executeSql(
      "CREATE TRIGGER block_conv_update BEFORE UPDATE ON t_conversation BEGIN "
      "SELECT RAISE(ABORT, 'blocked'); END"));
  ASSERT_TRUE(DB2::Instance()->executeSql(
      "CREATE TRIGGER block_conv_insert BEFORE INSERT ON t_conversation BEGIN "
      "SELECT RAISE(ABORT, 'blocked'); END"));
}

class MessageOperationsTest : public StoreTest {
 protected:
  // The store is opened before the flags are registered and before a send can happen. The
  // transport comes last, when the state a send reads is in place.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    BusinessState::Instance().Reset();
    BusinessState::Instance().setLongLinkPassword("secret");
    BusinessState::Instance().setImServerHost("im.test");
    // Begins a new session generation for the test. A send belongs to the generation it started
    // in, and a change before its answer cancels it.
    NextSessionGeneration();
    store()->RegisterMessageFlag(kText, 3);
    store()->RegisterMessageFlag(kTyping, 0);
    transport_ = std::make_unique<FakeTransport>(*StnCallBack::Instance());
  }
  void TearDown() override {
    // The transport goes first, while the state and the store its answers reach are still there.
    transport_.reset();
    BusinessState::Instance().Reset();
    StoreTest::TearDown();
  }
  MessageDB* store() { return MessageDB::Instance(); }
  // Needs at least one started task: the count is unsigned, so 0 minus 1 would wrap to a huge
  // index.
  size_t Last() { return transport_->started_count() - 1; }
  // The newest task's request, checked to go on the long link only.
  FakeTransport::Request SentOnLongLink(const std::string& topic) {
    // Checks the task's channel, 2 for the long link alone, where tasks that may take either link
    // carry 3. The topic is found in body and the payload in extend.
    EXPECT_GT(transport_->started_count(), 0u);
    Task task = transport_->task(Last());
    EXPECT_EQ(task.channel_select, 2);
    FakeTransport::Request sent = transport_->Req2Buf(Last());
    EXPECT_TRUE(sent.ok);
    EXPECT_EQ(sent.body, topic);
    return sent;
  }
  // Decodes the newest task as a publish. For a media file that is not uploaded yet the newest
  // task is the token request, so this fits only after the upload has ended.
  Message SentMessage() {
    FakeTransport::Request sent = SentOnLongLink("MS");
    Message pb;
    EXPECT_TRUE(pb.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
    return pb;
  }
  // The answer is handled before this returns, so reports and rows can be checked on the next
  // line. Inside an answer pass they have to wait for the end of the pass.
  void AnswerLast(const std::string& payload) {
    transport_->Answer(Last(), FakeTransport::SuccessAnswer(payload));
  }
  // The count comes back as text, hence the comparisons with "0" and "1".
  std::string Count(const std::string& table) {
    return QueryColumn("SELECT COUNT(*) FROM " + table).at(0);
  }
  // A message of another user already stored under |uid|.
  int64_t StoreReceived(int64_t uid, const std::string& text) {
    // For an incoming single message the sender is also the conversation's target, so bob stands
    // in both. The fixed time of 5000 lies far before that of a send made now. Returns the row's
    // id.
    TMessage m = TextTo("bob", text);
    m.from = "bob";
    m.direction = kMessageDirectionReceive;
    m.status = kMessageStatusReceived;
    m.messageUid = uid;
    m.timestamp = 5000;
    return store()->InsertMessage(m);
  }

  // Held by pointer so that TearDown can destroy it ahead of the base fixture's own clean-up.
  std::unique_ptr<FakeTransport> transport_;
};

TEST_F(MessageOperationsTest, TextIsStoredPreparedPublishedAndMarkedSent) {
  TMessage m = TextTo("bob", "hello");
  m.to = {"carol", "bob"};
  m.content.content = "{\"k\":1}";
  // The length is given because the first byte is zero: built from the bare literal, the string
  // would be empty.
  m.content.binaryContent = std::string("\x00\x01\xff", 3);
  m.content.pushContent = "push";
  m.content.pushData = "data";
  m.content.mentionedType = 1;
  m.content.mentionedTargets = {"carol", "bob"};
  m.content.extra = "x";
  m.content.localContent = "local only";
  // The path alone starts no upload: mediaType is not set, and the one task started below is
  // already the publish.
  m.content.localMediaPath = "/tmp/local only";
  SendResult result;
  int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Called through the operation table here, while the other tests call the function directly.
  Operations().SendMessage(m, &result, 30);

  ASSERT_EQ(result.calls, std::vector<std::string>{"prepared"});
  ASSERT_GT(result.prepared_id, 0);
  // The prepared time is cut to whole seconds, so the clock reading is cut the same way before
  // comparing: 1700000123456 becomes 1700000123000. Against the uncut value a correct time could
  // look too early.
  EXPECT_EQ(result.prepared_time % 1000, 0);
  EXPECT_GE(result.prepared_time, before / 1000 * 1000);
  TMessage stored = store()->GetMessageById(result.prepared_id);
  EXPECT_EQ(stored.status, kMessageStatusSending);
  EXPECT_EQ(stored.messageUid, 0);
  EXPECT_EQ(stored.content.expireDuration, 30);
  // The conversation's time is raised when the message is stored, before the server has answered.
  EXPECT_EQ(store()->GetConversation(0, "bob", 0).timestamp, result.prepared_time);

  ASSERT_EQ(transport_->started_count(), 1u);
  // Never sent again by the transport: the server would keep a second copy.
  EXPECT_EQ(transport_->task(Last()).retry_count, 0);
  Message pb = SentMessage();
  EXPECT_EQ(pb.sender_user_id, "alice");
  EXPECT_EQ(pb.conversation.conversation_type, 0);
  EXPECT_EQ(pb.conversation.target_id, "bob");
  EXPECT_EQ(pb.recipient_user_ids, (std::vector<std::string>{"carol", "bob"}));
  // Uid and time are the server's to give, so the request carries 0 for both. They come back in
  // the acknowledgement.
  EXPECT_EQ(pb.message_id, 0);
  EXPECT_EQ(pb.server_timestamp, 0);
  EXPECT_EQ(pb.content.content_type, kText);
  EXPECT_EQ(pb.content.searchable_content, "hello");
  EXPECT_EQ(pb.content.content, "{\"k\":1}");
  EXPECT_EQ(pb.content.binary_content, std::string("\x00\x01\xff", 3));
  EXPECT_EQ(pb.content.push_content, "push");
  EXPECT_EQ(pb.content.push_data, "data");
  // The message did not set this: it is the flag registered for its content type.
  EXPECT_EQ(pb.content.persist_policy, 3);
  EXPECT_EQ(pb.content.expire_duration, 30);
  EXPECT_EQ(pb.content.mentioned_type, 1);
  EXPECT_EQ(pb.content.mentioned_targets, (std::vector<std::string>{"carol", "bob"}));
  EXPECT_EQ(pb.content.extra, "x");

  // A uid and a time with their high bytes set, to show the byte order.
  const int64_t uid = 0x0102030405060708;
  // Differs from the prepared time, so the checks below show that row and conversation take the
  // server's time in place of the local one.
  const int64_t time = result.prepared_time + 1234;
  AnswerLast(Ack(uid, time));
  EXPECT_EQ(result.calls.back(), "success " + std::to_string(uid) + " " + std::to_string(time));
  stored = store()->GetMessageById(result.prepared_id);
  EXPECT_EQ(stored.status, kMessageStatusSent);
  EXPECT_EQ(stored.messageUid, uid);
  EXPECT_EQ(stored.timestamp, time);
  EXPECT_EQ(store()->GetConversation(0, "bob", 0).timestamp, time);
}

TEST_F(MessageOperationsTest, ExpireDurationBelowOneIsNone) {
  for (int expire : {0, -7}) {
    SCOPED_TRACE(expire);
    TMessage m = TextTo("bob", "hi");
    m.content.expireDuration = 99;  // the argument decides
    SendResult result;
    SendMessage(m, &result, expire);
    EXPECT_EQ(store()->GetMessageById(result.prepared_id).content.expireDuration, 0);
    EXPECT_EQ(SentMessage().content.expire_duration, 0);
    // Gives uid 1 for 0 and uid 8 for -7. The rows stay between the rounds, and a repeated uid
    // would end the second send in a failure.
    AnswerLast(Ack(1 - expire, 2000));
  }
}

// The sends that are not stored still end in a success: the server has them.
TEST_F(MessageOperationsTest, UnstoredSendsArePublishedAndSucceedOnTheAck) {
  struct Case {
    const char* name;
    int32_t conversationType;
    int32_t contentType;
    int32_t persistPolicy;
  };
  // Two separate reasons for having no row: the chatroom message because of its conversation type,
  // although its content type has flag 3, and the typing message because of its flag 0.
  const Case cases[] = {{"chatroom", kConversationTypeChatroom, kText, 3},
                        {"typing", kConversationTypeSingle, kTyping, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMessage m = TextTo("room-1", "hi");
    m.conversationType = c.conversationType;
    m.content.type = c.contentType;
    SendResult result;
    SendMessage(m, &result, 0);
    ASSERT_EQ(result.calls, std::vector<std::string>{"prepared"});
    // An unstored chatroom message gets a negative id and an unstored single message gets 0, so
    // code that looks for a row has to treat both as having none.
    if (c.conversationType == kConversationTypeChatroom) {
      EXPECT_LT(result.prepared_id, 0);
    } else {
      EXPECT_EQ(result.prepared_id, 0);
    }
    // The flag of the content type goes out even when there is no row: 3 for the chatroom text, 0
    // for typing.
    EXPECT_EQ(SentMessage().content.persist_policy, c.persistPolicy);
    AnswerLast(Ack(77, 8000));
    EXPECT_EQ(result.calls.back(), "success 77 8000");
    EXPECT_EQ(Count("t_message"), "0");
    EXPECT_EQ(Count("t_conversation"), "0");
  }
}

TEST_F(MessageOperationsTest, StoreFailuresBeforeSendingReportWithoutPrepared) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> undo;
  };
  // Three places where storing can break: no open database, a BEGIN that SQLite refuses because a
  // transaction is already open, and the conversation write inside the send's own transaction.
  const std::vector<Case> cases = {
      {"database closed", [&] { db()->closeDB(); }, [&] { ASSERT_TRUE(OpenCurrent()); }},
      {"begin fails inside an open transaction", [&] { ASSERT_TRUE(db()->BeginTransaction()); },
       [&] { db()->RollbackTransaction(); }},
      {"conversation update fails", [] { BlockConversationWrites(); },
       [] {
         ASSERT_TRUE(DB2::Instance()->executeSql("DROP TRIGGER block_conv_update"));
         ASSERT_TRUE(DB2::Instance()->executeSql("DROP TRIGGER block_conv_insert"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    SendResult result;
    SendMessage(TextTo("bob", "hi"), &result, 0);
    // Undone before the checks, because the counts need an open database without the test's own
    // transaction.
    c.undo();
    // No "prepared" comes first: without a stored row there is no id to hand out, so the failure
    // is the one report.
    EXPECT_EQ(result.calls, std::vector<std::string>{"failure -100001"});
    EXPECT_EQ(transport_->started_count(), 0u);
    // When the conversation write fails the message must not stay either. Both are kept or neither
    // is.
    EXPECT_EQ(Count("t_message"), "0");
    EXPECT_EQ(Count("t_conversation"), "0");
  }
}

TEST_F(MessageOperationsTest, FailedAnswersMarkTheMessageFailed) {
  struct Case {
    const char* name;
    std::string answer;
    const char* report;
  };
  // A valid body has exactly 16 bytes. A shorter or longer one is refused as a whole with -100001,
  // while a code sent by the server, here 42, is passed on as it is.
  const Case cases[] = {
      {"no body", FakeTransport::SuccessAnswer(""), "failure -100001"},
      {"15 bytes", FakeTransport::SuccessAnswer(Ack(5, 6).substr(0, 15)), "failure -100001"},
      {"17 bytes", FakeTransport::SuccessAnswer(Ack(5, 6) + "x"), "failure -100001"},
      {"business code", FakeTransport::FailureAnswer(42), "failure 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendResult result;
    SendMessage(TextTo("bob", "hi"), &result, 0);
    transport_->Answer(Last(), c.answer);
    EXPECT_EQ(result.calls, (std::vector<std::string>{"prepared", c.report}));
    TMessage stored = store()->GetMessageById(result.prepared_id);
    EXPECT_EQ(stored.status, kMessageStatusSendFailed);
    // The malformed bodies began with uid 5, but nothing of them may reach the row.
    EXPECT_EQ(stored.messageUid, 0);
  }
}

// The server holds the message once it acknowledged it: its uid stays on the
// row even when the one transaction that marks it sent fails, so the row is
// neither sent again nor doubled by the copy the server syncs back.
TEST_F(MessageOperationsTest, AckKeepsTheUidWhenMarkingSentFails) {
  SendResult result;
  SendMessage(TextTo("bob", "hi"), &result, 0);
  // Blocked after the send, since storing the message needs the conversation write itself.
  BlockConversationWrites();
  const int64_t time = result.prepared_time + 10;
  AnswerLast(Ack(900, time));
  EXPECT_EQ(result.calls.back(), "success 900 " + std::to_string(time));
  TMessage stored = store()->GetMessageById(result.prepared_id);
  EXPECT_EQ(stored.messageUid, 900);
  EXPECT_EQ(stored.timestamp, time);
  // Marked sent and reported as a success although the conversation could not be updated: the
  // row's own fields are written without it.
  EXPECT_EQ(stored.status, kMessageStatusSent);

  TMessage synced = TextTo("bob", "hi");
  synced.messageUid = 900;
  synced.timestamp = time;
  synced.status = kMessageStatusSent;
  // Inserting a message whose uid a row already holds returns that row's id and adds nothing.
  EXPECT_EQ(store()->InsertMessage(synced), result.prepared_id);
  EXPECT_EQ(Count("t_message"), "1");
}

// Another row already holds the uid: nothing can keep it here.
TEST_F(MessageOperationsTest, AckWhoseUidIsTakenFails) {
  // Sent by bob with another text, so it cannot be taken for the server's copy of the send below,
  // and the uid is really lost to it.
  StoreReceived(900, "other");
  SendResult result;
  SendMessage(TextTo("bob", "hi"), &result, 0);
  AnswerLast(Ack(900, result.prepared_time));
  EXPECT_EQ(result.calls.back(), "failure -100001");
  TMessage stored = store()->GetMessageById(result.prepared_id);
  EXPECT_EQ(stored.status, kMessageStatusSendFailed);
  EXPECT_EQ(stored.messageUid, 0);
}

// A catch-up pull that crossed the answer stored the server's copy of this
// very send first: the send still succeeds, and its own row is the one kept.
TEST_F(MessageOperationsTest, AckWhoseUidAPulledCopyOfTheSendHoldsKeepsTheSendersRow) {
  SendResult result;
  SendMessage(TextTo("bob", "hi"), &result, 0);
  TMessage pulled = TextTo("bob", "hi");
  pulled.from = "alice";  // the account, as the server names the sender
  pulled.messageUid = 900;
  pulled.timestamp = result.prepared_time + 10;
  pulled.status = kMessageStatusSent;
  // The greater id shows that the copy got a row of its own, so two rows stand for one message
  // when the answer arrives.
  ASSERT_GT(store()->InsertMessage(pulled), result.prepared_id);
  AnswerLast(Ack(900, pulled.timestamp));
  EXPECT_EQ(result.calls.back(), "success 900 " + std::to_string(pulled.timestamp));
  TMessage stored = store()->GetMessageById(result.prepared_id);
  EXPECT_EQ(stored.messageUid, 900);
  EXPECT_EQ(stored.status, kMessageStatusSent);
  // The copy's row is gone: the sender's row took over the uid, and the id given to onPrepared
  // stays valid for the caller.
  EXPECT_EQ(Count("t_message"), "1");
}

// A copy pulled before the answer whose recall had reached it: the recall
// stays with the sender's row.
TEST_F(MessageOperationsTest, AckWhoseUidARecalledPulledCopyHoldsKeepsTheRecall) {
  SendResult result;
  SendMessage(TextTo("bob", "hi"), &result, 0);
  TMessage pulled = TextTo("bob", "different words");  // so that it is not matched when stored
  pulled.from = "alice";
  pulled.messageUid = 900;
  pulled.timestamp = result.prepared_time + 10;
  pulled.status = kMessageStatusSent;
  ASSERT_GT(store()->InsertMessage(pulled), result.prepared_id);
  // Built as a recall leaves it: type 80, the operator in content and the uid as text in the
  // binary content.
  TMessageContent recall;
  recall.type = kContentTypeRecall;
  recall.content = "alice";
  recall.binaryContent = "900";
  // The recall reaches the pulled row by its uid. The sender's row has no uid yet and still holds
  // "hi".
  ASSERT_TRUE(store()->UpdateMessageContentByUid(900, recall));
  AnswerLast(Ack(900, pulled.timestamp));
  EXPECT_EQ(result.calls.back(), "success 900 " + std::to_string(pulled.timestamp));
  TMessage stored = store()->GetMessageById(result.prepared_id);
  EXPECT_EQ(stored.messageUid, 900);
  // Besides the uid, the sender's row takes over the notice. Keeping its old text would bring a
  // recalled message back.
  EXPECT_EQ(stored.content.type, kContentTypeRecall);
  EXPECT_EQ(stored.content.content, "alice");
  EXPECT_EQ(Count("t_message"), "1");
}

// A pull that crosses the answer stores nothing of its own for the server's
// copy of the send: the sender's row takes the uid at once and nothing is
// reported received. The answer then ends the send in success, whether it
// comes or is lost, since the server holds the message.
TEST_F(MessageOperationsTest, PulledCopyOfASendInFlightTakesItsRowBeforeTheAnswer) {
  for (bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "answer lost");
    // Both rounds use uid 900, so the row of the first has to go before the second.
    ASSERT_TRUE(DB2::Instance()->executeSql("delete from t_message"));
    SendResult result;
    SendMessage(TextTo("bob", "hi"), &result, 0);
    // The server's copy is what was published plus the uid and time the server adds, so it matches
    // the row that is still sending.
    Message copy = SentMessage();
    copy.message_id = 900;
    copy.server_timestamp = result.prepared_time + 10;
    TMessage reported;
    // Starts as true so that the check below proves the call cleared it.
    bool failed = true;
    // A result of 0 means the copy does not count as a newly received message, so the user is not
    // told of their own send.
    EXPECT_EQ(0, StnCallBack::Instance()->StoreReceivedMessage(copy, reported, true, "alice",
                                                               &failed, false, nullptr));
    EXPECT_FALSE(failed);
    EXPECT_EQ(Count("t_message"), "1");
    TMessage stored = store()->GetMessageById(result.prepared_id);
    EXPECT_EQ(stored.messageUid, 900);
    EXPECT_EQ(stored.status, kMessageStatusSent);
    if (answered) {
      AnswerLast(Ack(900, copy.server_timestamp));
    } else {
      transport_->OnTaskEnd(Last(), 1, -1);  // the link closed before the answer
    }
    // Both rounds must end alike: with the uid already on the row, even a lost answer is reported
    // as a success, with the time the copy brought.
    EXPECT_EQ(result.calls,
              (std::vector<std::string>{"prepared",
                                        "success 900 " + std::to_string(copy.server_timestamp)}));
    EXPECT_EQ(store()->GetMessageById(result.prepared_id).status, kMessageStatusSent);
  }
}

TEST_F(MessageOperationsTest, NullSendCallbackIsSkipped) {
  SendMessage(TextTo("bob", "hi"), nullptr, 0);
  // With no callback nobody reports the id, so it is read from the table, which holds this one
  // row.
  int64_t id = std::stoll(QueryColumn("SELECT _id FROM t_message").at(0));
  AnswerLast(Ack(1, 2000));
  EXPECT_EQ(store()->GetMessageById(id).status, kMessageStatusSent);
}

TEST_F(MessageOperationsTest, AckAfterALoginEndsTheSendAsCancelledAndLeavesItsRow) {
  SendResult result;
  SendMessage(TextTo("bob", "hi"), &result, 0);
  // Moves on to another session while the send waits, so the answer no longer finds the generation
  // the send began in.
  NextSessionGeneration();
  AnswerLast(Ack(1, 2000));
  // The row is the ended session's (the logout or login marks it); the
  // caller hears once.
  EXPECT_EQ(result.calls, (std::vector<std::string>{"prepared", "failure -100003"}));
  EXPECT_EQ(store()->GetMessageById(result.prepared_id).status, kMessageStatusSending);
}

// The acknowledgements the link hands over in one pass are marked sent
// together at its end: until then no send has ended and every row is still
// sending; then each ends once, as it would have on its own.
TEST_F(MessageOperationsTest, AcksOfOnePassAreMarkedAtItsEndAndEachSendEndsOnce) {
  // The second answer below carries 901 + 1 = 902, the uid this row holds, so that one send of the
  // pass must fail.
  StoreReceived(902, "holds the uid of the second answer");
  SendResult first, second, third;
  SendMessage(TextTo("bob", "one"), &first, 0);
  SendMessage(TextTo("bob", "two"), &second, 0);
  // Goes to another conversation, so that the time of each conversation can be checked apart.
  SendMessage(TextTo("carol", "three"), &third, 0);
  const int64_t time = first.prepared_time + 10;
  StnCallBack* hub = StnCallBack::Instance();
  // From here to OnAnswerPassEnd the answers are gathered. The three below bring uids 901, 902 and
  // 903 with the times time, time + 1 and time + 2.
  hub->OnAnswerPassBegin();
  for (size_t i = 0; i < 3; ++i) {
    transport_->Answer(i, FakeTransport::SuccessAnswer(Ack(901 + i, time + i)));
  }
  for (SendResult* r : {&first, &second, &third}) {
    EXPECT_EQ(r->calls, std::vector<std::string>{"prepared"});
    EXPECT_EQ(store()->GetMessageById(r->prepared_id).status, kMessageStatusSending);
  }
  hub->OnAnswerPassEnd();
  // The end of the pass need not have delivered the reports when it returns. Reading the results
  // before this wait would race with them.
  WaitForAcknowledgedSends();

  EXPECT_EQ(first.calls,
            (std::vector<std::string>{"prepared", "success 901 " + std::to_string(time)}));
  // The clash over uid 902 ends this send alone. The other two of the same batch still succeed.
  EXPECT_EQ(second.calls, (std::vector<std::string>{"prepared", "failure -100001"}));
  EXPECT_EQ(third.calls,
            (std::vector<std::string>{"prepared", "success 903 " + std::to_string(time + 2)}));
  TMessage stored = store()->GetMessageById(first.prepared_id);
  EXPECT_EQ(stored.status, kMessageStatusSent);
  EXPECT_EQ(stored.messageUid, 901);
  EXPECT_EQ(stored.timestamp, time);
  stored = store()->GetMessageById(second.prepared_id);
  EXPECT_EQ(stored.status, kMessageStatusSendFailed);
  EXPECT_EQ(stored.messageUid, 0);
  EXPECT_EQ(store()->GetMessageById(third.prepared_id).messageUid, 903);
  // Bob's conversation stays at the first send's time: the failed second answer must not raise it
  // to time + 1.
  EXPECT_EQ(store()->GetConversation(0, "bob", 0).timestamp, time);
  EXPECT_EQ(store()->GetConversation(0, "carol", 0).timestamp, time + 2);
  // A pass that ended marks nothing more: the next answer is marked at once.
  SendResult fourth;
  SendMessage(TextTo("bob", "four"), &fourth, 0);
  AnswerLast(Ack(904, time + 3));
  EXPECT_EQ(fourth.calls.back(), "success 904 " + std::to_string(time + 3));
}

// What may come between an acknowledgement and the end of its pass.
TEST_F(MessageOperationsTest, AcksOfAPassEndAsTheirSessionAndTheStoreLetThem) {
  struct Case {
    const char* name;
    std::function<void()> before_end;
    bool cancelled;  // else marked sent, uid and time kept
  };
  const Case cases[] = {
      // The row is the ended session's; the caller hears once.
      {"a login in between", [] { NextSessionGeneration(); }, true},
      // The transaction of the pass fails; each send is then marked on its
      // own, as far as the store lets it.
      {"the store refuses the batch", [] { BlockConversationWrites(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier round may have left, so the cases do not depend on their order. IF
    // EXISTS is needed because the first round finds no triggers.
    ASSERT_TRUE(DB2::Instance()->executeSql("DROP TRIGGER IF EXISTS block_conv_update"));
    ASSERT_TRUE(DB2::Instance()->executeSql("DROP TRIGGER IF EXISTS block_conv_insert"));
    // The uid 905 serves both rounds, and a row kept from the first would make the second send
    // fail.
    ASSERT_TRUE(DB2::Instance()->executeSql("delete from t_message"));
    SendResult result;
    SendMessage(TextTo("bob", "hi"), &result, 0);
    const int64_t time = result.prepared_time + 10;
    StnCallBack::Instance()->OnAnswerPassBegin();
    AnswerLast(Ack(905, time));
    // Runs when the answer has been taken in but nothing is marked yet, the gap this test is
    // about.
    c.before_end();
    StnCallBack::Instance()->OnAnswerPassEnd();
    WaitForAcknowledgedSends();
    TMessage stored = store()->GetMessageById(result.prepared_id);
    if (c.cancelled) {
      EXPECT_EQ(result.calls, (std::vector<std::string>{"prepared", "failure -100003"}));
      // Unlike a failed send, a cancelled one leaves the row as it was: still sending and without
      // a uid.
      EXPECT_EQ(stored.status, kMessageStatusSending);
      EXPECT_EQ(stored.messageUid, 0);
    } else {
      EXPECT_EQ(result.calls,
                (std::vector<std::string>{"prepared", "success 905 " + std::to_string(time)}));
      EXPECT_EQ(stored.status, kMessageStatusSent);
      EXPECT_EQ(stored.messageUid, 905);
    }
  }
}

TEST_F(MessageOperationsTest, RecallSendsTheUidAndTurnsTheMessageIntoANotice) {
  int64_t id = StoreReceived(42, "secret");
  GeneralResult result;
  RecallMessage(42, &result);
  FakeTransport::Request sent = SentOnLongLink("MR");
  INT64Buf request;
  // The request is the bare uid in a one-value message. The operator is not part of it and comes
  // from the account in the local notice.
  ASSERT_TRUE(request.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
  EXPECT_EQ(request.value, 42);
  EXPECT_EQ(store()->GetMessageById(id).content.type, kText);  // not before the answer

  AnswerLast("");
  EXPECT_EQ(result.calls, std::vector<std::string>{"success"});
  TMessageContent content = store()->GetMessageById(id).content;
  EXPECT_EQ(content.type, kContentTypeRecall);
  EXPECT_EQ(content.content, "alice");
  EXPECT_EQ(content.binaryContent, "42");
}

TEST_F(MessageOperationsTest, RecallOfAnUnknownUidWaitsForItsMessage) {
  GeneralResult result;
  RecallMessage(77, &result);
  AnswerLast("");
  EXPECT_EQ(result.calls, std::vector<std::string>{"success"});
  // No placeholder message is made for an unknown uid, so nothing empty can turn up in a
  // conversation.
  EXPECT_EQ(Count("t_message"), "0");
  // The waiting notice is kept in a table of its own, with the uid, type 80 and the operator.
  EXPECT_EQ(testing::Query("SELECT _message_uid, _state_type, _operator_id FROM t_message_state"),
            (testing::Rows{{"77", "80", "alice"}}));
}

TEST_F(MessageOperationsTest, DeleteSendsTheJsonBodyAndLeavesADeleteNotice) {
  int64_t id = StoreReceived(1234, "gone");
  GeneralResult result;
  DeleteRemoteMessage(1234, &result);
  FakeTransport::Request sent = SentOnLongLink("MD");
  EXPECT_EQ(sent.extend, "{\"messageId\":1234}");
  // 1 for the brace, 11 for the quoted key, 1 for the colon, 4 digits and 1 for the closing brace
  // make 18, so there are no spaces and no terminator.
  EXPECT_EQ(sent.extend.size(), 18u);
  AnswerLast("");
  EXPECT_EQ(result.calls, std::vector<std::string>{"success"});
  TMessageContent content = store()->GetMessageById(id).content;
  EXPECT_EQ(content.type, kContentTypeDelete);
  EXPECT_EQ(content.content, "alice");
  EXPECT_EQ(content.binaryContent, "1234");
}

TEST_F(MessageOperationsTest, DeleteOfAUidBelowOneSendsNothing) {
  for (int64_t uid : {int64_t{0}, int64_t{-5}}) {
    GeneralResult result;
    DeleteRemoteMessage(uid, &result);
    // Reported before the call returns, since there is no answer to wait for.
    EXPECT_EQ(result.calls, std::vector<std::string>{"failure -100002"});
    // The refusal must also cope with a missing callback.
    DeleteRemoteMessage(uid, nullptr);
  }
  EXPECT_EQ(transport_->started_count(), 0u);
}

TEST_F(MessageOperationsTest, RecallAndDeleteReportFailuresAndRefusedLocalChanges) {
  struct Case {
    const char* name;
    std::function<void(GeneralOperationCallback*)> start;
  };
  const Case cases[] = {
      {"recall", [](GeneralOperationCallback* cb) { RecallMessage(42, cb); }},
      {"delete", [](GeneralOperationCallback* cb) { DeleteRemoteMessage(42, cb); }},
  };
  // One row serves both cases, because neither may change it.
  int64_t id = StoreReceived(42, "kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeneralResult result;
    c.start(&result);
    transport_->Answer(Last(), FakeTransport::FailureAnswer(9));
    EXPECT_EQ(result.calls, std::vector<std::string>{"failure 9"});
    EXPECT_EQ(store()->GetMessageById(id).content.type, kText);

    // The store closed before the answer: the local change is refused.
    c.start(&result);
    // Closed after the request went out: the server has agreed, yet the local notice cannot be
    // written, so the caller hears -100001 and not a success.
    db()->closeDB();
    AnswerLast("");
    // Opened again before the checks, which read the row.
    ASSERT_TRUE(OpenCurrent());
    EXPECT_EQ(result.calls, (std::vector<std::string>{"failure 9", "failure -100001"}));
    EXPECT_EQ(store()->GetMessageById(id).content.type, kText);

    // A failure answer without a callback has to pass quietly.
    c.start(nullptr);
    transport_->Answer(Last(), FakeTransport::FailureAnswer(9));
  }
}

TEST_F(MessageOperationsTest, LoadRemoteMessagesAsksForTheConversationsHistory) {
  LoadResult result;
  LoadRemoteMessages(1, "g1", 2, 5000, 20, &result);
  Task task = transport_->task(Last());
  EXPECT_EQ(task.channel_select, 3);  // either link
  FakeTransport::Request sent = transport_->Req2Buf(Last());
  EXPECT_EQ(sent.body, "LRM");
  // The keyword class is required: the function of the same name hides the message type, and
  // without it the line would not compile.
  class LoadRemoteMessages request;
  ASSERT_TRUE(request.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
  EXPECT_EQ(request.conversation.conversation_type, 1);
  EXPECT_EQ(request.conversation.target_id, "g1");
  EXPECT_EQ(request.conversation.conversation_line, 2);
  EXPECT_EQ(request.before_message_id, 5000);
  EXPECT_EQ(request.count, 20);

  // An empty body decodes to a result without messages, so it counts as an empty history. A send's
  // acknowledgement with no body is a failure instead.
  AnswerLast("");
  EXPECT_EQ(result.calls, std::vector<std::string>{"success"});
}

TEST_F(MessageOperationsTest, LoadRemoteMessagesFailures) {
  // The length byte announces 5 bytes and just two follow. The literal is split because a and b
  // are hex digits and would be read as part of the escape before them.
  const std::string undecodable(
      "\x0a\x05"
      "ab",
      4);
  LoadResult result;
  LoadRemoteMessages(0, "bob", 0, 0, 10, &result);
  AnswerLast(undecodable);
  LoadRemoteMessages(0, "bob", 0, 0, 10, &result);
  transport_->Answer(Last(), FakeTransport::FailureAnswer(13));
  EXPECT_EQ(result.calls, (std::vector<std::string>{"failure -100001", "failure 13"}));
}

// Messages bob sent alice, as a history answer carries them.
std::string HistoryAnswer(const std::vector<int64_t>& uids) {
  // The messages keep the order given. Their target is alice, as bob addressed them, and the
  // client has to turn that into a conversation with bob. Uid 11 gets the time 11000.
  PullMessageResult result;
  for (int64_t uid : uids) {
    Message m;
    m.conversation.conversation_type = 0;
    m.conversation.target_id = "alice";
    m.sender_user_id = "bob";
    m.content.content_type = kText;
    m.content.searchable_content = "text " + std::to_string(uid);
    m.message_id = uid;
    m.server_timestamp = 1000 * uid;
    result.messages.push_back(m);
  }
  return result.serializeToPBData();
}

TEST_F(MessageOperationsTest, LoadedHistoryIsStoredAndReportedNewestFirst) {
  struct Case {
    std::vector<int64_t> answer;
    const char* report;
  };
  // Answers list the oldest first and reports the newest first: 11, 12, 13 becomes 13, 12, 11. The
  // uids differ between the rounds because the rows stay in the store.
  const Case cases[] = {{{11, 12, 13}, "success 13 12 11"}, {{21}, "success 21"}, {{}, "success"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    LoadResult result;
    LoadRemoteMessages(0, "bob", 0, 0, 10, &result);
    AnswerLast(HistoryAnswer(c.answer));
    EXPECT_EQ(result.calls, std::vector<std::string>{c.report});
    for (const TMessage& m : result.loaded) {
      EXPECT_GT(m.messageId, 0);
      EXPECT_EQ(m.target, "bob");
      // The reported message must already carry its row's id, so the caller can use it without
      // another lookup.
      EXPECT_EQ(store()->GetMessageByUid(m.messageUid).messageId, m.messageId);
    }
  }
  // The last round stored nothing, and it too must leave no transaction open, or the next BEGIN
  // would be refused.
  EXPECT_FALSE(db()->IsInTransaction());
}

TEST_F(MessageOperationsTest, HistoryThatCannotBeStoredIsRolledBack) {
  // Refuses uid 33 alone, so the count of 0 below shows that 31 and 32 did not stay without it.
  ASSERT_TRUE(db()->executeSql(
      "CREATE TRIGGER block_third BEFORE INSERT ON t_message WHEN NEW._uid=33 BEGIN "
      "SELECT RAISE(ABORT, 'blocked'); END"));
  LoadResult result;
  LoadRemoteMessages(0, "bob", 0, 0, 10, &result);
  AnswerLast(HistoryAnswer({31, 32, 33}));
  EXPECT_EQ(result.calls, std::vector<std::string>{"failure -100001"});
  EXPECT_EQ(Count("t_message"), "0");
  EXPECT_FALSE(db()->IsInTransaction());
}

TEST(MediaFileNameTest, NameAfterTheLastSeparator) {
  struct Case {
    const char* path;
    const char* name;
  };
  // With "pics\\dir/" the last '/' ends the path, so the text after the backslash counts and gives
  // "dir/". "pics/" has no backslash to fall back on and gives nothing. A separator at the very
  // start counts as none, so "/photo.jpg" is empty, like a bare name.
  const Case cases[] = {
      {"/home/u/pics/photo.jpg", "photo.jpg"},
      {"pics/a\\b.jpg", "a\\b.jpg"},  // a '/' decides before any '\\'
      {"C:\\pics\\photo.jpg", "photo.jpg"},
      {"pics\\dir/", "dir/"},
      {"pics/", ""},
      {"/photo.jpg", ""},
      {"\\photo.jpg", ""},
      {"photo.jpg", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MediaFileName(c.path), c.name) << c.path;
  }
}

class MediaSendTest : public MessageOperationsTest {
 protected:
  void SetUp() override {
    MessageOperationsTest::SetUp();
    // After the base set-up, which opens the store. With flag 3 an image gets a row like a text
    // does.
    store()->RegisterMessageFlag(kImage, 3);
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = dir_->path() + "/" + name;
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The url decides what a send does first: left empty the file has to be uploaded, otherwise the
  // message can be published right away.
  TMessage Image(const std::string& path, const std::string& url = "") {
    TMessage m = TextTo("bob", "[image]");
    m.content.type = kImage;
    m.content.mediaType = 1;
    m.content.localMediaPath = path;
    m.content.remoteMediaUrl = url;
    return m;
  }
  static constexpr int32_t kImage = 3;
};

TEST_F(MediaSendTest, FileIsUploadedBeforeTheMessageIsPublished) {
  std::string path = WriteFile("photo.jpg", "JPEGDATA");
  SendResult result;
  SendMessage(Image(path), &result, 0);
  ASSERT_EQ(result.calls, std::vector<std::string>{"prepared"});
  ASSERT_EQ(transport_->started_count(), 1u);
  EXPECT_EQ(transport_->task(0).channel_select, 3);  // either link
  FakeTransport::Request sent = transport_->Req2Buf(0);
  EXPECT_EQ(sent.body, "GMUT");
  GetUploadTokenRequest request;
  ASSERT_TRUE(request.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
  EXPECT_EQ(request.media_type, 1);
  // Searching backwards from position 0 can match at the start alone, so this checks the prefix:
  // the account, then media type 1. The part between prefix and file name is left open.
  EXPECT_EQ(request.media_path.rfind("alice-1-", 0), 0u) << request.media_path;
  EXPECT_TRUE(request.media_path.ends_with("_photo.jpg")) << request.media_path;
  EXPECT_EQ(store()->GetMessageById(result.prepared_id).status, kMessageStatusSending);

  // A refused token ends the send.
  transport_->Answer(0, FakeTransport::FailureAnswer(7));
  EXPECT_EQ(result.calls, (std::vector<std::string>{"prepared", "failure 7"}));
  EXPECT_EQ(store()->GetMessageById(result.prepared_id).status, kMessageStatusSendFailed);
  // Still the token request alone: a message whose file did not get through must not be published.
  EXPECT_EQ(transport_->started_count(), 1u);
}

TEST_F(MediaSendTest, UnreadableFileFailsAfterPrepared) {
  std::filesystem::create_directory(dir_->path() + "/folder.jpg");
  // A missing file, an empty one and a directory with a file's name: all three are found out
  // before a token is asked for.
  const std::string cases[] = {dir_->path() + "/missing.jpg", WriteFile("empty.jpg", ""),
                               dir_->path() + "/folder.jpg"};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    SendResult result;
    SendMessage(Image(path), &result, 0);
    // The message is stored before its file is looked at, so "prepared" comes first and the row is
    // left marked failed.
    EXPECT_EQ(result.calls, (std::vector<std::string>{"prepared", "failure -100002"}));
    EXPECT_EQ(store()->GetMessageById(result.prepared_id).status, kMessageStatusSendFailed);
  }
  EXPECT_EQ(transport_->started_count(), 0u);
}

TEST_F(MediaSendTest, UploadedFileIsPublishedAtOnce) {
  SendResult result;
  // No such file exists, which shows that the path is not read once a url is there.
  SendMessage(Image("/nowhere/photo.jpg", "https://cdn.test/k"), &result, 0);
  Message pb = SentMessage();
  EXPECT_EQ(pb.content.remote_media_url, "https://cdn.test/k");
  EXPECT_EQ(pb.content.media_type, 1);
  AnswerLast(Ack(3, 4000));
  EXPECT_EQ(result.calls.back(), "success 3 4000");
}

TEST_F(MediaSendTest, UploadResultStoresTheUrlThenPublishes) {
  TMessage stored = Image("/p/photo.jpg");
  // Inserting also writes the new id into the message, and the next lines take it from there.
  ASSERT_GT(store()->InsertMessage(stored), 0);
  SendResult result;
  result.prepared_id = stored.messageId;
  // Stands in for an upload whose token was granted and plays its reports by hand. The end report,
  // success or failure, is the last call made on it.
  UpdateMediaCallback* upload = new UploadMediaForSendCallback(stored, &result, result.prepared_id);
  upload->onProgress(10, 80);
  upload->onSuccess("https://cdn.test/alice-1-x_photo.jpg");
  EXPECT_EQ(result.calls, (std::vector<std::string>{
                              "progress 10/80", "uploaded https://cdn.test/alice-1-x_photo.jpg"}));
  // The url is on the row before the publish is answered, so it is not lost if the publish fails.
  EXPECT_EQ(store()->GetMessageById(result.prepared_id).content.remoteMediaUrl,
            "https://cdn.test/alice-1-x_photo.jpg");
  Message pb = SentMessage();
  EXPECT_EQ(pb.content.remote_media_url, "https://cdn.test/alice-1-x_photo.jpg");
  AnswerLast(Ack(8, 9000));
  EXPECT_EQ(result.calls.back(), "success 8 9000");
  EXPECT_EQ(store()->GetMessageById(result.prepared_id).status, kMessageStatusSent);
}

TEST_F(MediaSendTest, UploadFailuresMarkTheMessageFailed) {
  TMessage row = Image("/p/a.jpg");
  int64_t id = store()->InsertMessage(row);
  ASSERT_GT(id, 0);
  SendResult result;
  // The message passed here was not inserted and has no id, so the row to mark is found through
  // the separate id argument.
  UpdateMediaCallback* failed = new UploadMediaForSendCallback(Image("/p/a.jpg"), &result, id);
  failed->onFailure(12);
  EXPECT_EQ(result.calls, std::vector<std::string>{"failure 12"});
  EXPECT_EQ(store()->GetMessageById(id).status, kMessageStatusSendFailed);

  // No row takes the URL: the row is gone.
  store()->UpdateMessageStatus(id, kMessageStatusSending);
  // One row was inserted, so id + 1 belongs to none. The url cannot be stored, and the send ends
  // in a failure without being published.
  UpdateMediaCallback* lost = new UploadMediaForSendCallback(Image("/p/a.jpg"), &result, id + 1);
  lost->onSuccess("https://cdn.test/a");
  EXPECT_EQ(result.calls.back(), "failure -100001");
  EXPECT_EQ(transport_->started_count(), 0u);
}

// A chatroom message has no row; its URL travels in the message alone.
TEST_F(MediaSendTest, ChatroomMediaIsPublishedWithoutARow) {
  TMessage m = Image("/p/a.jpg");
  m.conversationType = kConversationTypeChatroom;
  m.target = "room-1";
  SendResult result;
  // The negative id stands for a message without a row. Storing the url is skipped for it, where a
  // positive id without a row would fail the send.
  UpdateMediaCallback* upload = new UploadMediaForSendCallback(m, &result, -3);
  upload->onSuccess("https://cdn.test/a");
  EXPECT_EQ(SentMessage().content.remote_media_url, "https://cdn.test/a");
  AnswerLast(Ack(5, 6000));
  EXPECT_EQ(result.calls,
            (std::vector<std::string>{"uploaded https://cdn.test/a", "success 5 6000"}));
}

}  // namespace
}  // namespace core::stn
