// Owns the window's root: the login screen in a navigation stack, or the
// main tab bar. It picks one at start, switches on login, logout and session
// expiry (cross-fading when asked), presents the version update screen while
// the store holds an available update, and routes a tapped notification to
// its conversation, keeping the key until the tabs exist. Main queue only.
#ifndef QUORVEL_APP_QUORVELAPPLICATIONCOORDINATOR_H_
#define QUORVEL_APP_QUORVELAPPLICATIONCOORDINATOR_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/AppContext.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/window.h"

class QuorvelApplicationCoordinator
    : public std::enable_shared_from_this<QuorvelApplicationCoordinator> {
 public:
  static constexpr char kSessionExpiredMessage[] = "登录已失效，请重新登录";
  static constexpr double kRootTransitionDuration = 0.25;

  using LogWriter = std::function<void(const std::string& line)>;

  // Observes the context's store from now on. |bundle| tells the installed
  // version; it and |context| must outlive the coordinator. Each root change
  // is written to |writeLog| ("Showing login screen", "Showing main tabs").
  static std::shared_ptr<QuorvelApplicationCoordinator> create(
      std::shared_ptr<platform::uikit::UIWindow> window, AppContext& context,
      const platform::foundation::Bundle& bundle = platform::foundation::Bundle::Main(),
      LogWriter writeLog = nullptr);
  ~QuorvelApplicationCoordinator();

  // The tabs (with a forced version check) when a session exists, else the
  // login screen; then the window is made key and visible.
  void start();
  // A message that is not empty shows in an alert over the new login screen.
  void showLogin(bool animated, const std::optional<std::string>& message = std::nullopt);
  void showMainTabs(bool animated);
  void openConversation(const std::string& conversationKey);
  void presentVersionUpdateIfNeeded();

  const std::shared_ptr<platform::uikit::UIWindow>& window() const { return window_; }
  const std::optional<std::string>& pendingConversationId() const { return pendingConversationId_; }
  bool isVersionUpdatePresented() const { return isVersionUpdatePresented_; }

 private:
  QuorvelApplicationCoordinator(std::shared_ptr<platform::uikit::UIWindow> window,
                                AppContext& context, const platform::foundation::Bundle& bundle,
                                LogWriter writeLog);
  void log(const std::string& message, int line = __builtin_LINE());
  void observeStore();
  void setRoot(std::shared_ptr<platform::uikit::UIViewController> root, bool animated);
  void startForcedVersionCheck();
  // The update screen's two actions.
  void openDownloadAddress();
  void versionUpdateDismissed();

  std::shared_ptr<platform::uikit::UIWindow> window_;
  AppContext& context_;
  const platform::foundation::Bundle& bundle_;
  LogWriter writeLog_;
  std::optional<std::string> pendingConversationId_;
  bool isVersionUpdatePresented_ = false;
  platform::foundation::NotificationCenter::Token expiryObserver_;
  platform::foundation::NotificationCenter::Token changeObserver_;
};

#endif  // QUORVEL_APP_QUORVELAPPLICATIONCOORDINATOR_H_
