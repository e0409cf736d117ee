// The ways out of the conversation: the details that fit its type, the
// search in its messages (a result brings the conversation back at that
// message), and forwarding a message to a conversation picked in a sheet.
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/Conversation/Support/QuorvelMessageForwarding.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

void ChatViewController::pushScreen(std::shared_ptr<UIViewController> screen) {
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr || !screen) return;
  navigation->pushViewController(std::move(screen), true);
}

void ChatViewController::showConversationInfo() {
  switch (conversation_.conversationType) {
    case 0:
      if (screens_.friendDetail) pushScreen(screens_.friendDetail(store(), conversation_.targetId));
      return;
    case 1:
      if (screens_.groupSettings) pushScreen(screens_.groupSettings(store(), conversation_));
      return;
    case 2: {
      std::weak_ptr<ChatViewController> weak = weakSelf();
      store()->loadChatroom(
          conversation_.targetId, [weak](QuorvelIMResult<QuorvelChatroomItem> result) {
            auto screen = weak.lock();
            if (!screen) return;
            if (!result.ok()) {
              const int64_t code =
                  result.error ? result.error->code : QuorvelNativeIMError::kLocalRefusal;
              screen->showToast("聊天室资料读取失败（" + std::to_string(code) + "）");
              return;
            }
            if (screen->screens_.chatroomDetail) {
              screen->pushScreen(screen->screens_.chatroomDetail(screen->store(), *result.value));
            }
          });
      return;
    }
    case 3:
      showChannelInfo();
      return;
    default:
      if (screens_.conversationDetail) {
        pushScreen(screens_.conversationDetail(store(), conversation_));
      }
      return;
  }
}

void ChatViewController::showChannelInfo() {
  QuorvelSessionStore& s = *store();
  const auto find = [&]() -> std::optional<QuorvelChannelItem> {
    for (const QuorvelChannelItem& channel : s.channels.get()) {
      if (channel.channelId == conversation_.targetId) return channel;
    }
    return std::nullopt;
  };
  std::optional<QuorvelChannelItem> channel = find();
  if (!channel) {
    // The list may predate this channel: read it once more.
    s.channels.set(s.nativeIM().loadChannels(true));
    s.postStateDidChange();
    channel = find();
  }
  if (!channel) {
    showToast("频道资料暂未同步");
    return;
  }
  if (screens_.channelDetail) pushScreen(screens_.channelDetail(store(), *channel));
}

void ChatViewController::showMessageSearch() {
  if (!screens_.messageSearch) return;
  std::weak_ptr<ChatViewController> weak = weakSelf();
  pushScreen(
      screens_.messageSearch(store(), conversation_, [weak](const QuorvelDisplayMessage& message) {
        if (auto screen = weak.lock()) {
          screen->showSearchResult(message);
        }
      }));
}

void ChatViewController::showSearchResult(const QuorvelDisplayMessage& message) {
  UINavigationController* navigation = navigationController();
  const int64_t messageId = message.messageId;
  if (messageId > 0) pendingFocusedMessageId_ = messageId;
  // Back to this screen, whatever the search pushed over itself. Without
  // animation: the screen scrolls to its newest message as it appears, and
  // that must come before the scroll to the chosen one, not after.
  if (navigation != nullptr) navigation->popToViewController(self(), false);
  if (messageId <= 0) return;
  // From the chosen message on, so that the list begins with it; the read
  // state stays as it is.
  reachedMessageHistoryEnd_ = false;
  store()->loadMessages(conversation_, messageId, false, true);
}

void ChatViewController::presentForwardPicker(const QuorvelDisplayMessage& message) {
  QuorvelPresentForwardPicker(*this, message);
}

void ChatViewController::forwardMessage(const QuorvelDisplayMessage& message,
                                        const QuorvelConversationItem& target) {
  QuorvelForwardMessage(*this, message, target);
}
