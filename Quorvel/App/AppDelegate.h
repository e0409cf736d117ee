// The application's delegate: the launch sequence (crash reporter, log, the
// previous run's crash report, the look, the window, the shared context, the
// two coordinators, the life-cycle observers, the notification permission
// and the coordinator's start), the hand-off of becoming active and entering
// background to the store, and the push device token to the IM client
// bridge. Main queue only; one per process. QUORVEL_LOG_CONSOLE=1 in the
// environment also prints each log line on standard error.
#ifndef QUORVEL_APP_APPDELEGATE_H_
#define QUORVEL_APP_APPDELEGATE_H_

#include <functional>
#include <memory>
#include <string>

#include "Quorvel/App/QuorvelApplicationCoordinator.h"
#include "Quorvel/App/QuorvelNotificationCoordinator.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/application.h"
#include "platform/uikit/window.h"

class AppDelegate : public platform::uikit::UIApplicationDelegate {
 public:
  // What the delegate reaches beyond itself; each left empty is the
  // process's own.
  struct Services {
    std::function<AppContext&()> context;
    platform::notifications::UserNotificationCenter* notifications = nullptr;
    platform::foundation::Application* application = nullptr;
    const platform::foundation::Bundle* bundle = nullptr;
    // The IM client bridge's log and device-token intake.
    std::function<void(const std::string&)> writeLogMessage;
    std::function<void()> flushLog;
    std::function<bool(const std::string& hexToken)> setDeviceToken;
  };

  AppDelegate();
  explicit AppDelegate(Services services);
  ~AppDelegate() override;

  const std::shared_ptr<platform::uikit::UIWindow>& window() const { return window_; }
  const std::shared_ptr<QuorvelApplicationCoordinator>& coordinator() const { return coordinator_; }
  const std::shared_ptr<QuorvelNotificationCoordinator>& notificationCoordinator() const {
    return notificationCoordinator_;
  }

  // UIApplicationDelegate
  bool didFinishLaunching(platform::uikit::UIApplication& application) override;
  void didRegisterForRemoteNotifications(platform::uikit::UIApplication& application,
                                         const std::string& deviceToken) override;
  void didFailToRegisterForRemoteNotifications(platform::uikit::UIApplication& application,
                                               const std::string& error) override;

  void launch();
  void handleApplicationDidBecomeActive();
  void handleApplicationDidEnterBackground();
  void registerDeviceToken(const std::string& tokenBytes);
  void logRegistrationFailure(const std::string& description);

  // Lower-case hexadecimal, two digits a byte.
  static std::string hexToken(const std::string& tokenBytes);

 private:
  void log(const std::string& message, int line = __builtin_LINE());

  Services services_;
  std::shared_ptr<platform::uikit::UIWindow> window_;
  std::shared_ptr<QuorvelApplicationCoordinator> coordinator_;
  std::shared_ptr<QuorvelNotificationCoordinator> notificationCoordinator_;
  platform::foundation::NotificationCenter::Token activeObserver_;
  platform::foundation::NotificationCenter::Token backgroundObserver_;
};

#endif  // QUORVEL_APP_APPDELEGATE_H_
