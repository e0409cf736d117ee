/*
 * Checks how the store keeps quiet hours on the device and how it applies the three settings
 * confirmed by the IM server. The quiet hours tests build a store on a virtual clock and count
 * observed changes apart from posted notifications, since an equal value is posted without
 * counting as a change. The server tests answer recorded IM calls with fail or succeed and run the
 * loop, because a result is applied in a later task.
 */
#include <functional>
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
#include "tests/support/session_store/store_on_virtual_clock.h"

namespace {

using platform::observation::RecordingObservationRegistrar;
using SettingsTestKind = RecordingObservationRegistrar::Kind;

// Owns the clock, loop and store of the quiet hours test. The order of the members matters: loop_
// is built on clock_ and scoped_ on loop_, and store_ is destroyed before the deps_ it was created
// from.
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
    // Whatever creating the store has posted is run out first and then forgotten, so tests count
    // from zero.
    posts_ = 0;
  }
  ~SessionStoreSettingsTest() override {
    // Open requests are dropped and the loop emptied while the members still exist. The observer
    // goes last, and it has to go, since its callback captures this fixture.
    deps_.dropPendingRequests();
    loop_.RunUntilIdle();
    deps_.notificationCenter.RemoveObserver(token_);
  }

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
  // The start lies after the end, and the pair is kept just as given.
  store_->setQuietHours(true, 1320, 480);
  EXPECT_EQ(store_->quietHours.get(), (QuorvelQuietHours{true, 1320, 480}));
  EXPECT_EQ(deps_.appShell.log.count("setQuietHours"), 0u);
  EXPECT_EQ(reg.count(SettingsTestKind::kDidSet, "quietHours"), 1u);
  EXPECT_EQ(posts_, 1);

  // The session is set directly, without a login; its user id "u-1" is the key under which the
  // hours are saved.
  store_->loginSession.set(
      QuorvelLoginSession{"u-1", "tok", false, "im.example.test", 1883, std::nullopt});
  reg.clear();
  store_->setQuietHours(true, 1320, 480);
  EXPECT_EQ(reg.count(SettingsTestKind::kDidSet, "quietHours"), 0u)
      << "the same value is no change";
  EXPECT_EQ(posts_, 2) << "and is posted all the same";
  store_->setQuietHours(false, 0, 1439);
  EXPECT_EQ(reg.count(SettingsTestKind::kDidSet, "quietHours"), 1u);
  EXPECT_EQ(deps_.appShell.quietHoursByAccount.at("u-1"), (QuorvelQuietHours{false, 0, 1439}));
  // Both calls since the session was set reached the app shell, the one with the unchanged value
  // included.
  EXPECT_EQ(deps_.appShell.log.count("setQuietHours"), 2u);
  EXPECT_EQ(posts_, 3);
}

}  // namespace

namespace {

using Result = QuorvelIMResult<QuorvelNothing>;

class ServerSettingsTest : public StoreOnVirtualClockTest {
 protected:
  // Drops the posts counted while the base fixture was set up.
  ServerSettingsTest() { posts_ = 0; }
};

TEST_F(ServerSettingsTest, FieldsChangeOnlyOnceTheIMServiceConfirms) {
  // One row per setting: the name its call is logged under, how to start it, and whether the
  // store's field has taken the new value.
  struct Row {
    const char* call;
    std::function<void(QuorvelSessionStore&, QuorvelStoreCompletion)> start;
    std::function<bool(QuorvelSessionStore&)> changed;
  } rows[] = {
      {"setGlobalSilent", [](auto& s, auto c) { s.setGlobalSilent(true, c); },
       [](auto& s) { return s.isGlobalSilent.get(); }},
      {"setHiddenNotificationDetail",
       [](auto& s, auto c) { s.setHiddenNotificationDetail(true, c); },
       [](auto& s) { return s.isHiddenNotificationDetail.get(); }},
      {"setUserSearchPrivacyPolicy",
       [](auto& s, auto c) {
         s.setUserSearchPrivacyPolicy(QuorvelSearchPrivacyPolicy::hideMobile, c);
       },
       [](auto& s) {
         return s.userSearchPrivacyPolicy.get() == QuorvelSearchPrivacyPolicy::hideMobile;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    posts_ = 0;
    std::vector<std::optional<int64_t>> results;
    // Turns a result into one value to compare: nothing for success, the code for a failure.
    auto keep = [&](Result r) {
      results.push_back(r.ok() ? std::nullopt : std::optional<int64_t>(r.error->code));
    };
    row.start(store(), keep);
    // The failure comes first, while the field still has its old value, so a wrong write would
    // show. The success after it must then change the field and post once.
    deps_.im.log.last(row.call)->fail(3);
    run();
    EXPECT_FALSE(row.changed(store()));
    EXPECT_EQ(posts_, 0);

    row.start(store(), keep);
    deps_.im.log.last(row.call)->succeed({});
    EXPECT_FALSE(row.changed(store())) << "applied in a task";
    run();
    EXPECT_TRUE(row.changed(store()));
    EXPECT_EQ(posts_, 1);
    EXPECT_EQ(results, (std::vector<std::optional<int64_t>>{3, std::nullopt}));
  }
  ASSERT_NE(deps_.im.log.last("setUserSearchPrivacyPolicy"), nullptr);
  // The enum reaches the service as a number, and hideMobile is 1.
  EXPECT_EQ(deps_.im.log.last("setUserSearchPrivacyPolicy")->arg<int32_t>(0), 1);
}

TEST_F(ServerSettingsTest, WithoutIMServiceTheSettingStaysAndTheCodeIsMinusOne) {
  deps_.bridge->im = nullptr;
  std::optional<Result> result;
  store().setGlobalSilent(true, [&](Result r) { result = r; });
  // The missing service is known at once, yet the completion waits for the loop, so a caller sees
  // the same order as with a real answer.
  EXPECT_FALSE(result) << "never synchronous";
  run();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error->code, -1);
  EXPECT_FALSE(store().isGlobalSilent.get());
  EXPECT_EQ(posts_, 0);
}

TEST_F(ServerSettingsTest, SameValueStillCallsAndPostsWithoutRewriting) {
  // The field already holds the new value, and the registrar is cleared afterwards so that only
  // changes made by the answer are counted.
  store().userSearchPrivacyPolicy.set(QuorvelSearchPrivacyPolicy::hideMobile);
  deps_.registrar.clear();
  // The empty completion is allowed; the store tests it before calling.
  store().setUserSearchPrivacyPolicy(QuorvelSearchPrivacyPolicy::hideMobile, {});
  deps_.im.log.last("setUserSearchPrivacyPolicy")->succeed({});
  run();
  EXPECT_EQ(posts_, 1);
  EXPECT_EQ(
      deps_.registrar.count(platform::observation::RecordingObservationRegistrar::Kind::kDidSet,
                            "userSearchPrivacyPolicy"),
      0u);
}

}  // namespace
