// The running application: its state (from the desktop's activation), the
// icon badge, opening addresses with the desktop's handler, and
// UIApplicationMain, which makes the toolkit, runs the main queue on its
// event loop, calls the delegate's launch and runs until the last window
// closes.
#ifndef PLATFORM_UIKIT_APPLICATION_H_
#define PLATFORM_UIKIT_APPLICATION_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/application.h"
#include "platform/uikit/responder.h"

namespace platform::uikit {

class UIApplication;

class UIApplicationDelegate {
 public:
  virtual ~UIApplicationDelegate() = default;
  virtual bool didFinishLaunching(UIApplication& application) = 0;
  // The end of a registration for remote notifications: the device token's
  // bytes, or why there is none.
  virtual void didRegisterForRemoteNotifications(UIApplication& /*application*/,
                                                 const std::string& /*deviceToken*/) {}
  virtual void didFailToRegisterForRemoteNotifications(UIApplication& /*application*/,
                                                       const std::string& /*error*/) {}
};

class UIApplication : public UIResponder {
 public:
  static UIApplication& shared();

  foundation::ApplicationState applicationState() const;
  long applicationIconBadgeNumber() const { return badge_; }
  // Shown in the window title on the desktop.
  void setApplicationIconBadgeNumber(long number);
  // Hands |url| to the desktop (or to the installed opener); |completion|
  // gets whether it was taken.
  void openURL(const std::string& url, std::function<void(bool)> completion = nullptr);
  // Tests see the addresses instead of the desktop.
  void setURLOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }
  // The address of the app's own page in the system settings. The desktop
  // has no such page: none, unless a test gives one.
  const std::optional<std::string>& openSettingsURLString() const { return settings_url_; }
  void setOpenSettingsURLString(std::optional<std::string> url) { settings_url_ = std::move(url); }
  UIApplicationDelegate* delegate() const { return delegate_.get(); }
  // The desktop has no push service: the delegate hears, on the main queue,
  // that no device token can be had.
  void registerForRemoteNotifications();
  // A registration was asked for in this process.
  bool isRegisteredForRemoteNotifications() const { return registered_; }
  static constexpr char kNoPushServiceError[] = "no push notification service on this system";

 private:
  friend int UIApplicationMain(int, char**, std::unique_ptr<UIApplicationDelegate>);
  long badge_ = 0;
  bool registered_ = false;
  std::optional<std::string> settings_url_;
  std::function<bool(const std::string&)> opener_;
  std::unique_ptr<UIApplicationDelegate> delegate_;
};

// The program's entry: returns the event loop's exit code.
int UIApplicationMain(int argc, char** argv, std::unique_ptr<UIApplicationDelegate> delegate);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_APPLICATION_H_
