/*
 * Drives the network service against a fake core that records each call as text, so the tests
 * check both what the service publishes and what it asks of the core. Time and the main queue
 * stand still until a test moves them: work the service posts runs only in RunUntilIdle, and
 * timers fire only through RunFor. A test usually logs in, fires a core status or an application
 * event, drains the queue and then compares the recorded calls and statuses. The reachability
 * monitor and the flags source are shared by the whole process, so TearDown has to put both back.
 */
#include "LegacyIM/Service/QuorvelNetworkService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LegacyIM/Service/AppCallBack.h"
#include "LegacyIM/Service/QuorvelNetworkStatus.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"
#include "platform/network/reachability_flags.h"
#include "tests/support/fake_core/fake_core.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace dispatch = platform::dispatch;
namespace foundation = platform::foundation;

// Keeps the statuses in the order they arrive, to be compared with those published through the
// notification center.
class StatusDelegate : public ConnectionStatusDelegate {
 public:
  void onConnectionStatusChanged(int64_t status) override { statuses.push_back(status); }
  std::vector<int64_t> statuses;
};

// A service of its own on the fake core, with the main queue on a virtual
// clock and an application and notification center of the test's own.
class NetworkServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    // The source reads |flags_| at each call, so a test changes the network by assigning that
    // field. It captures the fixture, which is why TearDown must restore the previous source.
    previous_flags_ = platform::network::SetReachabilityFlagsSource(
        [this](const sockaddr_storage&, uint32_t* flags) {
          *flags = flags_;
          return true;
        });
    token_ = center_.AddObserver(kConnectionStatusChanged, nullptr,
                                 [this](const foundation::Notification& n) {
                                   // any_cast to exactly int64_t throws if the notification
                                   // carries another integer type, so this also fixes the type
                                   // that observers receive.
                                   published_.push_back(std::any_cast<int64_t>(n.object));
                                 });
    service_ = QuorvelNetworkService::create(app_, center_);
    delegate_ = std::make_shared<StatusDelegate>();
    service_->setConnectionStatusDelegate(delegate_);
    service_->setServerAddress("route.example", 18080);
    // Puts the application in the foreground once the service exists, so that a later
    // EnterBackground is a real change of state.
    app_.BecomeActive();
  }
  // The order matters: first the sources of new work are shut off, then the queue is drained while
  // the service, the center and the fake core still exist, and only then do the observer and the
  // flags source go.
  void TearDown() override {
    QuorvelNetworkService::releaseEventAdapters();
    QuorvelNetworkStatus::sharedInstance().stopMonitoring();
    service_->endBgTask();
    main_.RunUntilIdle();
    center_.RemoveObserver(token_);
    platform::network::SetReachabilityFlagsSource(previous_flags_);
  }

  // Logs in with the fake core's answers; the status published is 0.
  void LogIn(const std::string& user = "alice") {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(service_->connect(user, "token"));
    main_.RunUntilIdle();
    // Drops the calls made by the login itself, so that counts in the tests start from zero.
    core_.clearCalls();
  }
  void RunFor(double seconds) {
    // Whole steps of 0.5 s, so that each timer fires on its own tick.
    for (int i = 0; i < static_cast<int>(seconds * 2 + 0.5); ++i) {
      clock_.Advance(dispatch::Seconds(0.5));
      main_.RunUntilIdle();
    }
  }
  // Seconds of virtual time until |call| first shows, at most |limit|.
  double SecondsUntil(const std::string& call, double limit) {
    // Looks before it advances, so a call already recorded gives 0. Results are multiples of 0.5,
    // which doubles hold exactly, so tests may compare them with ==. A call that never shows gives
    // -1.
    for (double t = 0; t <= limit; t += 0.5) {
      if (core_.count(call) > 0) return t;
      RunFor(0.5);
    }
    return -1;
  }

  // Members are built from top to bottom and several need the one before: the environment needs
  // the folder, the run loop the clock, the application the center. In reverse, the service and
  // delegate references are dropped first, while the fake core and the queue still exist.
  qtest::TempDir home_{"network_service"};
  qtest::ScopedEnv home_env_{"QUORVEL_HOME", home_.path()};
  dispatch::VirtualClock clock_;
  dispatch::RunLoop main_{clock_};
  dispatch::ScopedMainQueue main_scope_{main_};
  foundation::NotificationCenter center_;
  foundation::Application app_{center_};
  qtest::FakeCore core_;
  uint32_t flags_ = platform::network::kReachabilityFlagReachable;
  platform::network::ReachabilityFlagsSource previous_flags_;
  foundation::NotificationCenter::Token token_;
  std::vector<int64_t> published_;
  std::shared_ptr<QuorvelNetworkService> service_;
  std::shared_ptr<StatusDelegate> delegate_;
};

TEST_F(NetworkServiceTest,
       CreatingTheCoreInstallsTheAppCallbackAndTenAdaptersBeforeTheCreateSignal) {
  // The whole list is compared, so the order is checked too: an adapter installed after OnCreate
  // would fail the test, since the core could call back before it was there.
  service_->createCore();
  EXPECT_EQ(
      core_.calls(),
      (std::vector<std::string>{
          "SetAppCallback", "SetConnectionStatusCallback", "SetReceiveMessageCallback",
          "SetMessageReceiptCallback", "SetGetUserInfoCallback", "SetGetGroupInfoCallback",
          "SetGetGroupMembersCallback", "SetGetChannelInfoCallback", "SetGetMyFriendsCallback",
          "SetGetFriendRequestCallback", "SetGetSettingCallback", "OnCreate"}));
  // A second creation replaces every adapter with a fresh one.
  core::stn::ConnectionStatusCallback* first = core_.connectionStatusCallback();
  service_->createCore();
  EXPECT_NE(core_.connectionStatusCallback(), first);
  EXPECT_EQ(core_.count("OnCreate"), 2);
}

TEST_F(NetworkServiceTest, LoginConnectsToTheGivenAddressAndStartsWatchingTheNetwork) {
  EXPECT_TRUE(service_->connect("alice", "token"));
  EXPECT_TRUE(service_->isLoggedIn());
  EXPECT_EQ(service_->userId(), "alice");
  EXPECT_EQ(core_.count("setAuthInfo alice"), 1);
  EXPECT_EQ(core_.count("Connect route.example:18080"), 1);
  EXPECT_TRUE(QuorvelNetworkStatus::sharedInstance().isMonitoring());
  // The status reaches observers through the main queue, so nothing can be expected in
  // |published_| before this drain.
  main_.RunUntilIdle();
  // With braces this is a vector holding the single value 0, not an empty one.
  EXPECT_EQ(published_, std::vector<int64_t>{0});
  EXPECT_EQ(delegate_->statuses, std::vector<int64_t>{0});
}

TEST_F(NetworkServiceTest, ARefusedTokenFailsTheLoginWithOneStatusNotification) {
  // Makes the fake core refuse the credentials. The login then has to undo itself: no user, no
  // connection, no monitoring, and -5 told once on each of the two paths.
  core_.authResult = false;
  EXPECT_FALSE(service_->connect("alice", "bad token"));
  EXPECT_FALSE(service_->isLoggedIn());
  // The adapters are installed all the same, and nothing connects.
  EXPECT_EQ(core_.count("OnCreate"), 1);
  EXPECT_EQ(core_.count("Connect "), 0);
  EXPECT_FALSE(QuorvelNetworkStatus::sharedInstance().isMonitoring());
  main_.RunUntilIdle();
  EXPECT_EQ(published_, std::vector<int64_t>{-5});
  EXPECT_EQ(delegate_->statuses, std::vector<int64_t>{-5});
}

TEST_F(NetworkServiceTest, AUserIdThatWouldLeaveDocumentsIsRefusedBeforeAnythingIsMade) {
  const std::string documents = home_.path() + "/Documents";
  // The explicit length 3 keeps the zero byte inside the last id. Without it the string would end
  // after "a" and be an acceptable name.
  for (const std::string& user :
       std::vector<std::string>{"", ".", "..", "../evil", "a/b", std::string("a\0b", 3)}) {
    SCOPED_TRACE(user);
    EXPECT_FALSE(service_->connect(user, "token"));
    EXPECT_FALSE(service_->isLoggedIn());
  }
  EXPECT_EQ(core_.count("setAuthInfo"), 0);
  EXPECT_EQ(core_.count("OnCreate"), 0);
  // Below Documents, "../evil" would resolve to this folder in the home directory, and "a/b" would
  // create Documents/a. Neither may exist after the refusals.
  EXPECT_FALSE(std::filesystem::exists(home_.path() + "/evil"));
  EXPECT_FALSE(std::filesystem::exists(documents + "/a"));
}

TEST_F(NetworkServiceTest, ASecondLoginTakesTheFolderOfItsOwnUserFromTheRoot) {
  LogIn("alice");
  EXPECT_EQ(core::app::AppCallBack::Instance()->GetAppFilePath(),
            home_.path() + "/Documents/alice");
  // The manual reconnect logs in again without a logout in between.
  LogIn("bob");
  EXPECT_EQ(core::app::AppCallBack::Instance()->GetAppFilePath(), home_.path() + "/Documents/bob");
  EXPECT_TRUE(std::filesystem::is_directory(home_.path() + "/Documents/bob"));
  // This folder would appear if the second login appended its user to the path the first one had
  // set, instead of starting again from Documents.
  EXPECT_FALSE(std::filesystem::exists(home_.path() + "/Documents/alice/bob"));
  core::app::AccountInfo account = core::app::AppCallBack::Instance()->GetAccountInfo();
  EXPECT_EQ(account.uin, 0);
  EXPECT_EQ(account.username, "bob");
  EXPECT_FALSE(account.is_logoned);
}

TEST_F(NetworkServiceTest, StatusReportsArePublishedOnceEachAndStatusOneResendsTheKeptTokens) {
  LogIn();
  // Not caught up yet: the tokens are kept.
  service_->setDeviceToken("apns");
  service_->setVoIPDeviceToken("voip");
  // An empty token must not replace the kept one: "apns" is still what gets sent below.
  service_->setDeviceToken("");
  EXPECT_EQ(core_.count("SetDeviceToken"), 0);
  // The second 1 repeats the current status. It is not published again, but it still resends the
  // tokens, which is why each token is counted twice below.
  for (int status : {2, 1, 1}) {
    core_.fireConnectionStatus(status);
    main_.RunUntilIdle();
  }
  EXPECT_EQ(published_, (std::vector<int64_t>{0, 2, 1}));
  EXPECT_EQ(delegate_->statuses, (std::vector<int64_t>{0, 2, 1}));
  // Each report of 1 sends both kept tokens; a token given while caught up
  // is sent at once and not kept.
  EXPECT_EQ(core_.count("SetDeviceToken velmora.next apns 0"), 2);
  EXPECT_EQ(core_.count("SetDeviceToken velmora.next voip 2"), 2);
  service_->setDeviceToken("fresh");
  EXPECT_EQ(core_.count("SetDeviceToken velmora.next fresh 0"), 1);
  // "fresh" was sent directly, so the kept token is still the one given before the connection
  // caught up.
  EXPECT_EQ(service_->backupDeviceToken(), "apns");
}

TEST_F(NetworkServiceTest, RouteFailureShowsAsDisconnectedAndARejectionLogsOut) {
  LogIn();
  // The core's -4 is published as -1. The -1 that follows is then no change, so only one entry is
  // added.
  core_.fireConnectionStatus(-4);
  main_.RunUntilIdle();
  core_.fireConnectionStatus(-1);
  main_.RunUntilIdle();
  EXPECT_EQ(published_, (std::vector<int64_t>{0, -1}));

  // Sets what the core answers when the logout asks for its state. The logout cases below show
  // that the core is not destroyed at status 2.
  core_.connectionStatus = 2;
  core_.fireConnectionStatus(-3);
  EXPECT_EQ(core_.count("Disconnect"), 0) << "the logout waits for the main queue";
  main_.RunUntilIdle();
  // The rejection code -3 is not published itself; observers see only the -2 of the logout it
  // causes.
  EXPECT_EQ(published_, (std::vector<int64_t>{0, -1, -2}));
  EXPECT_EQ(core_.count("Disconnect 8"), 1);
  EXPECT_FALSE(service_->isLoggedIn());
  EXPECT_EQ(service_->userId(), std::nullopt);
}

TEST_F(NetworkServiceTest, AReportWhileLoggedOutLogsOutAgainAndPublishesNothingElse) {
  // Creates the core without a login, so reports can arrive while no user is set.
  service_->createCore();
  core_.fireConnectionStatus(2);
  main_.RunUntilIdle();
  EXPECT_EQ(core_.count("Disconnect 8"), 1);
  // -2 was the status already.
  EXPECT_TRUE(published_.empty());
}

TEST_F(NetworkServiceTest, ALogoutJudgedBeforeALoginLeavesThatLoginAlone) {
  // A rejection of the session before, and a report that came while logged out.
  for (const bool loggedOutFirst : {false, true}) {
    SCOPED_TRACE(loggedOutFirst);
    LogIn("alice");
    if (loggedOutFirst) {
      service_->disconnect(true);
      main_.RunUntilIdle();
    }
    // In the second round the logout has just recorded a "Disconnect 8" of its own, which would
    // spoil the count below.
    core_.clearCalls();
    core_.fireConnectionStatus(loggedOutFirst ? 2 : -3);
    // Must come before the queue is drained: the decision to log out is already waiting there when
    // bob logs in.
    ASSERT_TRUE(service_->connect("bob", "token"));
    main_.RunUntilIdle();
    EXPECT_EQ(core_.count("Disconnect 8"), 0);
    EXPECT_TRUE(service_->isLoggedIn());
    EXPECT_EQ(service_->userId(), "bob");
    EXPECT_TRUE(QuorvelNetworkStatus::sharedInstance().isMonitoring());
    // Ends bob's session so that the next round starts logged out.
    service_->disconnect(true);
    main_.RunUntilIdle();
  }
}

// One logout: the state the core reports, whether the session is cleared, and whether the core is
// expected to be destroyed.
struct LogoutCase {
  int coreStatus;
  bool clearSession;
  bool destroysCore;
};

TEST_F(NetworkServiceTest, LogoutEndsTheProtocolSessionInEveryConnectionState) {
  // In this table the core survives a logout at 2 and 1 and is destroyed at 0, -1 and -5, whatever
  // the session flag says.
  const LogoutCase cases[] = {
      {2, true, false}, {1, false, false}, {0, true, true}, {-1, false, true}, {-5, true, true},
  };
  for (const LogoutCase& c : cases) {
    SCOPED_TRACE(c.coreStatus);
    LogIn();
    core_.connectionStatus = c.coreStatus;
    // Removes the 0 published by this round's login, so that only the logout's -2 remains.
    published_.clear();
    service_->disconnect(c.clearSession);
    EXPECT_FALSE(service_->isLoggedIn());
    EXPECT_EQ(service_->userId(), std::nullopt);
    EXPECT_TRUE(service_->passwd().empty());
    EXPECT_FALSE(QuorvelNetworkStatus::sharedInstance().isMonitoring());
    // Connected or not, the protocol closes the account's database and
    // forgets its credentials.
    EXPECT_EQ(core_.count(std::string("Disconnect ") + (c.clearSession ? "8" : "0")), 1);
    EXPECT_EQ(core_.count("OnDestroy"), c.destroysCore ? 1 : 0);
    main_.RunUntilIdle();
    EXPECT_EQ(published_, std::vector<int64_t>{-2});
    EXPECT_EQ(service_->currentConnectionStatus(), -2);
  }
}

// Times are virtual seconds since the application entered the background.
struct BackgroundCase {
  int pendingTasks;
  double resetAt;
  double endAt;
};

TEST_F(NetworkServiceTest, TheBackgroundResetComesWithoutPendingTasksOrAfterSixtySeconds) {
  // With nothing pending the transport is reset at 3 seconds. With two tasks that never finish,
  // the reset waits until 60. In both cases the background task ends one second after the reset.
  const BackgroundCase cases[] = {{0, 3, 4}, {2, 60, 61}};
  for (const BackgroundCase& c : cases) {
    SCOPED_TRACE(c.pendingTasks);
    LogIn();
    core_.pendingTasks = c.pendingTasks;
    app_.EnterBackground();
    EXPECT_EQ(core_.count("OnForeground 0"), 1);
    EXPECT_EQ(app_.backgroundTaskCount(), 1u);
    EXPECT_EQ(SecondsUntil("ResetTransport", 70), c.resetAt);
    EXPECT_EQ(core_.count("ResetTransport"), 1);
    EXPECT_EQ(app_.backgroundTaskCount(), 1u);
    // Stops half a second before the expected end, for example 4 - 3 - 0.5 = 0.5, to show that the
    // task is still held. The next half second must then end it.
    RunFor(c.endAt - c.resetAt - 0.5);
    EXPECT_EQ(app_.backgroundTaskCount(), 1u);
    RunFor(0.5);
    EXPECT_EQ(app_.backgroundTaskCount(), 0u);
    EXPECT_EQ(service_->bgTaskId(), foundation::kInvalidBackgroundTask);
    // Runs on after the end to show that no timer is left over to reset the transport a second
    // time.
    RunFor(10);
    EXPECT_EQ(core_.count("ResetTransport"), 1);
    app_.BecomeActive();
  }
}

TEST_F(NetworkServiceTest, ComingBackBeforeTheTickEndsTheBackgroundTaskWithoutAReset) {
  LogIn();
  app_.EnterBackground();
  // Two seconds is short of the first tick at 3, so the return to the foreground has to cancel
  // that tick.
  RunFor(2);
  app_.BecomeActive();
  EXPECT_EQ(core_.count("OnForeground 1"), 1);
  EXPECT_EQ(core_.count("EnsureLongLinkConnected"), 1);
  EXPECT_EQ(app_.backgroundTaskCount(), 0u);
  RunFor(10);
  EXPECT_EQ(core_.count("ResetTransport"), 0);
}

TEST_F(NetworkServiceTest, TheBackgroundTimeRunningOutStopsTheTicks) {
  LogIn();
  // A pending task would keep the ticks going for up to a minute. With none running after the
  // expiry, the core is never even asked for its pending count.
  core_.pendingTasks = 1;
  app_.EnterBackground();
  app_.ExpireBackgroundTasks();
  EXPECT_EQ(app_.backgroundTaskCount(), 0u);
  RunFor(70);
  EXPECT_EQ(core_.count("PendingTaskCount"), 0);
  EXPECT_EQ(core_.count("ResetTransport"), 0);
}

TEST_F(NetworkServiceTest, NothingIsKeptAliveInTheBackgroundWhileLoggedOut) {
  app_.EnterBackground();
  RunFor(5);
  EXPECT_EQ(app_.backgroundTaskCount(), 0u);
  EXPECT_EQ(core_.count("OnForeground"), 0);
}

TEST_F(NetworkServiceTest, AForcedConnectionIsEndedOnlyByItsNewestTimer) {
  LogIn();
  core_.pendingTasks = 1;
  app_.EnterBackground();
  // Forced at 0 s for 10 seconds and again at 5 s for 30, so only the end at 35 s may count.
  service_->forceConnect(10);
  main_.RunUntilIdle();
  EXPECT_EQ(core_.count("OnForeground 1"), 1);
  RunFor(5);
  service_->forceConnect(30);
  main_.RunUntilIdle();
  // Drops the "OnForeground 0" recorded on entering the background, so that the next one can come
  // only from a forced connection ending.
  core_.clearCalls();
  // The first forced connection would have ended at 10 s.
  RunFor(25);
  EXPECT_EQ(core_.count("OnForeground 0"), 0);
  EXPECT_EQ(core_.count("PendingTaskCount"), 0);
  // Goes from 30 s to 35.5 s, just past the end of the second forced connection.
  RunFor(5.5);
  EXPECT_EQ(core_.count("OnForeground 0"), 1);
  // Back in the keep-alive cycle.
  RunFor(3);
  EXPECT_EQ(core_.count("PendingTaskCount"), 1);
}

TEST_F(NetworkServiceTest, AConnectionStartedInTheBackgroundEntersTheKeepAliveCycle) {
  LogIn();
  app_.EnterBackground();
  // Ends the cycle begun by EnterBackground, so that what follows comes from the new connection
  // alone.
  service_->endBgTask();
  core_.clearCalls();
  // This overload takes a host and a port, not a user and a token.
  service_->connect("route.example", 18080);
  main_.RunUntilIdle();
  // The move to the background state comes 2 seconds after the connect: nothing at 1.5 s, one call
  // at 2 s.
  RunFor(1.5);
  EXPECT_EQ(core_.count("OnForeground 0"), 0);
  RunFor(0.5);
  EXPECT_EQ(core_.count("OnForeground 0"), 1);
}

struct ReachabilityCase {
  uint32_t flags;
  bool networkChange;
  bool available;
};

TEST_F(NetworkServiceTest, ReachabilityChangesWakeTheCoreUnlessAConnectionIsRequired) {
  LogIn();
  // 6 is reachable (2) plus connection required (4): it counts as available, yet the core is not
  // woken. 4 alone lacks the reachable bit and 0 has no bits, so both fail. The last case shows
  // that a further bit beside 2 changes nothing.
  const ReachabilityCase cases[] = {{2, true, true},
                                    {6, false, true},
                                    {4, false, false},
                                    {0, false, false},
                                    {0x40002, true, true}};
  for (const ReachabilityCase& c : cases) {
    SCOPED_TRACE(c.flags);
    core_.clearCalls();
    flags_ = c.flags;
    QuorvelNetworkStatus::sharedInstance().refreshReachability();
    EXPECT_EQ(core_.count("OnNetworkChange"), c.networkChange ? 1 : 0);
    EXPECT_EQ(QuorvelNetworkStatus::sharedInstance().isConnectionAvailable(), c.available);
    EXPECT_EQ(QuorvelNetworkStatus::sharedInstance().connectionFlags(), c.flags);
  }
  // Stopped, the monitor reads no flags and tells nobody.
  QuorvelNetworkStatus::sharedInstance().stopMonitoring();
  flags_ = 2;
  core_.clearCalls();
  QuorvelNetworkStatus::sharedInstance().refreshReachability();
  EXPECT_EQ(core_.count("OnNetworkChange"), 0);
  EXPECT_EQ(QuorvelNetworkStatus::sharedInstance().connectionFlags(), 0u);
}

TEST_F(NetworkServiceTest, TheCipherAndIdHelpersGoToTheCore) {
  // The lengths are given by hand because of the zero byte: 3 bytes go in, and 4 for "enc:" plus 3
  // come out.
  EXPECT_EQ(service_->encodeData(std::string("a\0b", 3)), std::string("enc:a\0b", 7));
  EXPECT_EQ(service_->decodeData("enc:xyz"), "xyz");
  EXPECT_EQ(service_->decodeData("garbage"), "");
  EXPECT_EQ(service_->encodedClientId(), "encoded-client-id");
  core_.serverDeltaTime = -1234;
  EXPECT_EQ(service_->serverDeltaTime(), -1234);
  EXPECT_EQ(service_->clientId().size(), 36u);
  EXPECT_EQ(service_->clientId(), service_->clientId());
}

TEST_F(NetworkServiceTest, TheProtocolStartsOnlyWithAConfiguredKey) {
  {
    // The inner scope keeps this override from overlapping the one below; it is undone at the
    // closing brace.
    qtest::ScopedEnv key("QUORVEL_IM_BUILTIN_KEY", std::nullopt);
    EXPECT_FALSE(QuorvelNetworkService::startProtocol());
    EXPECT_EQ(core_.count("StartProtocol"), 0);
  }
  qtest::ScopedEnv key("QUORVEL_IM_BUILTIN_KEY", "configured-key16");
  EXPECT_TRUE(QuorvelNetworkService::startProtocol());
  EXPECT_EQ(core_.count("StartProtocol"), 1);
}

// Reports from the core's own thread reach the main queue in their order.
using QuorvelNetworkServiceThreads = NetworkServiceTest;

TEST_F(QuorvelNetworkServiceThreads, StatusReportsFromTheCoreThreadArriveInOrderOnTheMainQueue) {
  LogIn();
  // All five reports are fired before the queue runs. No two neighbours are equal, so none may be
  // dropped as a repeat, and the later ones must not replace those still waiting.
  for (int status : {2, -1, 0, 2, 1}) core_.fireConnectionStatus(status);
  EXPECT_EQ(published_, std::vector<int64_t>{0});
  main_.RunUntilIdle();
  EXPECT_EQ(published_, (std::vector<int64_t>{0, 2, -1, 0, 2, 1}));
}

}  // namespace
