// The packer in the real transport, against a loopback long-link server.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/mqtt_task.h"
#include "core/proto/src/mqtt/mqtt_command.h"
#include "core/proto/src/payload_cipher.h"
#include "core/proto/src/transport_hooks.h"
#include "core/stn/stn_logic.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/fake_mqtt.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/longlink_test_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace core::proto {
namespace {

// An upper bound for each wait in milliseconds, not a fixed delay.
constexpr int kWaitMs = 20000;
const std::string kMqttLonglinkLoopbackKey = "loopback-key-016";

// The callback hub's part in a task's life: it owns the protocol's task
// objects and deletes them when the transport ends them.
class OwningProtocol : public qtest::FakeProtocol {
 public:
  // The base class runs first, while the task object still exists; after the delete nothing may
  // use user_context.
  int OnTaskEnd(uint32_t taskid, void* user_context, int error_type, int error_code) override {
    int result = FakeProtocol::OnTaskEnd(taskid, user_context, error_type, error_code);
    delete static_cast<core::stn::MQTTTask*>(user_context);
    return result;
  }
};

// Runs the transport against a server on the loopback address. SetUp installs the keys, callbacks
// and hooks before it fires the create signal, so they are in place when the transport starts, and
// TearDown fires the destroy signal before it takes the callbacks away.
class MqttLongLinkThreads : public testing::Test {
 protected:
  void SetUp() override {
    ClearPayloadKeys();
    SetBuiltinPayloadKey(kMqttLonglinkLoopbackKey);
    app_ = std::make_unique<qtest::FakeAppCallback>(folder_.path());
    app_->Install();
    protocol_.Install();
    InstallTransportHooks();
    // The server is a member and so is built before SetUp runs, which is why its port is known
    // here.
    core::stn::SetLongLinkAddress("127.0.0.1", {server_.port()}, "127.0.0.1");
    core::baseevent::GetSignalOnCreate()();
  }

  void TearDown() override {
    core::baseevent::GetSignalOnDestroy()();
    protocol_.Uninstall();
    // Drops the address so that it does not outlast this fixture's server.
    core::stn::SetLongLinkAddress("", {}, "");
    app_.reset();
    ClearPayloadKeys();
  }

  // Returns a copy of the earliest received packet of the type, or nullopt if none has arrived
  // yet, so a caller must first wait for something that implies its arrival.
  std::optional<qtest::LongLinkTestServer::Received> FirstOfType(uint8_t type) {
    for (const auto& packet : server_.received()) {
      if (packet.type == type) return packet;
    }
    return std::nullopt;
  }

  // Declared first and therefore destroyed last, after the app callback that was given its path.
  qtest::TempDir folder_{"mqtt_longlink_loopback_test"};
  std::unique_ptr<qtest::FakeAppCallback> app_;
  OwningProtocol protocol_;
  qtest::LongLinkTestServer server_;
};

// Follows one publish task both ways: the server decrypts the request and answers with an
// encrypted text, and the protocol must receive that text decrypted.
TEST_F(MqttLongLinkThreads, PublishIsEncryptedAndItsAnswerDecrypted) {
  // Guards seen_payload, which the server's answer callback writes and the test body reads.
  std::mutex mutex;
  std::string seen_payload;
  server_.SetPublishAnswer([&](uint16_t packet_id, const std::string& topic,
                               const std::string& payload) -> std::optional<std::string> {
    std::lock_guard<std::mutex> lock(mutex);
    seen_payload = DecodeData(payload);
    return qtest::mqtt::MakeServerPubAck(packet_id, 0, EncodeData("ack:" + topic));
  });
  core::stn::Task task;
  task.cmdid = kMqttCmdPublish;
  task.channel_select = core::stn::kChannelLong;
  core::stn::StartTask(task);
  // An answer can only come after the callback has run, so seen_payload is filled once this wait
  // succeeds.
  ASSERT_TRUE(protocol_.WaitForAnswers(1, kWaitMs));

  std::string id = std::to_string(task.taskid);
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ("request " + id, seen_payload);
  }
  auto connect = FirstOfType(qtest::mqtt::kConnect);
  ASSERT_TRUE(connect);
  EXPECT_EQ(0x10, connect->first_byte);
  auto publish = FirstOfType(qtest::mqtt::kPublish);
  ASSERT_TRUE(publish);
  // 0x3B is PUBLISH with dup, QoS 1 and retain set.
  EXPECT_EQ(0x3B, publish->first_byte);
  // The request's clear text must not appear anywhere in the bytes sent.
  EXPECT_EQ(std::string::npos, publish->raw.find("request"));

  auto answers = protocol_.answers();
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ(task.taskid, answers[0].taskid);
  // The body is one zero byte followed by the decrypted answer. The count constructor is needed
  // because a "\0" literal would convert to an empty string.
  EXPECT_EQ(std::string(1, '\0') + "ack:fake/topic/" + id, answers[0].body);
  ASSERT_TRUE(protocol_.WaitForTaskEnds(1, kWaitMs));
  EXPECT_EQ(0, protocol_.TaskEndOf(task.taskid).err_type);
}

TEST_F(MqttLongLinkThreads, Qos1PushIsAcknowledgedWithItsIdentifier) {
  // No task is started here, so the connection has to be requested explicitly; the server can push
  // only once a client is connected.
  core::stn::MakeSureLongLinkConnected();
  ASSERT_TRUE(server_.WaitForConnections(1, kWaitMs));

  ASSERT_TRUE(server_.Push("MS", "notice", 1, 0x0102));
  ASSERT_TRUE(protocol_.WaitForPushes(1, kWaitMs));
  EXPECT_EQ("MS", protocol_.pushes()[0].body);
  EXPECT_EQ("notice", protocol_.pushes()[0].extend);

  ASSERT_TRUE(
      qtest::WaitUntil([&] { return FirstOfType(qtest::mqtt::kPubAck).has_value(); }, kWaitMs));
  // The two bytes of 0x0102 differ, so an identifier written in the wrong byte order would fail
  // here.
  EXPECT_EQ(qtest::mqtt::MakePubAck(0x0102), FirstOfType(qtest::mqtt::kPubAck)->raw);
  // The acknowledgement is itself a task, so it ends through OnTaskEnd like any other.
  ASSERT_TRUE(protocol_.WaitForTaskEnds(1, kWaitMs));
  // Its own task id, apart from every running task's, carries the packet id.
  EXPECT_EQ(0x0102u, protocol_.task_ends()[0].taskid & 0xFFFF);
  EXPECT_GT(protocol_.task_ends()[0].taskid, core::stn::kTaskIdCount);
  EXPECT_EQ(0, protocol_.task_ends()[0].err_type);

  // QoS 0 needs no acknowledgement.
  ASSERT_TRUE(server_.Push("MS", "plain", 0));
  ASSERT_TRUE(protocol_.WaitForPushes(2, kWaitMs));
  // Both pushes have been delivered by now, and the one PUBACK counted must be the one for the QoS
  // 1 push.
  size_t acks = 0;
  for (const auto& packet : server_.received()) acks += packet.type == qtest::mqtt::kPubAck;
  EXPECT_EQ(1u, acks);
}

}  // namespace
}  // namespace core::proto
