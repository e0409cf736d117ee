// For the push and pull tests: an open store (account "alice"), the process
// hub authenticated in a fresh session with its heads from the store, every
// hub event recorded, the transport faked, and retries held on a virtual
// clock until the test runs them.
#ifndef CORE_PROTO_SRC_SYNC_TEST_ENV_H_
#define CORE_PROTO_SRC_SYNC_TEST_ENV_H_

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_transport.h"

namespace core::stn::testing {

// Every event of the hub's message, receipt, setting and status interfaces,
// as one line each.
class SyncEvents : public ReceiveMessageCallback,
                   public MessageReceiptCallback,
                   public GetSettingCallback,
                   public ConnectionStatusCallback {
 public:
  // Uids 7 and 8 with more to come give "received [7,8] more", and an empty batch gives "received
  // []". The messages themselves pile up in received across calls.
  void onReceiveMessage(const std::vector<TMessage>& messages, bool hasMore) override {
    std::string uids;
    for (const TMessage& m : messages) {
      uids += (uids.empty() ? "" : ",") + std::to_string(m.messageUid);
    }
    lines.push_back("received [" + uids + "]" + (hasMore ? " more" : ""));
    received.insert(received.end(), messages.begin(), messages.end());
  }
  void onRecallMessage(const std::string& operatorId, int64_t uid) override {
    lines.push_back("recall " + std::to_string(uid) + " by " + operatorId);
  }
  void onDeleteMessage(const std::string& operatorId, int64_t uid) override {
    lines.push_back("delete " + std::to_string(uid) + " by " + operatorId);
  }
  void onMessageDelivered(const std::vector<TDeliveryEntry>& deliveries) override {
    for (const auto& [user, at] : deliveries) {
      lines.push_back("delivered " + user + " " + std::to_string(at));
    }
  }
  void onMessageRead(const std::vector<TReadEntry>& reads) override {
    for (const TReadEntry& r : reads) {
      lines.push_back("read " + std::to_string(r.conversationType) + "/" + r.target + "/" +
                      std::to_string(r.line) + " by " + r.userId + " " + std::to_string(r.readDt));
    }
  }
  void onSuccess(bool hasNewSetting) override {
    lines.push_back(hasNewSetting ? "settings new" : "settings nothing new");
  }
  void onFailure(int errorCode) override {
    lines.push_back("settings failure " + std::to_string(errorCode));
  }
  // Kept apart from lines, so a test can compare the other events exactly without status changes
  // in between.
  void onConnectionStatusChanged(int status) override { statuses.push_back(status); }

  std::vector<std::string> lines;
  std::vector<TMessage> received;
  std::vector<int> statuses;
};

// Drives the hub from both ends: Push feeds it server notices, and the requests it starts in reply
// wait in the fake transport to be decoded and answered by index. The hub, the store and the
// business state are process-wide, so SetUp and TearDown must bring them to a known state around
// each test.
class SyncTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    BusinessState::Instance().Reset();
    NextSessionGeneration();
    hub()->SetReceiveMessageCallback(&events_);
    hub()->SetMessageReceiptCallback(&events_);
    hub()->SetGetSettingCallback(&events_);
    hub()->SetConnectionStatusCallback(&events_);
    // Holds the call instead of running it, so a failed pull is tried again only when the test
    // calls RunRetry.
    hub()->SetRetryScheduler([this](int64_t delayMs, std::function<void()> call) {
      retries_.emplace_back(delayMs, std::move(call));
    });
    hub()->SetConnectionStatus(kConnectionStatusConnected);
    // The status callback is already installed, so the change to connected may have been recorded;
    // tests start from an empty list.
    events_.statuses.clear();
    // The heads must be in place before the hub counts as authenticated, so that pulls start from
    // what the store holds.
    ResetHeads();
    hub()->SetAuthed(true);
    transport_ = std::make_unique<qtest::FakeTransport>(*hub());
  }
  // The hub outlives the fixture, so every callback into events_ and the scheduler that captures
  // this must be removed here, or a later test would reach a destroyed object. The store is closed
  // down last, by the base class.
  void TearDown() override {
    transport_.reset();
    hub()->SetAuthed(false);
    hub()->ResetSyncState(SyncHeads());
    hub()->SetRetryScheduler({});
    // SetUp installs no clock; this clears one that a test may have set.
    hub()->SetClock({});
    hub()->SetReceiveMessageCallback(nullptr);
    hub()->SetMessageReceiptCallback(nullptr);
    hub()->SetGetSettingCallback(nullptr);
    hub()->SetConnectionStatusCallback(nullptr);
    // Set after the status callback is gone, so the logout is not recorded as an event of the
    // test.
    hub()->SetConnectionStatus(kConnectionStatusLogout);
    BusinessState::Instance().Reset();
    StoreTest::TearDown();
  }

  StnCallBack* hub() { return StnCallBack::Instance(); }
  MessageDB* store() { return MessageDB::Instance(); }

  // The hub's heads as a login reads them from the store.
  void ResetHeads() {
    SyncHeads heads;
    heads.message = store()->GetMessageHead();
    heads.chatroom = store()->GetChatroomHead();
    heads.setting = store()->GetUserSettingHead();
    // Receipt heads are kept by kind: 0 for deliveries, 1 for reads.
    heads.delivery = store()->GetReceiptHead(0);
    heads.read = store()->GetReceiptHead(1);
    hub()->ResetSyncState(heads);
  }

  size_t started() const { return transport_->started_count(); }
  // The request of task |index|, decoded as |T| after checking its topic.
  template <typename T>
  T RequestOf(size_t index, const std::string& topic) {
    T decoded;
    // Also catches LastRequest with nothing started: 0 - 1 wraps to the largest size_t, which
    // fails this check, and the test gets a default T and a recorded failure.
    if (index >= transport_->started_count()) {
      ADD_FAILURE() << "no task " << index;
      return decoded;
    }
    // The topic travels in the body and the encoded message in the extension, the same split Push
    // uses.
    qtest::FakeTransport::Request sent = transport_->Req2Buf(index);
    EXPECT_TRUE(sent.ok);
    EXPECT_EQ(sent.body, topic);
    EXPECT_TRUE(decoded.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
    return decoded;
  }
  template <typename T>
  T LastRequest(const std::string& topic) {
    return RequestOf<T>(transport_->started_count() - 1, topic);
  }
  std::string LastTopic() { return transport_->Req2Buf(transport_->started_count() - 1).body; }
  void AnswerLast(const std::string& payload) {
    transport_->Answer(started() - 1, qtest::FakeTransport::SuccessAnswer(payload));
  }
  void FailLast(uint8_t code) {
    transport_->Answer(started() - 1, qtest::FakeTransport::FailureAnswer(code));
  }

  void Push(const std::string& topic, const std::string& payload) {
    AutoBuffer body;
    body.Write(topic.data(), topic.size());
    AutoBuffer extend;
    extend.Write(payload.data(), payload.size());
    hub()->OnPush(0, 0, 0, body, extend);
  }
  // Eight bytes, highest first, filled from the last byte back: 258 becomes six zero bytes, then 1
  // and 2.
  static std::string Head(int64_t value) {
    std::string bytes(8, '\0');
    for (int i = 7; i >= 0; --i) {
      bytes[i] = static_cast<char>(value & 0xff);
      value >>= 8;
    }
    return bytes;
  }

  // Runs the oldest waiting retry and returns its delay; -1 when none waits.
  int64_t RunRetry() {
    if (retries_.empty()) return -1;
    // Taken out of the queue before it runs, because the call may schedule another retry, which
    // then waits at the back. Order is by scheduling and not by delay: 1000 queued before 500 runs
    // first.
    auto [delay, call] = std::move(retries_.front());
    retries_.pop_front();
    call();
    return delay;
  }
  size_t waiting_retries() const { return retries_.size(); }

  SyncEvents events_;
  std::deque<std::pair<int64_t, std::function<void()>>> retries_;
  std::unique_ptr<qtest::FakeTransport> transport_;
};

}  // namespace core::stn::testing

#endif  // CORE_PROTO_SRC_SYNC_TEST_ENV_H_
