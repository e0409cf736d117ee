/*
 * Decides which screen is the window's root and reacts to the session store. Creation subscribes
 * to two store notifications, expiry and state change, and start() then installs the first root.
 * From there login, logout and expiry swap the root through showLogin and showMainTabs, which both
 * end in setRoot. Two pieces of state outlive a single call: the conversation key waiting for the
 * tabs, and the flag saying that an update screen is up; showLogin resets both. Closures given to
 * screens, queues and tasks hold the coordinator weakly, so none of them keeps it alive.
 */
#include "Quorvel/App/QuorvelApplicationCoordinator.h"

#include "Quorvel/APIClient/QuorvelURL.h"
#include "Quorvel/App/BaseTabBarController.h"
#include "Quorvel/App/QuorvelScreens.h"
#include "Quorvel/AppShell/BaseNavigationController.h"
#include "Quorvel/AppShell/QuorvelVersionUpdateViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/application.h"

using platform::foundation::NotificationCenter;
using namespace platform::uikit;
using Mode = QuorvelVersionUpdateViewController::PresentationMode;

namespace {

// The download leaves the app for the desktop's handler: only an address
// that cannot be read or altered on its way.
bool IsSecureDownloadAddress(const std::string& address) {
  std::optional<QuorvelURLParts> parts = QuorvelURLSplit(address);
  return parts && parts->scheme == "https" && parts->hasAuthority && !parts->host.empty();
}

}  // namespace

std::shared_ptr<QuorvelApplicationCoordinator> QuorvelApplicationCoordinator::create(
    std::shared_ptr<UIWindow> window, AppContext& context,
    const platform::foundation::Bundle& bundle, LogWriter writeLog) {
  // Plain new, because the constructor is private and make_shared could not call it.
  std::shared_ptr<QuorvelApplicationCoordinator> coordinator(
      new QuorvelApplicationCoordinator(std::move(window), context, bundle, std::move(writeLog)));
  // Has to follow construction: weak_from_this() gives an empty pointer until a shared_ptr owns
  // the object, and the observers would then never reach it.
  coordinator->observeStore();
  return coordinator;
}

QuorvelApplicationCoordinator::QuorvelApplicationCoordinator(
    std::shared_ptr<UIWindow> window, AppContext& context,
    const platform::foundation::Bundle& bundle, LogWriter writeLog)
    : window_(std::move(window)),
      context_(context),
      bundle_(bundle),
      writeLog_(std::move(writeLog)) {}

// The default line argument is evaluated at the call, so the text names the place that logged. A
// wrapper around this method would report its own position instead. Without a writer nothing is
// written.
void QuorvelApplicationCoordinator::log(const std::string& message, int line) {
  if (writeLog_) {
    writeLog_("[Quorvel] Quorvel/QuorvelApplicationCoordinator:" + std::to_string(line) + " " +
              message);
  }
}

QuorvelApplicationCoordinator::~QuorvelApplicationCoordinator() {
  // Stops new notifications. A task already queued finds its weak pointer empty and does nothing.
  NotificationCenter::Default().RemoveObserver(expiryObserver_);
  NotificationCenter::Default().RemoveObserver(changeObserver_);
}

void QuorvelApplicationCoordinator::observeStore() {
  std::weak_ptr<QuorvelApplicationCoordinator> weak = weak_from_this();
  // Kept only to compare identities and never dereferenced, so it does not extend the store's
  // life.
  const QuorvelSessionStore* own = context_.store().get();
  platform::dispatch::Queue* main = &platform::dispatch::MainQueue();
  // Each handled in a task of its own, never inside the store's post.
  auto inTask = [weak, own, main](void (*handle)(QuorvelApplicationCoordinator&)) {
    return [weak, own, main, handle](const platform::foundation::Notification& note) {
      // Other stores post under the same names; their notifications are dropped here.
      if (QuorvelSessionStoreSender(note.object) != own) return;
      // The weak pointer is locked when the task runs, not when it is queued, since the
      // coordinator may be gone by then.
      main->Async([weak, handle] {
        if (auto self = weak.lock()) handle(*self);
      });
    };
  };
  expiryObserver_ = NotificationCenter::Default().AddObserver(
      kQuorvelSessionStoreAuthenticationDidExpire, main,
      inTask([](QuorvelApplicationCoordinator& self) {
        self.showLogin(true, std::string(kSessionExpiredMessage));
      }));
  changeObserver_ = NotificationCenter::Default().AddObserver(
      kQuorvelSessionStoreStateDidChange, main,
      inTask([](QuorvelApplicationCoordinator& self) { self.presentVersionUpdateIfNeeded(); }));
}

void QuorvelApplicationCoordinator::start() {
  if (context_.store()->isLoggedIn()) {
    showMainTabs(false);
    startForcedVersionCheck();
  } else {
    showLogin(false);
  }
  window_->makeKeyAndVisible();
}

void QuorvelApplicationCoordinator::setRoot(std::shared_ptr<UIViewController> root, bool animated) {
  // A cross-fade needs an old root to fade from, so the first root is installed directly even when
  // animation is asked for.
  if (!animated || !window_->rootViewController()) {
    window_->setRootViewController(std::move(root));
    return;
  }
  std::shared_ptr<UIWindow> window = window_;
  // The closure owns both the window and the new root, so they stay alive until the transition has
  // run it.
  UIView::transition(*window_, kRootTransitionDuration,
                     UIViewAnimationOptions::transitionCrossDissolve,
                     [window, root] { window->setRootViewController(root); });
}

void QuorvelApplicationCoordinator::showLogin(bool animated,
                                              const std::optional<std::string>& message) {
  // What belongs to the ended session goes first. A key left here would open after the next login,
  // and a flag left set would block every later update screen, since the tabs that presented the
  // current one are being replaced.
  pendingConversationId_.reset();
  isVersionUpdatePresented_ = false;
  UIApplication::shared().setApplicationIconBadgeNumber(0);
  std::weak_ptr<QuorvelApplicationCoordinator> weak = weak_from_this();
  // Weak, because the coordinator owns the window and the window owns this screen; a strong
  // capture would close a cycle.
  QuorvelScreen login = makeLoginViewController(context_.store(), [weak] {
    if (auto self = weak.lock()) self->showMainTabs(true);
  });
  setRoot(std::make_shared<BaseNavigationController>(login), animated);
  log("Showing login screen");
  if (!message || message->empty()) return;
  std::weak_ptr<UIViewController> weakLogin = login;
  const std::string text = *message;
  // Runs in a later turn, after the new root has been handed to the window. If the login screen
  // has been released meanwhile, or already presents something, the message is dropped.
  platform::dispatch::MainQueue().Async([weakLogin, text] {
    std::shared_ptr<UIViewController> screen = weakLogin.lock();
    if (!screen) return;
    screen->loadViewIfNeeded();
    if (screen->presentedViewController()) return;
    auto alert = UIAlertController::make("Quorvel", text, UIAlertControllerStyle::alert);
    alert->addAction(UIAlertAction::make("确定", UIAlertActionStyle::defaultStyle));
    screen->present(alert, true);
  });
}

void QuorvelApplicationCoordinator::showMainTabs(bool animated) {
  std::weak_ptr<QuorvelApplicationCoordinator> weak = weak_from_this();
  auto tabs = std::make_shared<BaseTabBarController>(context_, [weak] {
    if (auto self = weak.lock()) self->showLogin(true);
  });
  setRoot(tabs, animated);
  log("Showing main tabs");
  if (pendingConversationId_) {
    const std::string key = *pendingConversationId_;
    // Deferred so that the new tabs are in place first. The key stays pending until then: if a
    // later tap replaced it, or showLogin cleared it, the comparison fails and this older key is
    // not opened.
    platform::dispatch::MainQueue().Async([weak, key] {
      auto self = weak.lock();
      if (self && self->pendingConversationId_ == key) self->openConversation(key);
    });
  }
  startForcedVersionCheck();
}

void QuorvelApplicationCoordinator::startForcedVersionCheck() {
  std::weak_ptr<QuorvelApplicationCoordinator> weak = weak_from_this();
  platform::dispatch::StartMainActorTask([weak]() -> platform::dispatch::Async<void> {
    std::shared_ptr<QuorvelSessionStore> store;
    // Only the store is held across the await. The coordinator is released at the end of this
    // statement, so a slow check does not prolong its life.
    if (auto self = weak.lock()) store = self->context_.store();
    if (store) co_await store->checkForUpdate(true);
  });
}

// Opens the conversation at once if the user is logged in and the first tab's stack holds the
// conversation list; otherwise keeps the key for showMainTabs. An empty key is ignored and leaves
// a waiting one untouched.
void QuorvelApplicationCoordinator::openConversation(const std::string& conversationKey) {
  if (conversationKey.empty()) return;
  auto tabs = std::dynamic_pointer_cast<BaseTabBarController>(window_->rootViewController());
  if (context_.store()->isLoggedIn() && tabs) {
    // Loaded before the stacks are looked at, as the tabs may not have been on screen yet.
    tabs->loadViewIfNeeded();
    auto* messages = tabs->viewControllers().empty()
                         ? nullptr
                         : dynamic_cast<UINavigationController*>(tabs->viewControllers()[0].get());
    if (messages != nullptr) {
      for (const auto& screen : messages->viewControllers()) {
        if (!isConversationViewController(*screen)) continue;
        pendingConversationId_.reset();
        tabs->openConversation(conversationKey);
        return;
      }
    }
  }
  // Only one key is kept: of two taps before login, the later wins.
  pendingConversationId_ = conversationKey;
}

// Called on every state change of the store, so each early return means "not now" rather than
// "never". Nothing is queued: an update that meets a busy presenter waits for the next change.
void QuorvelApplicationCoordinator::presentVersionUpdateIfNeeded() {
  if (isVersionUpdatePresented_) return;
  QuorvelSessionStore& store = *context_.store();
  if (!store.isLoggedIn()) return;
  const std::optional<QuorvelVersionCheck>& update = store.versionUpdate.get();
  if (!update || !update->updateAvailable) return;
  auto tabs = std::dynamic_pointer_cast<BaseTabBarController>(window_->rootViewController());
  if (!tabs || tabs->presentedViewController()) return;
  // A bundle without a version counts as "0.0.0".
  const std::string installed = bundle_.shortVersionString().value_or("0.0.0");
  const Mode mode = update->forceUpdate ? Mode::force : Mode::details;
  std::weak_ptr<QuorvelApplicationCoordinator> weak = weak_from_this();
  auto screen = std::make_shared<QuorvelVersionUpdateViewController>(
      *update, installed, mode,
      [weak] {
        if (auto self = weak.lock()) self->openDownloadAddress();
      },
      [weak] {
        if (auto self = weak.lock()) self->versionUpdateDismissed();
      });
  if (mode == Mode::force) {
    screen->setModalPresentationStyle(UIModalPresentationStyle::overFullScreen);
    screen->setModalTransitionStyle(UIModalTransitionStyle::crossDissolve);
  } else {
    screen->setModalPresentationStyle(UIModalPresentationStyle::fullScreen);
    screen->setModalTransitionStyle(UIModalTransitionStyle::coverVertical);
  }
  // Set before presenting, so that a state change during the animation does not present a second
  // screen.
  isVersionUpdatePresented_ = true;
  tabs->present(screen, true);
}

void QuorvelApplicationCoordinator::openDownloadAddress() {
  // Read again at the tap instead of captured when the screen was made, so the store's current
  // record decides what is opened.
  const std::optional<QuorvelVersionCheck>& update = context_.store()->versionUpdate.get();
  if (!update || !update->packageInfo || !update->packageInfo->downloadURL) return;
  const std::string& address = *update->packageInfo->downloadURL;
  if (!IsSecureDownloadAddress(address)) return;
  UIApplication::shared().openURL(address);
}

void QuorvelApplicationCoordinator::versionUpdateDismissed() {
  isVersionUpdatePresented_ = false;
  // Clearing the flag alone would let the next state change present the same update again; the
  // store has to drop its record as well.
  context_.store()->dismissVersionUpdate();
}
