// Pushes and sync pulls through the real transport against the IM test
// server on loopback. Retries run at once on the transport's queue; the waits
// they asked for are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/comm/messagequeue/message_queue.h"
#include "core/proto/src/business/login.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/call_log.h"
#include "tests/support/im_loopback/im_loopback_fixture.h"
#include "tests/support/im_server/im_schema.h"
#include "tests/support/im_server/im_sync_service.h"
#include "tests/support/wait_until.h"

namespace core::stn::testing {
namespace {

using qtest::im::ImRequest;
using qtest::im::ImSyncService;
using qtest::im::PbMessage;

class SettingEvents : public GetSettingCallback,
                      public MessageReceiptCallback,
                      public ConnectionStatusCallback,
                      public qtest::CallLog {
 public:
  void onConnectionStatusChanged(int status) override { Add("status " + std::to_string(status)); }
  void onSuccess(bool hasNew) override { Add(hasNew ? "settings new" : "settings nothing new"); }
  void onFailure(int code) override { Add("settings failure " + std::to_string(code)); }
  void onMessageDelivered(const std::vector<TDeliveryEntry>& deliveries) override {
    for (const auto& [user, at] : deliveries) Add("delivered " + user + " " + std::to_string(at));
  }
  void onMessageRead(const std::vector<TReadEntry>& reads) override {
    for (const TReadEntry& r : reads) {
      Add("read " + std::to_string(r.conversationType) + "/" + r.target + " by " + r.userId);
    }
  }
};

class SyncLoopbackThreads : public qtest::ImLoopbackFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ImLoopbackFixture::SetUp());
    StnCallBack* hub = StnCallBack::Instance();
    hub->SetGetSettingCallback(&events_);
    hub->SetMessageReceiptCallback(&events_);
    hub->SetConnectionStatusCallback(&events_);
    hub->SetRetryScheduler([this](int64_t delayMs, std::function<void()> call) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        delays_.push_back(delayMs);
      }
      using namespace MessageQueue;
      AsyncInvoke(call, QueueAsyncHandler(CurrentThreadMessageQueue()));
    });
  }
  void TearDown() override {
    Disconnect(0);
    ImLoopbackFixture::TearDown();
    StnCallBack* hub = StnCallBack::Instance();
    hub->SetGetSettingCallback(nullptr);
    hub->SetMessageReceiptCallback(nullptr);
    hub->SetConnectionStatusCallback(nullptr);
    hub->SetRetryScheduler({});
  }

  std::vector<ImRequest> Published(const std::string& topic) {
    std::vector<ImRequest> out;
    for (const ImRequest& r : server_.requests()) {
      if ((r.kind == ImRequest::kPublish || r.kind == ImRequest::kIm) && r.topic == topic) {
        out.push_back(r);
      }
    }
    return out;
  }
  int64_t KnownVersion(const ImRequest& request) {
    std::unique_ptr<PbMessage> version = PbMessage::Parse("SyncVersion", request.payload);
    return version ? version->Int("known_version") : -1;
  }
  std::string Describe() {
    std::string out = ImLoopbackFixture::Describe();
    for (const std::string& line : events_.Get()) out += "\n event " + line;
    return out;
  }

  ImSyncService sync_{server_};
  SettingEvents events_;
  std::mutex mutex_;
  std::vector<int64_t> delays_;
};

std::string Head(int64_t value) {
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i, value >>= 8) bytes[i] = static_cast<char>(value & 0xff);
  return bytes;
}

// The settings head the CONNACK announces is pulled once the messages are
// caught up; a later notice pulls from the head the store reached.
TEST_F(SyncLoopbackThreads, SettingsAboveTheLocalHeadArePulledAfterCatchUp) {
  sync_.AddSetting("alice", 100, "first", "one", 7);
  LogInWithCachedRoute("alice");
  ASSERT_TRUE(qtest::WaitUntil([&] { return events_.Has("settings new"); })) << Describe();
  EXPECT_EQ("one", MessageDB::Instance()->GetUserSetting(100, "first"));
  EXPECT_EQ(kConnectionStatusReceiving, GetConnectionStatus());
  std::vector<ImRequest> pulls = Published("UG");
  ASSERT_EQ(1u, pulls.size()) << Describe();
  EXPECT_EQ(0, KnownVersion(pulls[0]));
  // The messages were pulled first.
  std::vector<ImRequest> all = server_.requests();
  auto first_of = [&](const std::string& topic) {
    return std::find_if(all.begin(), all.end(),
                        [&](const ImRequest& r) { return r.topic == topic; }) -
           all.begin();
  };
  EXPECT_LT(first_of("MP"), first_of("UG"));

  int64_t head = sync_.AddSetting("alice", 100, "second", "two", 10);
  ASSERT_TRUE(server_.Push("alice", "UN", Head(head)));
  ASSERT_TRUE(qtest::WaitUntil([&] {
    return MessageDB::Instance()->GetUserSetting(100, "second") == "two";
  })) << Describe();
  pulls = Published("UG");
  ASSERT_EQ(2u, pulls.size()) << Describe();
  EXPECT_EQ(7, KnownVersion(pulls[1]));
}

// A catch-up answer the client cannot read (as with a server clock a day
// ahead) is a failed pull that is tried again, never a catch-up.
TEST_F(SyncLoopbackThreads, AnUnreadablePullAnswerIsRetriedNotTakenForCaughtUp) {
  server_.ScriptTopic("MP", {qtest::im::ImFault::kGarbage, 0, 1});
  LogInWithCachedRoute("alice");
  ASSERT_TRUE(qtest::WaitUntil([] { return GetConnectionStatus() == kConnectionStatusReceiving; }))
      << Describe();
  EXPECT_EQ(2u, Published("MP").size()) << Describe();
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(1u, delays_.size());
}

// When no answer can be read, the pulls end as failed pulls do: ten retries,
// then status -1, and the stream never reads as caught up.
TEST_F(SyncLoopbackThreads, PullAnswersThatAreNeverReadableEndInAFailure) {
  server_.ScriptTopic("MP", {qtest::im::ImFault::kGarbage, 0, -1});
  LogInWithCachedRoute("alice");
  ASSERT_TRUE(qtest::WaitUntil([&] { return events_.Has("status -1"); })) << Describe();
  EXPECT_EQ(11u, Published("MP").size()) << Describe();
  EXPECT_FALSE(events_.Has("status 1")) << Describe();
  EXPECT_EQ(kConnectionStatusUnconnected, GetConnectionStatus());
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ((std::vector<int64_t>{500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000}),
            delays_);
}

TEST_F(SyncLoopbackThreads, NothingNewerIsASuccessThatReachesTheAnnouncedHead) {
  server_.Update([](qtest::im::ImServerState& state) { state.heads("alice").setting = 5; });
  LogInWithCachedRoute("alice");
  ASSERT_TRUE(qtest::WaitUntil([&] { return events_.Has("settings nothing new"); })) << Describe();
  EXPECT_EQ(5, StnCallBack::Instance()->sync_state().settings.local_head.load());
  EXPECT_EQ(1u, Published("UG").size());
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_TRUE(delays_.empty());
}

TEST_F(SyncLoopbackThreads, ReceiptsArePulledStoredAndReported) {
  sync_.AddDelivery("alice", "bob", 1000);
  sync_.AddRead("alice", 0, "alice", 0, "bob", 1500);
  sync_.AddRead("alice", 1, "g1", 0, "carol", 1600);
  LogInWithCachedRoute("alice");
  ASSERT_TRUE(qtest::WaitUntil([&] {
    return events_.Has("delivered bob 1000") && events_.Has("read 0/bob by bob") &&
           events_.Has("read 1/g1 by carol");
  })) << Describe();
  MessageDB* store = MessageDB::Instance();
  EXPECT_EQ(1000, store->GetMessageDelivery(0, "bob")["bob"]);
  EXPECT_EQ(1500, store->GetConversationRead(0, "bob", 0)["bob"]);
  EXPECT_EQ(1600, store->GetConversationRead(1, "g1", 0)["carol"]);
  ASSERT_TRUE(qtest::WaitUntil([&] { return store->GetReceiptHead(1) == 3; })) << Describe();
  EXPECT_EQ(1, store->GetReceiptHead(0));

  // A notice of a newer receipt pulls from the stored head.
  int64_t version = sync_.AddDelivery("alice", "carol", 2000);
  ASSERT_TRUE(server_.Push("alice", "RCN", Head(version)));
  ASSERT_TRUE(qtest::WaitUntil([&] { return events_.Has("delivered carol 2000"); })) << Describe();
  std::vector<ImRequest> pulls = Published("RCP");
  ASSERT_EQ(2u, pulls.size()) << Describe();
  EXPECT_EQ(0, KnownVersion(pulls[0]));
  EXPECT_EQ(1, KnownVersion(pulls[1]));
}

// A private text from |sender| to alice, as the server keeps or pushes it.
std::string ServerText(const std::string& sender, const std::string& text, int64_t uid = 0) {
  PbMessage conversation("Conversation");
  conversation.Set("conversation_type", int64_t{0})
      .Set("target_id", "alice")
      .Set("conversation_line", int64_t{0});
  PbMessage content("MessageContent");
  content.Set("content_type", int64_t{1}).Set("searchable_content", text);
  PbMessage message("Message");
  message.Set("conversation", conversation)
      .Set("sender_user_id", sender)
      .Set("content", content)
      .Set("server_timestamp", int64_t{1000} + uid);
  if (uid != 0) message.Set("message_id", uid);
  return message.Bytes();
}

std::string RecallOf(int64_t uid, const std::string& sender) {
  PbMessage recall("RecallNotification");
  recall.Set("message_id", uid).Set("sender_user_id", sender);
  return recall.Bytes();
}

TEST_F(SyncLoopbackThreads, PushedMessagesAreStoredOnceAndRecalledOnlyByTheirSender) {
  LogInWithCachedRoute("alice");
  ASSERT_TRUE(qtest::WaitUntil([] { return GetConnectionStatus() == kConnectionStatusReceiving; }))
      << Describe();
  ASSERT_TRUE(server_.Push("alice", "MS", ServerText("bob", "twice", 7)));
  ASSERT_TRUE(server_.Push("alice", "MS", ServerText("bob", "twice", 7)));
  // A recall that comes before its message.
  ASSERT_TRUE(server_.Push("alice", "RMN", RecallOf(42, "bob")));
  ASSERT_TRUE(server_.Push("alice", "MS", ServerText("bob", "early recall", 42)));
  // A recall by someone else than the sender.
  ASSERT_TRUE(server_.Push("alice", "MS", ServerText("bob", "kept", 43)));
  ASSERT_TRUE(server_.Push("alice", "RMN", RecallOf(43, "carol")));
  // Pushes of one connection are handled in order: the last one stored means
  // every earlier one was handled.
  ASSERT_TRUE(server_.Push("alice", "MS", ServerText("bob", "last", 44)));
  MessageDB* store = MessageDB::Instance();
  ASSERT_TRUE(qtest::WaitUntil([&] { return store->GetMessageByUid(44).messageId > 0; }))
      << Describe();

  EXPECT_EQ(1u, Query("SELECT _id FROM t_message WHERE _uid=7").size());
  TMessage recalled = store->GetMessageByUid(42);
  EXPECT_EQ(80, recalled.content.type);
  EXPECT_EQ("bob", recalled.content.content);
  TMessage kept = store->GetMessageByUid(43);
  EXPECT_EQ(1, kept.content.type);
  EXPECT_EQ("kept", kept.content.searchableContent);
}

// The server drops the link while it answers the second batch; the client
// pulls again from the head it stored and ends with every message once.
TEST_F(SyncLoopbackThreads, PullCutByTheServerResumesFromTheStoredHead) {
  server_.Update([](qtest::im::ImServerState& state) {
    for (int i = 1; i <= 6; ++i)
      state.AddMessage("alice", ServerText("bob", "m" + std::to_string(i)));
  });
  sync_.SetBatchSize(2);
  std::atomic<int> pulls{0};
  server_.Handle("MP", [&](const ImRequest& request) {
    // The second batch is answered by closing the link instead.
    if (++pulls == 2)
      server_.Script(qtest::im::ImPoint::kPublish, {qtest::im::ImFault::kClose, 0, 1});
    return sync_.PullMessages(request);
  });
  LogInWithCachedRoute("alice");
  MessageDB* store = MessageDB::Instance();
  ASSERT_TRUE(qtest::WaitUntil([&] {
    return store->GetMessageHead() == 6 && GetConnectionStatus() == kConnectionStatusReceiving;
  })) << Describe();
  EXPECT_EQ((Rows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}}),
            Query("SELECT _uid FROM t_message ORDER BY _uid"));
  // Only the first pull started from nothing; the rest from a stored head.
  std::vector<int64_t> froms;
  for (const ImRequest& r : Published("MP")) {
    // What the client still sent on the closing link is not read.
    if (!r.readable) continue;
    std::unique_ptr<PbMessage> pull = PbMessage::Parse("PullMessageRequest", r.payload);
    froms.push_back(pull ? pull->Int("current_version") : -1);
  }
  ASSERT_GE(froms.size(), 4u) << Describe();
  EXPECT_EQ(0, froms[0]);
  EXPECT_EQ(1, std::count(froms.begin(), froms.end(), 0));
  for (int64_t from : froms) {
    EXPECT_TRUE(from == 0 || from == 2 || from == 4 || from == 6) << from << Describe();
  }
}

}  // namespace
}  // namespace core::stn::testing
