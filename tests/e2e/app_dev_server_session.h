// The app's screens in the test's own process, offscreen, with the real
// session store and its App API client, native IM bridge and network
// service over the real core, against the dev server on loopback. A test
// either shows one screen or starts the app as its launch does, and logs in
// as a person would: the server's address, a number, the code it printed.
#ifndef TESTS_E2E_APP_DEV_SERVER_SESSION_H_
#define TESTS_E2E_APP_DEV_SERVER_SESSION_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelContentRegistration.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/App/QuorvelApplicationCoordinator.h"
#include "Quorvel/AppShell/AppContext.h"
#include "Quorvel/AppShell/AppSettings.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/SessionStore/QuorvelAPIClientAdapter.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/login_test_env.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/db/message_db.h"
#include "core/stn/stn_logic.h"
#include "platform/foundation/application.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/testing/memory_user_defaults.h"
#include "platform/security/testing/memory_keychain.h"
#include "platform/uikit/alert_controller.h"
#include "tests/e2e/real_session_parts.h"
#include "tests/support/core_hooks.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/recording_app_shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"
#include "tools/dev_server/dev_server.h"

class AppDevServerSession : public core::stn::testing::LoginTest {
 protected:
  // |seed|: the dev server plants its people, who are friends, first.
  // |serverInProcess| false: the test runs the server elsewhere and names its
  // App API address in externalAddress_ before SetUp.
  explicit AppDevServerSession(bool seed = false, bool serverInProcess = true)
      : seed_(seed), serverInProcess_(serverInProcess) {}

  void SetUp() override {
    LoginTest::SetUp();
    if (serverInProcess_) startServerInProcess();
    if (HasFatalFailure()) return;
    // As the app's launch does, with the deployment's key in the environment.
    ASSERT_TRUE(QuorvelNetworkService::startProtocol());
    core::baseevent::GetSignalOnCreate()();

    // As the app's context does before its IM front exists.
    QuorvelContentRegistration::registerContentClasses();
    network_ = QuorvelNetworkService::create(application_, Center());
    bridge_ = qtest::e2e::MakeRealBridge(network_);
    store_ = qtest::e2e::MakeRealStore(bridge_, appShell_, keychain_, defaults_, bundle_);
  }

  void startServerInProcess() {
    devserver::DevServerOptions options;
    options.key = core::stn::testing::kBuiltinKey;
    options.advertise = "127.0.0.1";
    options.log_folder = home_.path() + "/server-logs";
    options.seed = seed_;
    server_ = std::make_unique<devserver::DevServer>(options, [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      console_.push_back(line);
    });
    ASSERT_TRUE(server_->ok()) << server_->error();
  }

  void TearDown() override {
    if (store_) store_->logout();
    driver_.pump();
    coordinator_.reset();
    context_.reset();
    screen_.reset();
    store_.reset();
    bridge_.reset();
    QuorvelNetworkService::releaseEventAdapters();
    network_.reset();
    qtest::ForgetCoreHooks();
    if (server_) server_->im().Stop();
    server_.reset();
    LoginTest::TearDown();
  }

  // The app's own start: the coordinator puts the login screen up.
  void startApp() {
    context_ = std::make_unique<AppContext>(store_, settings_);
    coordinator_ = QuorvelApplicationCoordinator::create(driver_.window(), *context_, bundle_);
    coordinator_->start();
    driver_.pump();
  }

  // On the login screen: fills in the address, |mobile| and the code the
  // server printed, and logs in.
  void typeAndLogIn(const std::string& mobile) {
    ASSERT_TRUE(driver_.typeText("serverAddress", address()));
    ASSERT_TRUE(driver_.typeText("mobile", mobile));
    ASSERT_TRUE(driver_.tap("sendVerificationCodeButton"));
    ASSERT_TRUE(PumpUntil([&] { return !store_->isSendingVerificationCode.get(); }));
    ASSERT_EQ(AlertText(), "");
    const std::string code = PrintedCode();
    ASSERT_FALSE(code.empty());
    ASSERT_TRUE(driver_.typeText("verificationCode", code));
    ASSERT_TRUE(driver_.tap("loginButton"));
    ASSERT_TRUE(PumpUntil([&] { return !store_->isWorking.get(); }));
    ASSERT_EQ(AlertText(), "");
  }

  // The app started, |mobile| logged in and the tabs shown.
  void startAndLogIn(const std::string& mobile) {
    startApp();
    ASSERT_NO_FATAL_FAILURE(typeAndLogIn(mobile));
    ASSERT_TRUE(store_->isLoggedIn());
    driver_.advance(QuorvelApplicationCoordinator::kRootTransitionDuration);
    driver_.finishAnimations();
    driver_.pump();
  }

  std::string address() const {
    return server_ ? "http://127.0.0.1:" + std::to_string(server_->api_port()) : externalAddress_;
  }

  // Runs the main queue until |ready|, on real time: the servers, the HTTP
  // client and the core answer from threads of their own.
  bool PumpUntil(const std::function<bool()>& ready) {
    return qtest::WaitUntil([&] {
      driver_.pump();
      return ready();
    });
  }

  // The code the server printed last, as a person reads it off.
  std::string PrintedCode() {
    if (!fixedCode_.empty()) return fixedCode_;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = console_.rbegin(); it != console_.rend(); ++it) {
      if (it->rfind("code for ", 0) == 0) return it->substr(it->rfind(' ') + 1);
    }
    return "";
  }

  std::string AlertText() {
    auto alert = std::dynamic_pointer_cast<platform::uikit::UIAlertController>(
        driver_.presentedViewController());
    return alert ? alert->message().value_or("") : "";
  }

  static platform::foundation::NotificationCenter& Center() {
    return platform::foundation::NotificationCenter::Default();
  }

  const bool seed_;
  const bool serverInProcess_;
  std::string externalAddress_;
  // The code a server started with a fixed one takes.
  std::string fixedCode_;
  qtest::TempDir home_{"app_dev_server_e2e"};
  qtest::ScopedEnv homeEnv_{"QUORVEL_HOME", home_.path()};
  qtest::ScopedEnv keyEnv_{"QUORVEL_IM_BUILTIN_KEY", core::stn::testing::kBuiltinKey};
  qtest::ScopedEnv uiTest_{"QUORVEL_UI_TEST", std::nullopt};
  quorvel::testing::UIKitDriver driver_;
  platform::foundation::Application application_{Center()};
  platform::foundation::Bundle bundle_{R"({"CFBundleIdentifier": "velmora.next"})", std::nullopt};
  platform::foundation::MemoryUserDefaults defaults_;
  platform::security::MemoryKeychain keychain_;
  RecordingAppShell appShell_;
  std::mutex mutex_;
  std::vector<std::string> console_;
  std::unique_ptr<devserver::DevServer> server_;
  std::shared_ptr<QuorvelNetworkService> network_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<platform::uikit::UIViewController> screen_;
  AppSettings settings_{defaults_};
  std::unique_ptr<AppContext> context_;
  std::shared_ptr<QuorvelApplicationCoordinator> coordinator_;
};

#endif  // TESTS_E2E_APP_DEV_SERVER_SESSION_H_
