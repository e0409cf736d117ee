/*
 * Exercises the delegate's event and token handlers directly, without calling launch(), so no
 * window, coordinator or observer is created. The fixture hands the delegate recording services
 * and a session store on test neighbours. The delegate's own effects land in one ordered list,
 * while the store's lines are read from its separate network log.
 */
#include "Quorvel/App/AppDelegate.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/App/AppTestSession.h"
#include "gtest/gtest.h"
#include "platform/notifications/testing/fake_user_notification_center.h"

namespace {

// A delegate whose log, flush and token intake write into one list, so the
// order of their calls shows.
class AppDelegateTest : public ::testing::Test {
 protected:
  // Starts without a saved session. The lambdas capture the fixture and the services point at its
  // members, so these must outlive the delegate.
  AppDelegateTest() : app(false), application(center) {
    AppDelegate::Services services;
    services.context = [this]() -> AppContext& { return *app.context; };
    services.notifications = &notifications;
    services.application = &application;
    services.bundle = &app.bundle;
    services.writeLogMessage = [this](const std::string& line) { events.push_back(line); };
    services.flushLog = [this] { events.push_back("flush"); };
    services.setDeviceToken = [this](const std::string& token) {
      events.push_back("token " + token);
      return true;
    };
    delegate = std::make_unique<AppDelegate>(std::move(services));
  }

  AppTestSession app;
  platform::foundation::NotificationCenter center;
  platform::foundation::Application application;
  platform::notifications::FakeUserNotificationCenter notifications;
  std::vector<std::string> events;
  // Declared last and so destroyed first, while the services it points to still exist.
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, DeviceTokenGoesOnAsLowerCaseHexAndIsLoggedByLength) {
  // The edge bytes differ from the filler to show a kept leading zero (0a), the byte order and a
  // high byte (ff).
  std::string token(32, '\x01');
  token[0] = '\x0a';
  token[31] = '\xff';
  delegate->registerDeviceToken(token);
  ASSERT_EQ(events.size(), 2u);
  // Skips the six characters of "token ".
  const std::string hex = events[0].substr(6);
  EXPECT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex.substr(0, 4), "0a01");
  EXPECT_EQ(hex.substr(60), "01ff");
  const std::string tail = " APNs device token registered (length: 64)";
  // Keeps the subtraction below from wrapping around on a short line.
  ASSERT_GT(events[1].size(), tail.size());
  EXPECT_EQ(events[1].substr(events[1].size() - tail.size()), tail);
  // Prefix and tail are checked apart, leaving the source line number between them free to change.
  EXPECT_EQ(events[1].rfind("[Quorvel] Quorvel/AppDelegate:", 0), 0u) << events[1];

  events.clear();
  delegate->registerDeviceToken("");
  EXPECT_TRUE(events.empty()) << "an empty token is neither handed on nor logged";
}

TEST_F(AppDelegateTest, RegistrationOnTheDesktopEndsInAFailureThatIsOnlyLogged) {
  delegate->didFailToRegisterForRemoteNotifications(
      platform::uikit::UIApplication::shared(),
      platform::uikit::UIApplication::kNoPushServiceError);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find(" APNs registration failed: no push notification service"),
            std::string::npos);
}

TEST_F(AppDelegateTest, BackgroundLogsThenFlushesAndBothEventsReachTheStore) {
  delegate->handleApplicationDidEnterBackground();
  // The exact count also shows that the store's own lines don't land in this list.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].find(" Application did enter background"), std::string::npos);
  EXPECT_EQ(events[1], "flush");
  delegate->handleApplicationDidBecomeActive();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NE(events[2].find(" Application did become active"), std::string::npos);
  // The store writes its own lines through its network service.
  const std::vector<std::string>& store = app.networkLogLines();
  // Exactly one store line for each event, in the order the events were sent.
  ASSERT_EQ(store.size(), 2u);
  EXPECT_TRUE(store[0].ends_with(" Session store handled application background")) << store[0];
  EXPECT_TRUE(store[1].ends_with(" Session store handled application foreground")) << store[1];
}

}  // namespace
