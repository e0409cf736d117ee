#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/fake_failure_capture.h"

namespace {

namespace dispatch = platform::dispatch;
using Capture = FakeFailureCapture::Capture;

class NativeIMBridgeAdapterTest : public ::testing::Test {
 protected:
  std::shared_ptr<QuorvelNativeIMBridge> MakeBridge() {
    QuorvelNativeIMBridge::Services s;
    s.diagnostics = capture_;
    s.notificationCenter = &center_;
    s.writeLog = [this](const std::string& line) { lines_.push_back(line); };
    return QuorvelNativeIMBridge::create(std::move(s));
  }

  dispatch::VirtualClock clock_;
  dispatch::RunLoop main_{clock_};
  dispatch::ScopedMainQueue main_scope_{main_};
  platform::foundation::NotificationCenter center_;
  std::shared_ptr<FakeFailureCapture> capture_ = std::make_shared<FakeFailureCapture>();
  std::vector<std::string> lines_;
};

TEST_F(NativeIMBridgeAdapterTest, TheStoresClosuresAreTheBridges) {
  QuorvelNativeIMBridgeAdapter adapter(MakeBridge());
  std::vector<std::string> events;
  adapter.setOnStatusChange([&](int64_t s) { events.push_back("status " + std::to_string(s)); });
  adapter.setOnDataChanged([&] { events.push_back("data"); });
  adapter.setOnMessagesReceived([&](std::vector<std::shared_ptr<QuorvelMessage>> batch) {
    events.push_back("batch " + std::to_string(batch.size()));
  });
  adapter.setOnMessageRecalled(
      [&](int64_t uid) { events.push_back("recalled " + std::to_string(uid)); });
  adapter.setOnMessageDeleted(
      [&](int64_t uid) { events.push_back("deleted " + std::to_string(uid)); });
  adapter.setOnBusinessNotification(
      [&](std::shared_ptr<QuorvelBusinessNotificationMessageContent>) {
        events.push_back("business");
      });
  adapter.setOnTypingChanged([&](std::string key) { events.push_back("typing " + key); });

  auto& bridge = *adapter.bridge();
  bridge.onConnectionStatusChanged(2);
  bridge.onRecallMessage(5);
  bridge.onDeleteMessage(6);
  auto message = std::make_shared<QuorvelMessage>();
  bridge.onReceiveMessage({message}, false);
  EXPECT_TRUE(bridge.onBusinessNotification && bridge.onTypingChanged);
  for (int i = 0; i < 2; ++i) {
    clock_.Advance(std::chrono::milliseconds(50));
    main_.RunUntilIdle();
  }
  EXPECT_EQ(events,
            (std::vector<std::string>{"status 2", "recalled 5", "deleted 6", "batch 1", "data"}));
}

TEST_F(NativeIMBridgeAdapterTest, SessionCallsReachTheBridge) {
  QuorvelNativeIMBridgeAdapter adapter(MakeBridge());
  QuorvelLoginSession session;
  session.userId = "alice";
  session.imToken = "token";
  session.imRouteHost = "im.example.test";
  session.imRoutePort = 1883;
  // No network service under this bridge: the start fails and is reported.
  EXPECT_FALSE(adapter.connect(session));
  EXPECT_EQ(adapter.currentUserId(), "alice");
  adapter.reportNetworkFailure("message_send", "Core send error=-100001");
  EXPECT_EQ(
      capture_->captures,
      (std::vector<Capture>{
          {"core_connect", "tcp://im.example.test:1883", "Core failed to start the long-link"},
          {"message_send", "tcp://im.example.test:1883", "Core send error=-100001"}}));

  adapter.setGroupNamesById({{"g1", "Team"}});
  EXPECT_EQ(adapter.groupNamesById(), (std::map<std::string, std::string>{{"g1", "Team"}}));
  adapter.disconnect(true);
  EXPECT_TRUE(adapter.currentUserId().empty());
  EXPECT_TRUE(adapter.groupNamesById().empty());
}

TEST_F(NativeIMBridgeAdapterTest, ChatroomAndChannelAnswersBecomeTheStoresResults) {
  auto bridge = MakeBridge();
  std::vector<std::string> asked;
  QuorvelNativeIMBridge::Catalog c;
  c.getChatroomInfo = [&](const std::string& id, int64_t updatedAt,
                          QuorvelNativeIMBridge::Catalog::ChatroomSuccess success,
                          QuorvelNativeIMBridge::Catalog::ErrorBlock error) {
    asked.push_back(id + " " + std::to_string(updatedAt));
    if (id == "missing") return error(404);
    auto info = std::make_shared<QuorvelChatroomInfo>();
    info->chatroomId = id;
    success(info);
  };
  c.joinChatroom = [](const std::string&, std::function<void()> success,
                      QuorvelNativeIMBridge::Catalog::ErrorBlock) { success(); };
  c.getMyChannels = [] { return std::vector<std::string>{"ch"}; };
  c.getChannelInfo = [](const std::string& id, bool) {
    auto info = std::make_shared<QuorvelChannelInfo>();
    info->channelId = id;
    return info;
  };
  bridge->setCatalog(c);
  QuorvelNativeIMBridgeAdapter adapter(bridge);

  std::vector<std::string> results;
  auto record = [&results](QuorvelIMResult<QuorvelChatroomItem> r) {
    results.push_back(r.ok() ? "success " + r.value->chatroomId
                             : "failure " + std::to_string(r.error->code));
  };
  adapter.loadChatroom("room", std::nullopt, record);
  adapter.loadChatroom("room", 77, record);
  adapter.loadChatroom("missing", std::nullopt, record);
  adapter.joinChatroom(" hall ", record);
  EXPECT_EQ(asked, (std::vector<std::string>{"room 0", "room 77", "missing 0", "hall 0"}));
  EXPECT_EQ(results, (std::vector<std::string>{"success room", "success room", "failure 404",
                                               "success hall"}));

  EXPECT_EQ(adapter.deliverChannelItem(nullptr).error, QuorvelNativeIMError::operationFailed(-1));
  auto created = std::make_shared<QuorvelChannelInfo>();
  created->channelId = " new ";
  EXPECT_EQ(adapter.deliverChannelItem(created).value->channelId, "new");
  EXPECT_EQ(adapter.deliverChannelSearchResults({created, nullptr}).size(), 1u);
  ASSERT_EQ(adapter.loadChannels(false).size(), 1u);
  EXPECT_EQ(adapter.loadChannels(false)[0].channelId, "ch");
}

}  // namespace
