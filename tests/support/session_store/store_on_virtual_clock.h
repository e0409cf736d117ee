// A test fixture: a session store whose main queue runs on a virtual clock,
// every neighbour a recording fake, the UI-test switches cleared, and the
// store's change notifications counted. signIn gives it a session and an
// App API client without going through a login.
#ifndef TESTS_SUPPORT_SESSION_STORE_STORE_ON_VIRTUAL_CLOCK_H_
#define TESTS_SUPPORT_SESSION_STORE_STORE_ON_VIRTUAL_CLOCK_H_

#include <algorithm>
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"

class StoreOnVirtualClockTest : public ::testing::Test {
 protected:
  StoreOnVirtualClockTest()
      : loop_(clock_),
        scoped_(loop_),
        uiTest_("QUORVEL_UI_TEST", std::nullopt),
        uiAuth_("QUORVEL_UI_TEST_AUTH_INVALIDATION", std::nullopt) {
    deps_.appShell.apiBaseURL = "https://api.example.test";
    token_ = deps_.notificationCenter.AddObserver(
        QuorvelSessionStore::kStateDidChange, nullptr,
        [this](const platform::foundation::Notification&) { ++posts_; });
    store_ = QuorvelSessionStore::create(deps_.dependencies());
    run();
  }
  ~StoreOnVirtualClockTest() override {
    deps_.dropPendingRequests();
    run();
    deps_.notificationCenter.RemoveObserver(token_);
  }

  static QuorvelLoginSession SessionOf(const std::string& userId) {
    return QuorvelLoginSession{userId, "tok-" + userId, false, "im.example.test",
                               1883,   std::nullopt};
  }

  // The store now holds |userId|'s session and a client of its own.
  RecordingAPIClient& signIn(const std::string& userId = "u1") {
    store_->loginSession.set(SessionOf(userId));
    store_->apiClient.set({deps_.dependencies().makeAPIClient(
        AppEnvironment{AppEnvironment::Flavor::development, "https://api.example.test"})});
    return *deps_.lastAPIClient();
  }

  void run() { loop_.RunUntilIdle(); }
  // Moves the virtual clock on and runs what fell due.
  void advance(platform::dispatch::Duration by) {
    clock_.Advance(by);
    run();
  }

  QuorvelSessionStore& store() { return *store_; }

  platform::dispatch::VirtualClock clock_;
  platform::dispatch::RunLoop loop_;
  platform::dispatch::ScopedMainQueue scoped_;
  qtest::ScopedEnv uiTest_, uiAuth_;
  SessionStoreTestDependencies deps_;
  platform::foundation::NotificationCenter::Token token_;
  std::shared_ptr<QuorvelSessionStore> store_;
  // "QuorvelSessionStore.stateDidChange" posts so far.
  int posts_ = 0;
};

#endif  // TESTS_SUPPORT_SESSION_STORE_STORE_ON_VIRTUAL_CLOCK_H_
