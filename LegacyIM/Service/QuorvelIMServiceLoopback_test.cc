// Sends, recalls and uploads through the bridge's adapters over the real core,
// against the IM test server on loopback: each ends exactly once, a cancelled
// one included.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/GeneralUpdateMediaCallback.h"
#include "LegacyIM/Service/QuorvelBridgeLoopback_test.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "LegacyIM/Service/RecallMessageCallback.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelRecallMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "core/proto/src/business/media_upload.h"
#include "core/proto/src/business/message_operations.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_logic.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/call_log.h"
#include "tests/support/im_loopback/im_loopback_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"

namespace {

using qtest::im::ImFault;
using qtest::im::ImScript;

// The final calls one operation received; shared with the blocks, which may
// run after a failed test body has returned, and for the two searches on the
// core's thread.
using Finals = qtest::CallLog;

// Counts the requests the loopback server has recorded, so a test can tell when an operation is
// really in flight. The cancellation tests share one order: log in, script silence for a topic,
// start the operation, wait for its request to arrive, log out, then run the main queue until a
// final call is logged. Each then compares the whole log after Settle, so a second final call
// fails the test just as a wrong one does.
class IMServiceLoopback : public qtest::BridgeLoopbackTest {
 protected:
  static QuorvelIMService& service() { return QuorvelIMService::sharedQuorvelIMService(); }
  size_t Requests(const std::string& topic) {
    size_t n = 0;
    for (const auto& r : server_.requests()) n += r.topic == topic ? 1 : 0;
    return n;
  }
  // Waits until more than `before` requests of the topic are recorded. With the default 0 a single
  // earlier request is enough, so a test that may already have caused some has to pass its own
  // count.
  bool ServerGot(const std::string& topic, size_t before = 0) {
    return qtest::WaitUntil([&] { return Requests(topic) > before; });
  }
};

TEST_F(IMServiceLoopback, ASendAndItsRecallEachEndOnce) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  auto finals = std::make_shared<Finals>();
  // The blocks copy the shared pointer, not this reference, so the log stays alive for a final
  // call that comes after the test has returned.
  Finals& send = *finals;
  auto conversation = QuorvelConversation::initWithConversationType(0, qtest::kBob.id, 0);
  std::shared_ptr<QuorvelMessage> message = service().send(
      conversation, std::make_shared<QuorvelTextMessageContent>("hello bob"),
      [finals](int64_t uid, int64_t) { finals->Add("success " + std::to_string(uid > 0)); },
      [finals](int code) { finals->Add("error " + std::to_string(code)); });
  // Checked before the main queue has run, so the local id has to be there as soon as send
  // returns, ahead of any answer from the server.
  EXPECT_GT(message->messageId, 0);
  ASSERT_TRUE(MainQueueUntil([&] { return !send.Get().empty(); })) << Describe();
  Settle();
  // Comparing with a one-entry list, instead of looking at the first entry, is what shows that no
  // second final call came.
  EXPECT_EQ(send.Get(), std::vector<std::string>{"success 1"});
  // The object returned by send is updated in place: status 1 after a success, 2 in the cancelled
  // test below.
  EXPECT_EQ(message->status, 1);

  auto recallFinals = std::make_shared<Finals>();
  Finals& recall = *recallFinals;
  // The recall names the message by its messageUid, so it has to wait for the send's success. The
  // adapter is also given the message, whose content is checked afterwards.
  core::stn::RecallMessage(
      message->messageUid,
      new RecallMessageCallback(
          [recallFinals] { recallFinals->Add("success"); },
          [recallFinals](int code) { recallFinals->Add("error " + std::to_string(code)); },
          message));
  ASSERT_TRUE(MainQueueUntil([&] { return !recall.Get().empty(); })) << Describe();
  Settle();
  EXPECT_EQ(recall.Get(), std::vector<std::string>{"success"});
  // A successful recall replaces the text content of the same message object with a notice. If the
  // text were still there, the cast would give null and the assertion would stop the test before
  // the dereference.
  auto notice = std::dynamic_pointer_cast<QuorvelRecallMessageContent>(message->content);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->operatorUserId, qtest::kAlice.id);
}

TEST_F(IMServiceLoopback, ASendHeldAtLogoutEndsOnceAsCancelledAndItsRowReadsFailed) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  // The silence has to be scripted before the send, or the server could answer and the send would
  // end as a success.
  server_.ScriptTopic("MS", ImScript{ImFault::kSilence, 0, 1});
  auto finals = std::make_shared<Finals>();
  Finals& send = *finals;
  std::shared_ptr<QuorvelMessage> message = service().send(
      QuorvelConversation::initWithConversationType(0, qtest::kBob.id, 0),
      std::make_shared<QuorvelTextMessageContent>("never answered"),
      [finals](int64_t, int64_t) { finals->Add("success"); },
      [finals](int code) { finals->Add("error " + std::to_string(code)); });
  // Kept apart from the message object, to find the row again after the second login.
  const int64_t id = message->messageId;
  ASSERT_GT(id, 0);
  // Logging out before the request has arrived would test a send that is still on its way out, not
  // one waiting for its answer.
  ASSERT_TRUE(ServerGot("MS")) << Describe();

  network().disconnect(true);
  ASSERT_TRUE(MainQueueUntil([&] { return !send.Get().empty(); })) << Describe();
  Settle();
  EXPECT_EQ(send.Get(),
            std::vector<std::string>{"error " + std::to_string(core::stn::kErrorCodeCanceled)});
  EXPECT_EQ(message->status, 2);

  // The status above was read from the object in memory. Reading the row through the store after a
  // new login checks that the failure was stored too.
  ASSERT_NO_FATAL_FAILURE(LogIn());
  EXPECT_EQ(core::stn::MessageDB::Instance()->GetMessageById(id).status,
            core::stn::kMessageStatusSendFailed);
}

TEST_F(IMServiceLoopback, AnUploadHeldAtLogoutEndsOnceAsCancelled) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  server_.ScriptTopic("GQNUT", ImScript{ImFault::kSilence, 0, 1});
  auto finals = std::make_shared<Finals>();
  Finals& upload = *finals;
  // The 2048 bytes are mere filler: the upload is held at its GQNUT request, which the server
  // leaves unanswered.
  core::stn::UploadGeneralMedia(
      "photo.jpg", std::string(2048, 'x'), 1,
      new GeneralUpdateMediaCallback(
          [finals](const std::string&) { finals->Add("success"); },
          [finals](int code) { finals->Add("error " + std::to_string(code)); }, nullptr));
  ASSERT_TRUE(ServerGot("GQNUT")) << Describe();

  network().disconnect(true);
  ASSERT_TRUE(MainQueueUntil([&] { return !upload.Get().empty(); })) << Describe();
  Settle();
  EXPECT_EQ(upload.Get(),
            std::vector<std::string>{"error " + std::to_string(core::stn::kErrorCodeCanceled)});
}

// Every other result adapter, held by a silent server when the user logs out.
TEST_F(IMServiceLoopback, EveryOperationHeldAtLogoutEndsOnceAsCancelled) {
  using Start = std::function<void(std::shared_ptr<Finals>)>;
  // Captures the log by value, so each block shares ownership of it and can run after its case is
  // over.
  auto error = [](std::shared_ptr<Finals> f) {
    return [f](int code) { f->Add("error " + std::to_string(code)); };
  };
  // The inner block takes arguments of any number and type and ignores them, so one helper fits
  // success blocks as different as those of joinChatroom and getRemoteMessages.
  auto success = [](std::shared_ptr<Finals> f) { return [f](auto&&...) { f->Add("success"); }; };
  auto bob = QuorvelConversation::initWithConversationType(0, qtest::kBob.id, 0);
  // Built by hand and not sent by this test. The recall needs just a message with a uid, and the
  // server is silent, so 4242 need not exist there.
  auto sent = std::make_shared<QuorvelMessage>();
  sent->conversation = bob;
  sent->messageUid = 4242;
  struct Case {
    const char* topic;
    Start start;
  };
  // The lambdas capture the test's locals by reference, which works because each start runs inside
  // the loop below, while those locals are alive.
  const Case cases[] = {
      {"CRJ", [&](auto f) { service().joinChatroom("room-1", success(f), error(f)); }},
      {"CRI", [&](auto f) { service().getChatroomInfo("room-1", 0, success(f), error(f)); }},
      {"CRMI", [&](auto f) { service().getChatroomMemberInfo("room-1", 5, success(f), error(f)); }},
      {"GC",
       [&](auto f) {
         service().createGroup(std::nullopt, "Team", std::nullopt, 0, {qtest::kBob.id}, {}, nullptr,
                               success(f), error(f));
       }},
      {"CHC",
       [&](auto f) {
         service().createChannel("News", "", 0, "", std::nullopt, success(f), error(f));
       }},
      {"CHS", [&](auto f) { service().searchChannel("news", success(f), error(f)); }},
      {"US", [&](auto f) { service().searchUser("bob", 0, 0, success(f), error(f)); }},
      {"LRM", [&](auto f) { service().getRemoteMessages(bob, 0, 20, success(f), error(f)); }},
      {"MR", [&](auto f) { service().recall(sent, success(f), error(f)); }},
  };
  const std::string cancelled = "error " + std::to_string(core::stn::kErrorCodeCanceled);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    // Every case logs in afresh, because the one before it ended with a logout.
    ASSERT_NO_FATAL_FAILURE(LogIn());
    server_.ScriptTopic(c.topic, ImScript{ImFault::kSilence, 0, 1});
    auto finals = std::make_shared<Finals>();
    // Requests pile up over the whole test, so the count is taken after the login and just before
    // the start. A request of this topic sent earlier then can't pass for the one being tested.
    const size_t before = Requests(c.topic);
    c.start(finals);
    ASSERT_TRUE(ServerGot(c.topic, before)) << Describe();

    network().disconnect(true);
    ASSERT_TRUE(MainQueueUntil([&] { return !finals->Get().empty(); })) << Describe();
    Settle();
    EXPECT_EQ(finals->Get(), std::vector<std::string>{cancelled});
  }
}

}  // namespace
