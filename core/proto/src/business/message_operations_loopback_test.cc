// Sending, recalling and deleting messages through the real transport
// against the IM test server on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/proto/src/business/message_operations.h"
#include "core/proto/src/db/message_db.h"
#include "tests/support/call_log.h"
#include "tests/support/im_loopback/general_calls.h"
#include "tests/support/im_loopback/im_loopback_fixture.h"
#include "tests/support/im_server/im_message_service.h"
#include "tests/support/im_server/im_schema.h"
#include "tests/support/wait_until.h"

namespace core::stn::testing {
namespace {

using qtest::GeneralCalls;
using qtest::im::ImMessageService;
using qtest::im::ImRequest;
using qtest::im::ImServerState;
using qtest::im::ImStoredMessage;
using qtest::im::PbMessage;

// The service's clock is pinned to this value, so the time in an acknowledgement can be compared
// exactly. KeepFromBob adds the uid to it, which gives kept messages distinct times in uid order.
constexpr int64_t kServerTime = 1700000123456;

// Results arrive on the transport's thread; the test reads them on its own.
class SendCalls : public SendMsgCallback, public qtest::CallLog {
 public:
  // The id is written before the log entry, so once "prepared" can be read the id is set too.
  void onPrepared(int64_t messageId, int64_t) override {
    id = messageId;
    Add("prepared");
  }
  void onMediaUploaded(const std::string& url) override { Add("uploaded " + url); }
  void onSuccess(int64_t uid, int64_t timestamp) override {
    Add("success " + std::to_string(uid) + " " + std::to_string(timestamp));
  }
  void onFailure(int code) override { Add("failure " + std::to_string(code)); }
  // Leaves no entry, so progress reports cannot shift the number of entries SendText waits for.
  void onProgress(int64_t, int64_t) override {}
  int64_t id = 0;
};

class LoadCalls : public LoadRemoteMessagesCallback, public qtest::CallLog {
 public:
  // One string carries outcome, count and order: uids 3 and 2 give "success 3 2", an empty list
  // gives plain "success".
  void onSuccess(const std::vector<TMessage>& messages) override {
    std::string uids;
    for (const TMessage& m : messages) uids += " " + std::to_string(m.messageUid);
    Add("success" + uids);
  }
  void onFailure(int code) override { Add("failure " + std::to_string(code)); }
};

class MessageLoopbackThreads : public qtest::ImLoopbackFixture {
 protected:
  // A fatal assertion leaves just the function it stands in, so the base set-up and the login are
  // wrapped: without that a failed login would still run the steps after it.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ImLoopbackFixture::SetUp());
    service_.SetClock([] { return kServerTime; });
    ASSERT_NO_FATAL_FAILURE(LogInWithCachedRoute("alice"));
    ASSERT_TRUE(WaitForCaughtUp()) << Describe();
    // Type 1 is what SendText and KeepFromBob use. It is registered before a test stores a
    // message, because the tests read rows of this type back.
    MessageDB::Instance()->RegisterMessageFlag(1, 3);
  }

  // Copies the messages out while Update runs, so the result is a snapshot: to see the effect of a
  // later recall or delete a test has to call this again.
  std::vector<ImStoredMessage> Kept(const std::string& user) {
    std::vector<ImStoredMessage> out;
    server_.Update([&](ImServerState& state) { out = state.messages(user); });
    return out;
  }
  // Keeps just the publishes on the given topic, so requests made by the login or by pulls do not
  // disturb a check on the count.
  std::vector<ImRequest> Published(const std::string& topic) {
    std::vector<ImRequest> out;
    for (const ImRequest& r : server_.requests()) {
      if (r.kind == ImRequest::kPublish && r.topic == topic) out.push_back(r);
    }
    return out;
  }
  // Texts bob sent to alice, kept by the server for both; their uids.
  std::vector<int64_t> KeepFromBob(const std::vector<std::string>& texts) {
    // The server's copy names the conversation as the sender sees it, so the target is alice. On
    // alice's side the same message belongs to the conversation with bob, which the history test
    // checks.
    PbMessage conversation("Conversation");
    conversation.Set("conversation_type", int64_t{0})
        .Set("target_id", "alice")
        .Set("conversation_line", int64_t{0});
    std::vector<int64_t> uids;
    server_.Update([&](ImServerState& state) {
      for (const std::string& text : texts) {
        PbMessage content("MessageContent");
        content.Set("content_type", int64_t{1}).Set("searchable_content", text);
        // Uids are taken in the order of the texts and both users get the same uid. With uid 5 the
        // time becomes 1700000123461.
        int64_t uid = state.NextUid();
        PbMessage message("Message");
        message.Set("conversation", conversation)
            .Set("sender_user_id", "bob")
            .Set("content", content)
            .Set("message_id", uid)
            .Set("server_timestamp", kServerTime + uid);
        state.AddMessage("alice", uid, message.Bytes());
        state.AddMessage("bob", uid, message.Bytes());
        uids.push_back(uid);
      }
    });
    return uids;
  }
  // Sends a text from alice to bob and waits for its end.
  int64_t SendText(const std::string& text, SendCalls& calls) {
    // Waits for two entries, "prepared" and the end. A failed send after "prepared" also makes
    // two, so callers check the log or the store for the outcome. The result stays 0 when no id
    // was reported.
    TMessage m;
    m.conversationType = kConversationTypeSingle;
    m.target = "bob";
    m.content.type = 1;
    m.content.searchableContent = text;
    SendMessage(m, &calls, 0);
    EXPECT_TRUE(calls.WaitFor(2));
    return calls.id;
  }

  // Built on the base fixture's server, which as part of the base is constructed before this
  // member and destroyed after it.
  ImMessageService service_{server_};
};

TEST_F(MessageLoopbackThreads, SentTextGoesFromSendingToSentWithTheServersUid) {
  SendCalls calls;
  int64_t id = SendText("hello bob", calls);
  ASSERT_GT(id, 0);
  std::vector<ImStoredMessage> kept = Kept("bob");
  ASSERT_EQ(kept.size(), 1u);
  // The server picks the uid, so it is read from bob's copy and then looked for in the report and
  // in alice's row.
  const int64_t uid = kept[0].uid;
  EXPECT_EQ(calls.Get(),
            (std::vector<std::string>{
                "prepared", "success " + std::to_string(uid) + " " + std::to_string(kServerTime)}));
  TMessage stored = MessageDB::Instance()->GetMessageById(id);
  EXPECT_EQ(stored.status, kMessageStatusSent);
  EXPECT_EQ(stored.messageUid, uid);
  EXPECT_EQ(stored.timestamp, kServerTime);

  // The server kept what the client sent, from the account.
  std::unique_ptr<PbMessage> message = PbMessage::Parse("Message", kept[0].bytes);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->Str("sender_user_id"), "alice");
  EXPECT_EQ(message->Sub("content")->Str("searchable_content"), "hello bob");
  // One send leaves a copy with both users, and bob's message head moves to its uid.
  EXPECT_EQ(Kept("alice").size(), 1u);
  EXPECT_EQ(server_.heads("bob").message, uid);
}

// A recall keeps the server's copy and the local row but replaces their content with a type 80
// notice, unlike a delete, which removes the server's copies.
TEST_F(MessageLoopbackThreads, RecallRoundTripTurnsBothCopiesIntoNotices) {
  SendCalls sent;
  int64_t id = SendText("oops", sent);
  const int64_t uid = Kept("bob").at(0).uid;

  GeneralCalls recall;
  RecallMessage(uid, &recall);
  ASSERT_TRUE(recall.WaitFor(1));
  EXPECT_EQ(recall.Get(), std::vector<std::string>{"success"});
  TMessageContent local = MessageDB::Instance()->GetMessageById(id).content;
  EXPECT_EQ(local.type, kContentTypeRecall);
  EXPECT_EQ(local.content, "alice");
  EXPECT_EQ(local.binaryContent, std::to_string(uid));
  std::unique_ptr<PbMessage> bobs = PbMessage::Parse("Message", Kept("bob").at(0).bytes);
  EXPECT_EQ(bobs->Sub("content")->Int("content_type"), kContentTypeRecall);
}

TEST_F(MessageLoopbackThreads, RecallOfAnotherUsersMessageIsRefusedAndChangesNothing) {
  // A message bob sent to alice, kept by the server under a uid alice knows.
  const int64_t uid = KeepFromBob({"from bob"}).at(0);
  // The row is inserted by hand with the uid the server knows, so a recall applied in spite of the
  // refusal would have a row to change.
  TMessage received;
  received.conversationType = kConversationTypeSingle;
  received.target = "bob";
  received.from = "bob";
  received.direction = kMessageDirectionReceive;
  received.status = kMessageStatusReceived;
  received.messageUid = uid;
  received.timestamp = kServerTime;
  received.content.type = 1;
  received.content.searchableContent = "from bob";
  int64_t id = MessageDB::Instance()->InsertMessage(received);
  ASSERT_GT(id, 0);

  GeneralCalls recall;
  RecallMessage(uid, &recall);
  ASSERT_TRUE(recall.WaitFor(1));
  // The server's status code reaches the caller unchanged, not mapped to one of the client's own
  // negative codes.
  EXPECT_EQ(recall.Get(), std::vector<std::string>{
                              "failure " + std::to_string(qtest::im::kStatusMessageRefused)});
  EXPECT_EQ(MessageDB::Instance()->GetMessageById(id).content.type, 1);
  std::unique_ptr<PbMessage> kept = PbMessage::Parse("Message", Kept("bob").at(0).bytes);
  EXPECT_EQ(kept->Sub("content")->Str("searchable_content"), "from bob");
}

TEST_F(MessageLoopbackThreads, DeleteRoundTripSendsTheExactBodyAndRemovesTheCopies) {
  SendCalls sent;
  int64_t id = SendText("to be deleted", sent);
  const int64_t uid = Kept("bob").at(0).uid;

  GeneralCalls remove;
  DeleteRemoteMessage(uid, &remove);
  ASSERT_TRUE(remove.WaitFor(1));
  EXPECT_EQ(remove.Get(), std::vector<std::string>{"success"});
  std::vector<ImRequest> deletes = Published("MD");
  ASSERT_EQ(deletes.size(), 1u);
  // Compared byte for byte: uid 7 would have to give {"messageId":7}, with no spaces.
  EXPECT_EQ(deletes[0].payload, "{\"messageId\":" + std::to_string(uid) + "}");
  EXPECT_TRUE(Kept("bob").empty());
  EXPECT_TRUE(Kept("alice").empty());
  // The local row outlives the delete: it stays under its id as a type 81 notice that carries the
  // uid as text.
  TMessageContent local = MessageDB::Instance()->GetMessageById(id).content;
  EXPECT_EQ(local.type, kContentTypeDelete);
  EXPECT_EQ(local.binaryContent, std::to_string(uid));
}

TEST_F(MessageLoopbackThreads, HistoryIsStoredAndReportedNewestFirst) {
  const std::vector<int64_t> uids = KeepFromBob({"one", "two", "three"});
  auto success = [](std::initializer_list<int64_t> list) {
    std::string out = "success";
    for (int64_t uid : list) out += " " + std::to_string(uid);
    return out;
  };

  LoadCalls all;
  // A before uid of 0 starts at the newest message, and the count of 10 exceeds the three kept, so
  // the whole history comes back.
  LoadRemoteMessages(kConversationTypeSingle, "bob", 0, 0, 10, &all);
  ASSERT_TRUE(all.WaitFor(1));
  EXPECT_EQ(all.Get(), std::vector<std::string>{success({uids[2], uids[1], uids[0]})});
  // The row ids are remembered to show later that a second load finds the same rows.
  std::vector<int64_t> ids;
  for (int64_t uid : uids) {
    TMessage stored = MessageDB::Instance()->GetMessageByUid(uid);
    ids.push_back(stored.messageId);
    EXPECT_GT(stored.messageId, 0) << uid;
    EXPECT_EQ(stored.target, "bob");
    EXPECT_EQ(stored.direction, kMessageDirectionReceive);
  }

  // Older than the newest, one at a time; loaded again, nothing is doubled.
  LoadCalls older;
  // Two messages are older than uids[2], but the count of 1 takes the newer of them, uids[1], not
  // the oldest.
  LoadRemoteMessages(kConversationTypeSingle, "bob", 0, uids[2], 1, &older);
  ASSERT_TRUE(older.WaitFor(1));
  EXPECT_EQ(older.Get(), std::vector<std::string>{success({uids[1]})});
  EXPECT_EQ(MessageDB::Instance()->GetMessageByUid(uids[1]).messageId, ids[1]);
  // Loading an older message must not pull the conversation's time back from that of the newest
  // one.
  EXPECT_EQ(MessageDB::Instance()->GetConversation(0, "bob", 0).timestamp, kServerTime + uids[2]);

  LoadCalls none;
  // Nothing is older than the first message, and an empty history is a success without uids, not a
  // failure.
  LoadRemoteMessages(kConversationTypeSingle, "bob", 0, uids[0], 10, &none);
  ASSERT_TRUE(none.WaitFor(1));
  EXPECT_EQ(none.Get(), std::vector<std::string>{"success"});
}

}  // namespace
}  // namespace core::stn::testing
