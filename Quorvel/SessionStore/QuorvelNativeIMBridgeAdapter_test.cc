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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// The operations the adapter leaves to its subclass answer nothing here.
class AdapterUnderTest : public QuorvelNativeIMBridgeAdapter {
 public:
  using QuorvelNativeIMBridgeAdapter::QuorvelNativeIMBridgeAdapter;
  QuorvelIMServiceInterface* imService() override { return {}; }
  QuorvelNetworkServiceInterface* networkService() override { return {}; }
  std::vector<QuorvelConversationItem> loadConversations() override { return {}; }
  std::vector<QuorvelConversationItem> loadGroupConversations() override { return {}; }
  std::vector<QuorvelContactItem> loadContacts(bool refresh) override { return {}; }
  std::vector<QuorvelFriendRequestItem> loadFriendRequests(bool refresh) override { return {}; }
  std::vector<std::string> loadBlockedUserIds(bool refresh) override { return {}; }
  std::vector<QuorvelChannelItem> loadChannels(bool refresh) override { return {}; }
  QuorvelSearchPrivacyPolicy userSearchPrivacyPolicy() override { return {}; }
  std::vector<QuorvelDisplayMessage> loadMessages(const QuorvelConversationItem& conversation,
                                                  std::optional<int64_t> anchorMessageId) override {
    return {};
  }
  std::vector<QuorvelDisplayMessage> loadOlderMessages(const QuorvelConversationItem& conversation,
                                                       int64_t messageId, int64_t count) override {
    return {};
  }
  std::vector<QuorvelDisplayMessage> searchMessages(const QuorvelConversationItem& conversation,
                                                    const std::string& keyword) override {
    return {};
  }
  std::vector<QuorvelDisplayMessage> makeDisplayMessages(
      const std::vector<std::shared_ptr<QuorvelMessage>>& messages, int64_t deliveryTimestamp,
      int64_t readTimestamp) override {
    return {};
  }
  int64_t latestDeliveryTimestamp(int64_t conversationType, const std::string& targetId) override {
    return {};
  }
  int64_t latestReadTimestamp(int64_t conversationType, const std::string& targetId) override {
    return {};
  }
  int64_t firstUnreadMessageId(const QuorvelConversationItem& conversation) override { return {}; }
  void clearUnreadStatus(const QuorvelConversationItem& conversation) override {}
  void syncConversationReadStatus(const QuorvelConversationItem& conversation,
                                  std::optional<int64_t> readTimeMs) override {}
  std::shared_ptr<QuorvelConversation> makeConversation(
      const QuorvelConversationItem& conversation) override {
    return {};
  }
  void removeConversation(const QuorvelConversationItem& conversation, bool clearMessage) override {
  }
  std::string userDisplayName(const std::string& userId) override { return {}; }
  std::string groupMemberDisplayName(const std::string& userId,
                                     const std::optional<std::string>& groupId) override {
    return {};
  }
  std::optional<std::string> userAvatarURL(const std::string& userId) override { return {}; }
  void sendLink(const QuorvelLinkPreview& preview, const QuorvelConversationItem& conversation,
                QuorvelIMCompletion result) override {}
  void sendFile(const std::string& fileName, const std::string& data, int64_t conversationType,
                const std::string& targetId, QuorvelIMCompletion result,
                QuorvelIMUploadProgress progress) override {}
  void sendImage(const std::shared_ptr<platform::uikit::UIImage>& picture, int64_t conversationType,
                 const std::string& targetId, QuorvelIMCompletion result,
                 QuorvelIMUploadProgress progress) override {}
  void sendImageData(const std::string& data, int64_t conversationType, const std::string& targetId,
                     QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override {}
  void sendEmojiSticker(const std::string& text, const QuorvelConversationItem& conversation,
                        QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override {}
  void sendVideo(const std::string& filePath, int64_t conversationType, const std::string& targetId,
                 QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override {}
  void sendVoice(const std::string& filePath, int64_t durationSeconds,
                 const QuorvelConversationItem& conversation, QuorvelIMCompletion result,
                 QuorvelIMUploadProgress progress) override {}
  void sendImageFile(const std::string& filePath, const QuorvelConversationItem& conversation,
                     QuorvelIMUploadProgress progress, QuorvelIMCompletion result) override {}
  void sendFileAtURL(const std::string& filePath, const std::string& fileName,
                     const QuorvelConversationItem& conversation, QuorvelIMUploadProgress progress,
                     QuorvelIMCompletion result) override {}
  void sendStickerContent(const std::string& filePath,
                          const std::shared_ptr<QuorvelConversation>& conversation,
                          QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override {}
  void forwardMessagesAsComposite(const QuorvelDisplayMessage& message,
                                  const QuorvelConversationItem& target,
                                  QuorvelIMCompletion result) override {}
  void markMessageDeleted(int64_t messageId, QuorvelIMCompletion result) override {}
  void setGroupMembersMuted(const std::string& groupId,
                            const std::vector<std::string>& memberUserIds, bool muted,
                            QuorvelIMCompletion result) override {}
  void createGroup(const std::string& name, const std::vector<std::string>& memberUserIds,
                   std::function<void(QuorvelIMResult<std::string>)> result) override {}
  void loadChatroom(const std::string& chatroomId, std::optional<int64_t> updatedAt,
                    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) override {}
  void joinChatroom(const std::string& chatroomId,
                    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) override {}
  QuorvelIMResult<QuorvelChannelItem> deliverChannelItem(
      const std::shared_ptr<QuorvelChannelInfo>& channel) override {
    return {};
  }
  std::vector<QuorvelChannelItem> deliverChannelSearchResults(
      const std::vector<std::shared_ptr<QuorvelChannelInfo>>& channels) override {
    return {};
  }
  std::vector<QuorvelUserSearchItem> deliverUserSearchResults(
      const std::vector<std::shared_ptr<QuorvelUserInfo>>& users) override {
    return {};
  }
  void updateMyDisplayName(const std::string& name, QuorvelIMCompletion result) override {}
  void updateMyAvatar(const std::string& avatarURL, QuorvelIMCompletion result) override {}
};
#pragma GCC diagnostic pop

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
  AdapterUnderTest adapter(MakeBridge());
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
  AdapterUnderTest adapter(MakeBridge());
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

}  // namespace
