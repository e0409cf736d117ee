// Local notifications on the desktop's notification service (the freedesktop
// interface org.freedesktop.Notifications on the session bus). A request
// waits its interval on the queue's clock; it is then shown, unless the app
// is active and the delegate asks for nothing. Choosing a shown notification
// reaches the delegate. The service asks no permission: notifications are
// allowed when it answers on the bus.
#ifndef PLATFORM_NOTIFICATIONS_FREEDESKTOP_NOTIFICATION_CENTER_H_
#define PLATFORM_NOTIFICATIONS_FREEDESKTOP_NOTIFICATION_CENTER_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/global_queues.h"
#include "platform/foundation/application.h"
#include "platform/notifications/user_notification_center.h"

namespace platform::notifications {

class FreedesktopNotificationCenter : public UserNotificationCenter {
 public:
  static constexpr char kService[] = "org.freedesktop.Notifications";
  static constexpr char kPath[] = "/org/freedesktop/Notifications";
  static constexpr char kAppName[] = "Quorvel";

  // |busAddress| names a bus; empty is the session bus. The toolkit's
  // application object must exist; |queue| and |application| must outlive
  // the center.
  explicit FreedesktopNotificationCenter(
      const std::string& busAddress = "", dispatch::Queue& queue = dispatch::MainQueue(),
      foundation::Application& application = foundation::Application::Shared());
  ~FreedesktopNotificationCenter() override;

  void setDelegate(UserNotificationCenterDelegate* delegate) override;
  void getNotificationSettings(std::function<void(AuthorizationStatus)> completion) override;
  void requestAuthorization(
      unsigned options,
      std::function<void(bool granted, std::optional<std::string> error)> completion) override;
  void add(const NotificationRequest& request) override;
  void removePendingNotificationRequests(const std::vector<std::string>& identifiers) override;
  void removeDeliveredNotifications(const std::vector<std::string>& identifiers) override;

  std::vector<std::string> pendingIdentifiers() const;
  std::vector<std::string> deliveredIdentifiers() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::notifications

#endif  // PLATFORM_NOTIFICATIONS_FREEDESKTOP_NOTIFICATION_CENTER_H_
