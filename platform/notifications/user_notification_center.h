// Local notifications: permission, requests shown after a delay, pending and
// delivered notifications by identifier, and the delegate that decides how a
// notification is shown while the app is active and hears a person choose
// one. Main thread only; completions run on the main queue.
#ifndef PLATFORM_NOTIFICATIONS_USER_NOTIFICATION_CENTER_H_
#define PLATFORM_NOTIFICATIONS_USER_NOTIFICATION_CENTER_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifications/notification_request.h"

namespace platform::notifications {

enum class AuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral };

enum AuthorizationOptions : unsigned {
  kAuthorizationBadge = 1 << 0,
  kAuthorizationSound = 1 << 1,
  kAuthorizationAlert = 1 << 2,
};

enum PresentationOptions : unsigned {
  kPresentationNone = 0,
  kPresentationBadge = 1 << 0,
  kPresentationSound = 1 << 1,
  kPresentationBanner = 1 << 4,
};

class UserNotificationCenterDelegate {
 public:
  virtual ~UserNotificationCenterDelegate() = default;
  // A notification is due while the app is active; nothing is shown when the
  // options are empty.
  virtual void willPresentNotification(const UNNotification& notification,
                                       std::function<void(unsigned options)> completion) = 0;
  // A person chose the notification.
  virtual void didReceiveNotificationResponse(const NotificationResponse& response,
                                              std::function<void()> completion) = 0;
};

class UserNotificationCenter {
 public:
  virtual ~UserNotificationCenter() = default;

  // The process's center: the desktop's notification service.
  static UserNotificationCenter& current();

  // Not owned; cleared by setting null.
  virtual void setDelegate(UserNotificationCenterDelegate* delegate) = 0;

  virtual void getNotificationSettings(std::function<void(AuthorizationStatus)> completion) = 0;
  // |completion| gets whether notifications are allowed and the error, if
  // the request failed.
  virtual void requestAuthorization(
      unsigned options,
      std::function<void(bool granted, std::optional<std::string> error)> completion) = 0;

  // Replaces a pending request with the same identifier.
  virtual void add(const NotificationRequest& request) = 0;
  virtual void removePendingNotificationRequests(const std::vector<std::string>& identifiers) = 0;
  virtual void removeDeliveredNotifications(const std::vector<std::string>& identifiers) = 0;
};

}  // namespace platform::notifications

#endif  // PLATFORM_NOTIFICATIONS_USER_NOTIFICATION_CENTER_H_
