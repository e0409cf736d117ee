// What the app program's tests stand on: the toolkit driven headless (main
// queue on a virtual clock), a session store on recording neighbours that
// posts on the default center as the app's store does, its context with
// in-memory settings, and a bundle of version 1.2.3. A saved session makes
// the store start logged in.
#ifndef QUORVEL_APP_APPTESTSESSION_H_
#define QUORVEL_APP_APPTESTSESSION_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/AppContext.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/testing/memory_user_defaults.h"
#include "platform/uikit/application.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"

class AppTestSession {
 public:
  explicit AppTestSession(bool savedSession, const std::string& bundleInfo =
                                                 R"({"CFBundleShortVersionString": "1.2.3"})")
      : uiTest_("QUORVEL_UI_TEST", std::nullopt),
        deps_(bundleInfo),
        bundle(bundleInfo, std::nullopt),
        settings(defaults) {
    deps_.appShell.apiBaseURL = "https://api.example.test";
    if (savedSession) {
      QuorvelLoginSession session{"u1", "tok", false, "im.example.test", 1883, std::nullopt};
      deps_.keychain.add(
          {platform::security::KeychainItemClass::kGenericPassword,
           deps_.bundle.bundleIdentifierOrFallback(), "login-session"},
          session.toJSON().dump(),
          platform::security::KeychainAccessibility::kAfterFirstUnlockThisDeviceOnly);
    }
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    // Screens and coordinators listen on the default center, as in the app.
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store = QuorvelSessionStore::create(std::move(d));
    context = std::make_unique<AppContext>(store, settings);
    platform::uikit::UIApplication::shared().setApplicationIconBadgeNumber(-1);
    platform::uikit::UIApplication::shared().setURLOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    driver.pump();
  }
  ~AppTestSession() {
    // The screens leave the window while the fakes they call are still here.
    driver.window()->setRootViewController(nullptr);
    // Requests left unanswered hold the tasks waiting on them, and those the
    // store.
    deps_.dropPendingRequests();
    driver.pump();
    platform::uikit::UIApplication::shared().setURLOpener(nullptr);
  }

  RecordingAPIClient* apiClient() { return deps_.lastAPIClient(); }
  // The lines the store wrote into its log.
  const std::vector<std::string>& networkLogLines() const { return deps_.network.logLines; }
  size_t versionChecks() { return apiClient() ? apiClient()->log.count("checkVersion") : 0; }
  void answerVersionCheck(const QuorvelVersionCheck& check) {
    apiClient()->log.last("checkVersion")->succeed(std::any(check));
    driver.pump();
  }
  // Makes the store logged in as a finished login would.
  void logIn() {
    store->loginSession.set(
        QuorvelLoginSession{"u1", "tok", false, "im.example.test", 1883, std::nullopt});
  }
  static QuorvelConversationItem conversation(int64_t type, const std::string& target,
                                              int64_t unread = 0, bool silent = false) {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = target;
    item.title = "T-" + target;
    item.unreadCount = unread;
    item.isSilent = silent;
    return item;
  }
  void post(const char* name) {
    platform::foundation::NotificationCenter::Default().Post(name, store.get());
  }

  quorvel::testing::UIKitDriver driver;

 private:
  qtest::ScopedEnv uiTest_;
  SessionStoreTestDependencies deps_;

 public:
  platform::foundation::Bundle bundle;
  platform::foundation::MemoryUserDefaults defaults;
  AppSettings settings;
  std::shared_ptr<QuorvelSessionStore> store;
  std::unique_ptr<AppContext> context;
  std::vector<std::string> opened;
};

#endif  // QUORVEL_APP_APPTESTSESSION_H_
