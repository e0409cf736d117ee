/*
 * Brings the app up and passes later system events on to the store and the IM client bridge. The
 * constructor only settles which services to use; the window, the coordinators and the observers
 * come into being in launch(). From then on, notifications on the default center drive the
 * foreground and background handlers, which fetch the store through the context service on each
 * event. Push token results arrive through the delegate callbacks, and the delegate's own log
 * lines go through one replaceable writer.
 */
#include "Quorvel/App/AppDelegate.h"

#include <cstdio>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/AppShell/AppDebug.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "core/log/appender.h"
#include "platform/foundation/launch_environment.h"

using platform::foundation::NotificationCenter;

namespace {

// Fills each empty service with the process's own, except the notification center, which stays
// null until launch() picks one. The context is stored as a function and not called here, so
// constructing a delegate doesn't build the session store.
AppDelegate::Services ProcessServices(AppDelegate::Services services) {
  if (!services.context) services.context = &AppContext::shared;
  if (services.application == nullptr) {
    services.application = &platform::foundation::Application::Shared();
  }
  if (services.bundle == nullptr) services.bundle = &platform::foundation::Bundle::Main();
  if (!services.writeLogMessage) services.writeLogMessage = &QuorvelNetworkService::writeLogMessage;
  if (!services.flushLog) services.flushLog = &QuorvelNetworkService::flushLog;
  if (!services.setDeviceToken) {
    services.setDeviceToken = [](const std::string& token) {
      QuorvelNetworkService::sharedInstance().setDeviceToken(token);
      return true;
    };
  }
  return services;
}

}  // namespace

AppDelegate::AppDelegate() : AppDelegate(Services{}) {}

AppDelegate::AppDelegate(Services services) : services_(ProcessServices(std::move(services))) {}

AppDelegate::~AppDelegate() {
  // The observers capture a bare this, so they must be gone before the delegate is.
  NotificationCenter::Default().RemoveObserver(activeObserver_);
  NotificationCenter::Default().RemoveObserver(backgroundObserver_);
}

// The default for the line is evaluated where log() is called, so each entry carries its caller's
// line number without passing it.
void AppDelegate::log(const std::string& message, int line) {
  services_.writeLogMessage("[Quorvel] Quorvel/AppDelegate:" + std::to_string(line) + " " +
                            message);
}

bool AppDelegate::didFinishLaunching(platform::uikit::UIApplication&) {
  launch();
  return true;
}

void AppDelegate::launch() {
  QuorvelNetworkService::installCrashReporter();
  QuorvelNetworkService::startLog();
  // For people running the app from a terminal, and its smoke test: each log
  // line also on standard error.
  if (platform::foundation::IsEnvironmentSwitchOn("QUORVEL_LOG_CONSOLE")) {
    appender_set_console_log(true);
  }
  logRecoveredCrashReport(sharedCrashReporter());
  log("Application did finish launching");
  Theme::applyAppearance();
  auto window = std::make_shared<platform::uikit::UIWindow>();
  Theme::adoptAppearance(*window);
  // With the default services this first call builds the shared context, and with it the session
  // store, after the log has been started.
  AppContext& context = services_.context();
  auto coordinator = QuorvelApplicationCoordinator::create(window, context, *services_.bundle,
                                                           services_.writeLogMessage);
  // The notification callback holds the coordinator weakly: it doesn't prolong the coordinator's
  // life, and a conversation opened after its end is ignored.
  std::weak_ptr<QuorvelApplicationCoordinator> weak = coordinator;
  auto notifications = QuorvelNotificationCoordinator::create(
      context.store(),
      [weak](const std::string& conversationKey) {
        if (auto coordinator = weak.lock()) coordinator->openConversation(conversationKey);
      },
      // The desktop's center needs the toolkit, which exists from launch on.
      services_.notifications != nullptr
          ? *services_.notifications
          : platform::notifications::UserNotificationCenter::current(),
      *services_.application);
  // Until here only locals own these three; the members keep them alive once launch() returns.
  window_ = window;
  coordinator_ = coordinator;
  notificationCoordinator_ = notifications;
  activeObserver_ = NotificationCenter::Default().AddObserver(
      platform::foundation::kApplicationDidBecomeActiveNotification, nullptr,
      [this](const platform::foundation::Notification&) { handleApplicationDidBecomeActive(); });
  backgroundObserver_ = NotificationCenter::Default().AddObserver(
      platform::foundation::kApplicationDidEnterBackgroundNotification, nullptr,
      [this](const platform::foundation::Notification&) { handleApplicationDidEnterBackground(); });
  notificationCoordinator_->requestAuthorizationIfNeeded();
  // Started last, when the members are set and both life-cycle observers are in place.
  coordinator_->start();
}

void AppDelegate::handleApplicationDidBecomeActive() {
  log("Application did become active");
  services_.context().store()->handleApplicationForeground();
}

void AppDelegate::handleApplicationDidEnterBackground() {
  log("Application did enter background");
  // Flushed after the line above so that the flush covers it; what the store logs while handling
  // the background comes after this flush.
  services_.flushLog();
  services_.context().store()->handleApplicationBackground();
}

std::string AppDelegate::hexToken(const std::string& tokenBytes) {
  std::string hex;
  hex.reserve(tokenBytes.size() * 2);
  // Read as unsigned: a signed 0x80 would widen to ffffff80 and be cut to "ff" by the three-byte
  // buffer, which holds two digits and the terminator.
  for (unsigned char byte : tokenBytes) {
    char pair[3];
    std::snprintf(pair, sizeof(pair), "%02x", byte);
    hex += pair;
  }
  return hex;
}

void AppDelegate::didRegisterForRemoteNotifications(platform::uikit::UIApplication&,
                                                    const std::string& deviceToken) {
  registerDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(platform::uikit::UIApplication&,
                                                          const std::string& error) {
  logRegistrationFailure(error);
}

void AppDelegate::registerDeviceToken(const std::string& tokenBytes) {
  const std::string hex = hexToken(tokenBytes);
  // An empty token is dropped without a call or a log line.
  if (hex.empty()) return;
  services_.setDeviceToken(hex);
  // Logs the count of hex digits, not bytes, so 32 bytes read as 64; the token itself stays out of
  // this line.
  log("APNs device token registered (length: " + std::to_string(hex.size()) + ")");
}

void AppDelegate::logRegistrationFailure(const std::string& description) {
  log("APNs registration failed: " + description);
}
