#include <memory>
#include <string>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"

namespace {

using platform::observation::RecordingObservationRegistrar;
using Kind = RecordingObservationRegistrar::Kind;

class SessionStoreSettingsTest : public ::testing::Test {
 protected:
  SessionStoreSettingsTest()
      : loop_(clock_), scoped_(loop_), uiTest_("QUORVEL_UI_TEST", std::nullopt) {
    deps_.appShell.apiBaseURL = "https://api.example.test";
    token_ = deps_.notificationCenter.AddObserver(
        QuorvelSessionStore::kStateDidChange, nullptr,
        [this](const platform::foundation::Notification&) { ++posts_; });
    store_ = QuorvelSessionStore::create(deps_.dependencies());
    loop_.RunUntilIdle();
    posts_ = 0;
  }
  ~SessionStoreSettingsTest() override { deps_.notificationCenter.RemoveObserver(token_); }

  platform::dispatch::VirtualClock clock_;
  platform::dispatch::RunLoop loop_;
  platform::dispatch::ScopedMainQueue scoped_;
  qtest::ScopedEnv uiTest_;
  SessionStoreTestDependencies deps_;
  platform::foundation::NotificationCenter::Token token_;
  std::shared_ptr<QuorvelSessionStore> store_;
  int posts_ = 0;
};

TEST_F(SessionStoreSettingsTest, QuietHoursAreKeptForTheSignedInAccountAndAlwaysPosted) {
  RecordingObservationRegistrar& reg = deps_.registrar;
  // Before a login the value changes but no account keeps it.
  reg.clear();
  store_->setQuietHours(true, 1320, 480);
  EXPECT_EQ(store_->quietHours.get(), (QuorvelQuietHours{true, 1320, 480}));
  EXPECT_EQ(deps_.appShell.log.count("setQuietHours"), 0u);
  EXPECT_EQ(reg.count(Kind::kDidSet, "quietHours"), 1u);
  EXPECT_EQ(posts_, 1);

  store_->loginSession.set(
      QuorvelLoginSession{"u-1", "tok", false, "im.example.test", 1883, std::nullopt});
  reg.clear();
  store_->setQuietHours(true, 1320, 480);
  EXPECT_EQ(reg.count(Kind::kDidSet, "quietHours"), 0u) << "the same value is no change";
  EXPECT_EQ(posts_, 2) << "and is posted all the same";
  store_->setQuietHours(false, 0, 1439);
  EXPECT_EQ(reg.count(Kind::kDidSet, "quietHours"), 1u);
  EXPECT_EQ(deps_.appShell.quietHoursByAccount.at("u-1"), (QuorvelQuietHours{false, 0, 1439}));
  EXPECT_EQ(deps_.appShell.log.count("setQuietHours"), 2u);
  EXPECT_EQ(posts_, 3);
}

}  // namespace
