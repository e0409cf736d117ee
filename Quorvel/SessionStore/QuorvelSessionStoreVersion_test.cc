#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/APIClient/QuorvelClientError.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"

namespace {

using platform::dispatch::StartMainActorTask;

// A store restored from a saved session, so that it holds a login and an
// App API client, on a main queue driven by a virtual clock.
class SessionStoreVersionTest : public ::testing::Test {
 protected:
  explicit SessionStoreVersionTest(
      const std::string& bundle = R"({"CFBundleShortVersionString": "1.2.3"})")
      : loop_(clock_), scoped_(loop_), uiTest_("QUORVEL_UI_TEST", std::nullopt), deps_(bundle) {
    deps_.appShell.apiBaseURL = "https://api.example.test";
  }

  QuorvelSessionStore& make(bool loggedIn = true) {
    if (loggedIn) {
      QuorvelLoginSession session{"u1", "tok", false, "im.example.test", 1883, std::nullopt};
      QuorvelSessionStoreDependencies d = deps_.dependencies();
      deps_.keychain.add(
          {platform::security::KeychainItemClass::kGenericPassword,
           d.bundle->bundleIdentifierOrFallback(), "login-session"},
          session.toJSON().dump(),
          platform::security::KeychainAccessibility::kAfterFirstUnlockThisDeviceOnly);
    }
    store_ = QuorvelSessionStore::create(deps_.dependencies());
    loop_.RunUntilIdle();
    token_ = deps_.notificationCenter.AddObserver(
        QuorvelSessionStore::kStateDidChange, nullptr,
        [this](const platform::foundation::Notification&) { ++posts_; });
    return *store_;
  }
  ~SessionStoreVersionTest() override { deps_.notificationCenter.RemoveObserver(token_); }

  void check(bool force) {
    std::shared_ptr<QuorvelSessionStore> store = store_;
    StartMainActorTask([store, force]() -> platform::dispatch::Async<void> {
      co_await store->checkForUpdate(force);
    });
    loop_.RunUntilIdle();
  }
  size_t requests() { return client() ? client()->log.count("checkVersion") : 0; }
  RecordingAPIClient* client() { return deps_.lastAPIClient(); }
  void answer(QuorvelVersionCheck check) {
    client()->log.last("checkVersion")->succeed(std::any(check));
    loop_.RunUntilIdle();
  }

  platform::dispatch::VirtualClock clock_;
  platform::dispatch::RunLoop loop_;
  platform::dispatch::ScopedMainQueue scoped_;
  qtest::ScopedEnv uiTest_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  platform::foundation::NotificationCenter::Token token_;
  int posts_ = 0;
};

TEST_F(SessionStoreVersionTest, ThrottleIsMeasuredFromTheLastStartAndForceSkipsIt) {
  QuorvelSessionStore& store = make();
  check(false);
  ASSERT_EQ(requests(), 1u);
  const RecordedCall& first = *client()->log.last("checkVersion");
  EXPECT_EQ(first.arg<std::string>(0), "ios");
  EXPECT_EQ(first.arg<std::string>(1), "1.2.3");
  EXPECT_EQ(first.arg<std::optional<std::string>>(2), std::nullopt);
  // A second call while the first is under way sends nothing, forced or not.
  check(true);
  EXPECT_EQ(requests(), 1u);
  answer({});
  EXPECT_FALSE(store.isCheckingVersion.get());

  clock_.Advance(std::chrono::seconds(10));
  check(false);
  EXPECT_EQ(requests(), 1u);
  check(true);
  EXPECT_EQ(requests(), 2u);
  // A failed check counts for the throttle and keeps the stored answer.
  QuorvelVersionCheck stored;
  stored.updateAvailable = true;
  store.versionUpdate.set(stored);
  client()->log.last("checkVersion")->failWith(std::any(QuorvelClientError::serverStatus(500)));
  loop_.RunUntilIdle();
  EXPECT_EQ(store.versionUpdate.get(), stored);
  EXPECT_FALSE(store.isCheckingVersion.get());
  ASSERT_FALSE(deps_.network.logLines.empty());
  EXPECT_NE(deps_.network.logLines.back().find("Version check failed: "), std::string::npos);

  clock_.Advance(std::chrono::seconds(299));
  check(false);
  EXPECT_EQ(requests(), 2u);
  clock_.Advance(std::chrono::seconds(1));
  check(false);
  EXPECT_EQ(requests(), 3u);
  answer({});
}

TEST_F(SessionStoreVersionTest, AnswersReplaceTheUpdateAndForcedOnesCannotBeDismissed) {
  QuorvelSessionStore& store = make();
  QuorvelVersionCheck forced;
  forced.updateAvailable = true;
  forced.forceUpdate = true;
  check(true);
  int before = posts_;
  answer(forced);
  EXPECT_EQ(store.versionUpdate.get(), forced);
  EXPECT_EQ(posts_, before + 1);

  before = posts_;
  store.dismissVersionUpdate();
  EXPECT_EQ(store.versionUpdate.get(), forced);
  EXPECT_EQ(posts_, before);

  // An answer without an update removes even a forced one.
  check(true);
  answer({});
  EXPECT_EQ(store.versionUpdate.get(), std::nullopt);

  QuorvelVersionCheck optional;
  optional.updateAvailable = true;
  check(true);
  answer(optional);
  before = posts_;
  store.dismissVersionUpdate();
  EXPECT_EQ(store.versionUpdate.get(), std::nullopt);
  store.dismissVersionUpdate();
  EXPECT_EQ(posts_, before + 2);
}

TEST_F(SessionStoreVersionTest, LoggedOutStoreAsksNothing) {
  QuorvelSessionStore& store = make(false);
  check(true);
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(store.lastVersionCheckAt.get(), std::nullopt);
}

class SessionStoreVersionWithoutBundleVersionTest : public SessionStoreVersionTest {
 protected:
  SessionStoreVersionWithoutBundleVersionTest() : SessionStoreVersionTest("{}") {}
};

TEST_F(SessionStoreVersionWithoutBundleVersionTest, ReportsVersionZero) {
  make();
  check(true);
  ASSERT_EQ(requests(), 1u);
  EXPECT_EQ(client()->log.last("checkVersion")->arg<std::string>(1), "0.0.0");
  answer({});
}

}  // namespace
