// Turns the store's incoming-message events into local notifications (one
// pending per conversation, none while silenced, for unknown or silent
// conversations, or for the conversation open in the active app), decides
// how a notification shows while the app runs, opens the conversation of a
// chosen notification, and asks once per process for permission. Main
// queue only.
#ifndef QUORVEL_APP_QUORVELNOTIFICATIONCOORDINATOR_H_
#define QUORVEL_APP_QUORVELNOTIFICATIONCOORDINATOR_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"
#include "platform/notifications/user_notification_center.h"

class QuorvelSessionStore;

class QuorvelNotificationCoordinator
    : public platform::notifications::UserNotificationCenterDelegate,
      public std::enable_shared_from_this<QuorvelNotificationCoordinator> {
 public:
  static constexpr char kIdentifierPrefix[] = "conversation.";
  static constexpr char kHiddenBody[] = "你收到一条新消息";
  static constexpr double kTriggerInterval = 0.1;

  using OnSelectConversation = std::function<void(const std::string& conversationKey)>;

  // |center| and |application| must outlive the coordinator.
  static std::shared_ptr<QuorvelNotificationCoordinator> create(
      std::shared_ptr<QuorvelSessionStore> store, OnSelectConversation onSelectConversation,
      platform::notifications::UserNotificationCenter& center =
          platform::notifications::UserNotificationCenter::current(),
      platform::foundation::Application& application = platform::foundation::Application::Shared());
  ~QuorvelNotificationCoordinator() override;
  QuorvelNotificationCoordinator(const QuorvelNotificationCoordinator&) = delete;
  QuorvelNotificationCoordinator& operator=(const QuorvelNotificationCoordinator&) = delete;

  bool didRequestAuthorization() const { return didRequestAuthorization_; }
  // Only when logged in, once per process, and not in UI-test mode.
  void requestAuthorizationIfNeeded();
  void handleStoreDidChange();
  void handleIncomingMessage(const platform::foundation::Notification& notification);

  // UserNotificationCenterDelegate
  void willPresentNotification(const platform::notifications::UNNotification& notification,
                               std::function<void(unsigned options)> completion) override;
  void didReceiveNotificationResponse(const platform::notifications::NotificationResponse& response,
                                      std::function<void()> completion) override;

  unsigned presentationOptions(const platform::notifications::UNNotification& notification) const;
  // The conversation key of a local notification or a remote push:
  // "conversationId", else "conversationType" with "targetId", each at the
  // top level or inside "data".
  static std::optional<std::string> conversationIdentifier(const nlohmann::json& userInfo);
  // A number's integer value, or a text of decimal digits with an optional
  // sign; none otherwise.
  static std::optional<int64_t> integerValue(const nlohmann::json& value);

 private:
  QuorvelNotificationCoordinator(std::shared_ptr<QuorvelSessionStore> store,
                                 OnSelectConversation onSelectConversation,
                                 platform::notifications::UserNotificationCenter& center,
                                 platform::foundation::Application& application);
  void observe();
  void showIncomingMessageNotification(const platform::foundation::Notification& notification);
  bool isApplicationActive() const;
  // The store's row of |conversationKey| is marked silent.
  bool isSilentConversation(const std::string& conversationKey, bool* known = nullptr) const;

  std::shared_ptr<QuorvelSessionStore> store_;
  platform::notifications::UserNotificationCenter& notificationCenter_;
  OnSelectConversation onSelectConversation_;
  platform::foundation::Application& application_;
  bool didRequestAuthorization_ = false;
  platform::foundation::NotificationCenter::Token changeObserver_;
  platform::foundation::NotificationCenter::Token incomingObserver_;
};

#endif  // QUORVEL_APP_QUORVELNOTIFICATIONCOORDINATOR_H_
