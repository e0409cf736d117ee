/*
 * Drives the coordinator from both sides: events are posted to the default notification center as
 * the store would post them, and a fake user notification center records requests and plays the
 * system's delegate calls. Observers and the permission flow run on the main queue, so a test must
 * pump the driver between posting and checking. Expectations then read the fake's lists, the
 * selected keys or the returned presentation options. The key parsing is tested by itself, without
 * a store.
 */
#include "Quorvel/App/QuorvelNotificationCoordinator.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/App/AppTestSession.h"
#include "gtest/gtest.h"
#include "platform/notifications/testing/fake_user_notification_center.h"

using namespace platform::notifications;
using Coordinator = QuorvelNotificationCoordinator;

namespace {

constexpr unsigned kAll = kPresentationBanner | kPresentationSound | kPresentationBadge;

// Members are built in declaration order and destroyed in reverse. |application| needs |center_|
// first, and |coordinator| comes after |notifications| because its destructor still calls the
// center to clear the delegate.
class NotificationCoordinatorTest : public ::testing::Test {
 protected:
  explicit NotificationCoordinatorTest(bool savedSession = true)
      : app(savedSession), application(center_) {
    coordinator = Coordinator::create(
        app.store, [this](const std::string& key) { selected.push_back(key); }, notifications,
        application);
    // Three rows: 0:alice, 1:g1 marked silent, and 1:g2. Keys such as 0:stranger have no row,
    // which the tests use for unknown conversations.
    app.store->conversations.set({AppTestSession::conversation(0, "alice"),
                                  AppTestSession::conversation(1, "g1", 0, true),
                                  AppTestSession::conversation(1, "g2")});
  }

  void incoming(const std::string& key, const std::string& title = "Alice",
                const std::string& body = "你好") {
    // The values are std::string objects because the coordinator accepts exactly that type. The
    // coordinator does not read messageUid.
    platform::foundation::NotificationCenter::Default().Post(kQuorvelSessionStoreIncomingMessage,
                                                             app.store.get(),
                                                             {{"conversationId", key},
                                                              {"conversationTitle", title},
                                                              {"messageBody", body},
                                                              {"messageUid", int64_t{7}}});
    // Delivery to the coordinator is queued on the main queue; without the pump |pending| would
    // not have changed yet.
    app.driver.pump();
  }
  std::vector<std::string> pendingIds() const {
    std::vector<std::string> ids;
    for (const auto& r : notifications.pending) ids.push_back(r.identifier);
    return ids;
  }

  AppTestSession app;
  platform::foundation::NotificationCenter center_;
  platform::foundation::Application application;
  FakeUserNotificationCenter notifications;
  std::shared_ptr<Coordinator> coordinator;
  std::vector<std::string> selected;
};

TEST_F(NotificationCoordinatorTest, RequestCarriesTheConversationAndReplacesItsPendingOne) {
  incoming("0:alice", "Alice", "first");
  incoming("0:alice", "Alice", "second");
  ASSERT_EQ(notifications.pending.size(), 1u);
  // Refers into |pending|, so it is read only before the next incoming() changes that list.
  const NotificationRequest& r = notifications.pending[0];
  EXPECT_EQ(r.identifier, "conversation.0:alice");
  EXPECT_EQ(r.content.title, "Alice");
  EXPECT_EQ(r.content.body, "second");
  EXPECT_TRUE(r.content.playsDefaultSound);
  EXPECT_EQ(r.content.threadIdentifier, "0:alice");
  EXPECT_EQ(r.content.userInfo, nlohmann::json({{"conversationId", "0:alice"}}));
  EXPECT_DOUBLE_EQ(r.timeInterval, 0.1);

  // Hidden previews keep the title; an empty title is the app's name.
  app.store->isHiddenNotificationDetail.set(true);
  // An empty title is still a present one, so the event is accepted and the fallback title
  // applies.
  incoming("1:g2", "", "secret text");
  ASSERT_EQ(notifications.pending.size(), 2u);
  EXPECT_EQ(notifications.pending[1].content.title, "Quorvel");
  EXPECT_EQ(notifications.pending[1].content.body, "你收到一条新消息");
}

TEST_F(NotificationCoordinatorTest, ShownOnlyWhereTheRulesAllow) {
  struct Case {
    const char* name;
    std::string key;
    bool active;
    std::optional<std::string> open;
    bool globalSilent;
    bool shown;
  };
  // Rows differ in few fields, so a failure points at one rule. The first and fourth differ only
  // in |active|: an open conversation suppresses the notification just while the app is active.
  const std::vector<Case> cases = {
      {"background, open conversation", "0:alice", false, "0:alice", false, true},
      {"active, another conversation open", "0:alice", true, "1:g2", false, true},
      {"active, nothing open", "0:alice", true, std::nullopt, false, true},
      {"active, this conversation open", "0:alice", true, "0:alice", false, false},
      {"silent conversation", "1:g1", false, std::nullopt, false, false},
      {"conversation not listed", "0:stranger", false, std::nullopt, false, false},
      {"all silenced", "0:alice", false, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    // The fake keeps requests across cases, so one left by a shown case would fail the next case
    // that expects none.
    notifications.pending.clear();
    if (c.active) {
      application.BecomeActive();
    } else {
      application.EnterBackground();
    }
    // Each case sets every input again, since the store and application are shared by the whole
    // loop.
    app.store->activeConversationId.set(c.open);
    app.store->isGlobalSilent.set(c.globalSilent);
    incoming(c.key);
    EXPECT_EQ(notifications.pending.size(), c.shown ? 1u : 0u) << c.name;
  }
}

TEST_F(NotificationCoordinatorTest, QuietHoursSilenceAndMalformedEventsAreIgnored) {
  app.store->quietHours.set(QuorvelQuietHours{true, 0, 0});  // the whole day
  incoming("0:alice");
  EXPECT_TRUE(notifications.pending.empty());
  // Quiet hours are turned off again, so that the events below are dropped for their own content
  // or sender and not for silence.
  app.store->quietHours.set(QuorvelQuietHours{false, 0, 0});
  // Lacks conversationTitle. The explicit std::string matters: a bare literal would be stored as
  // const char* and rejected for its type, hiding the rule under test.
  platform::foundation::NotificationCenter::Default().Post(
      kQuorvelSessionStoreIncomingMessage, app.store.get(),
      {{"conversationId", std::string("0:alice")}, {"messageBody", std::string("x")}});
  platform::foundation::NotificationCenter::Default().Post(kQuorvelSessionStoreIncomingMessage,
                                                           app.store.get(),
                                                           {{"conversationId", std::string()},
                                                            {"conversationTitle", std::string("A")},
                                                            {"messageBody", std::string("x")}});
  // Another store's event is not this coordinator's.
  int other = 0;
  // Complete and for a listed conversation, so only the sender check can drop it.
  platform::foundation::NotificationCenter::Default().Post(
      kQuorvelSessionStoreIncomingMessage, &other,
      {{"conversationId", std::string("0:alice")},
       {"conversationTitle", std::string("A")},
       {"messageBody", std::string("x")}});
  app.driver.pump();
  EXPECT_TRUE(notifications.pending.empty());
}

TEST_F(NotificationCoordinatorTest, PresentationWhileRunning) {
  // Hands a notification with this user info to the delegate through the fake and returns the
  // options it answered with.
  auto present = [&](nlohmann::json userInfo) {
    NotificationContent content;
    content.userInfo = std::move(userInfo);
    return notifications.present(content);
  };
  application.EnterBackground();
  EXPECT_EQ(present({{"conversationId", "0:alice"}}), kAll);
  EXPECT_EQ(present({{"conversationId", "0:unknown"}}), kAll)
      << "a key without a row is not silent";
  EXPECT_EQ(present({{"conversationId", "1:g1"}}), kPresentationNone);
  EXPECT_EQ(present(nlohmann::json::object()), kPresentationNone);
  application.BecomeActive();
  app.store->activeConversationId.set("0:alice");
  EXPECT_EQ(present({{"conversationId", "0:alice"}}), kPresentationNone);
  // Type 1 and target g2 inside "data" make the key 1:g2, which is not the open 0:alice, so it
  // shows in the active app.
  EXPECT_EQ(present({{"data", {{"conversationType", 1}, {"targetId", "g2"}}}}), kAll);
  app.store->isGlobalSilent.set(true);
  // The same conversation was shown just above; the global silence alone changes the answer.
  EXPECT_EQ(present({{"conversationId", "1:g2"}}), kPresentationNone);
}

TEST(NotificationConversationIdentifierTest, LocalAndRemoteKeys) {
  struct Case {
    nlohmann::json userInfo;
    std::optional<std::string> key;
  };
  // An empty conversationId falls through to type and target, giving 0:bob. "+3" loses its sign
  // when printed as a number, and 2.0 becomes 2. "1x", a lone "-" and a boolean are not numbers,
  // so no key results even though a target is there.
  const std::vector<Case> cases = {
      {{{"conversationId", "0:alice"}}, "0:alice"},
      {{{"conversationId", ""}, {"conversationType", 0}, {"targetId", "bob"}}, "0:bob"},
      {{{"data", {{"conversationType", "1"}, {"targetId", "g42"}}}}, "1:g42"},
      {{{"conversationType", "+3"}, {"data", {{"targetId", "c1"}}}}, "3:c1"},
      {{{"conversationType", 2.0}, {"targetId", "r"}}, "2:r"},
      {{{"conversationType", "1x"}, {"targetId", "g"}}, std::nullopt},
      {{{"conversationType", "-"}, {"targetId", "g"}}, std::nullopt},
      {{{"conversationType", true}, {"targetId", "g"}}, std::nullopt},
      {{{"conversationType", 1}, {"targetId", ""}}, std::nullopt},
      {{{"conversationType", 1}}, std::nullopt},
      {{{"data", "not a dictionary"}}, std::nullopt},
      {nlohmann::json::array(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Coordinator::conversationIdentifier(c.userInfo), c.key) << c.userInfo.dump();
  }
}

TEST_F(NotificationCoordinatorTest, ChoosingANotificationOpensItsConversation) {
  // g42 has no row in the store, yet it opens: choosing a notification does not consult the
  // conversation list.
  EXPECT_TRUE(notifications.choose({{"data", {{"conversationType", "1"}, {"targetId", "g42"}}}}));
  EXPECT_EQ(selected, std::vector<std::string>{"1:g42"});
  EXPECT_EQ(notifications.removedDelivered, std::vector<std::string>{"conversation.1:g42"});
  // Without a key nothing opens, and the completion still runs.
  EXPECT_TRUE(notifications.choose({{"aps", {{"alert", "hi"}}}}));
  EXPECT_EQ(selected.size(), 1u);
}

TEST_F(NotificationCoordinatorTest, PermissionIsAskedOnceWhenLoggedInAndRegistersWhenGranted) {
  coordinator->requestAuthorizationIfNeeded();
  // The settings are read in a block queued on the main queue, so the request appears only after
  // this pump.
  app.driver.pump();
  EXPECT_TRUE(coordinator->didRequestAuthorization());
  ASSERT_EQ(notifications.authorizationOptions.size(), 1u);
  EXPECT_EQ(notifications.authorizationOptions[0],
            kAuthorizationAlert | kAuthorizationSound | kAuthorizationBadge);
  EXPECT_TRUE(platform::uikit::UIApplication::shared().isRegisteredForRemoteNotifications());
  // Store changes ask again, but the flow runs once per process.
  app.post(kQuorvelSessionStoreStateDidChange);
  app.driver.pump();
  EXPECT_EQ(notifications.settingsRequests, 1);
}

// Starts without a saved session, so the store is logged out until a test calls logIn().
class LoggedOutNotificationCoordinatorTest : public NotificationCoordinatorTest {
 protected:
  LoggedOutNotificationCoordinatorTest() : NotificationCoordinatorTest(false) {}
};

TEST_F(LoggedOutNotificationCoordinatorTest, NoPermissionFlowBeforeLoginNorInUITests) {
  coordinator->requestAuthorizationIfNeeded();
  app.driver.pump();
  EXPECT_FALSE(coordinator->didRequestAuthorization());
  app.logIn();
  {
    // The switch is on just inside this block. The refused attempt leaves the flag unset, so the
    // change posted after the block can start the flow.
    qtest::ScopedEnv uiTest("QUORVEL_UI_TEST", "1");
    app.post(kQuorvelSessionStoreStateDidChange);
    app.driver.pump();
    EXPECT_FALSE(coordinator->didRequestAuthorization());
  }
  // Set before the post, because the flow reads the status once and does not look again.
  notifications.status = AuthorizationStatus::denied;
  app.post(kQuorvelSessionStoreStateDidChange);
  app.driver.pump();
  EXPECT_TRUE(coordinator->didRequestAuthorization());
  // One read in all shows that the logged-out and UI-test attempts stopped before reaching the
  // center.
  EXPECT_EQ(notifications.settingsRequests, 1);
  EXPECT_TRUE(notifications.authorizationOptions.empty()) << "a denial is not asked again";
}

}  // namespace
