/*
 * Takes the session store through creation, restore, the code request, login, expiry and logout,
 * with fakes around it and time moved by the test. Requests do not finish by themselves: a test
 * starts one, drains the loop, finds the recorded call on the latest API client, answers it with
 * succeed or failWith, and drains again. Draining matters because store work also runs in later
 * main-queue tasks. Results are read from the store's observed fields, from the fake keychain,
 * defaults, cookies and bridge log, and from the names of the notifications posted.
 */
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

#include <time.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelClientError.h"
#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"

namespace {

using platform::observation::RecordingObservationRegistrar;
using TestKind = RecordingObservationRegistrar::Kind;
using std::chrono::seconds;

// The token contains "secret", which the accepted-login test searches for in the log lines. Port 0
// is passed by tests that also make the bridge refuse the connection.
QuorvelLoginSession TestSessionOf(const std::string& userId, int64_t port = 1883) {
  return QuorvelLoginSession{
      userId, "tok-" + userId + "-secret", false, "im.example.test", port, std::nullopt};
}

// A store on a main queue driven by a virtual clock, every neighbour a
// fake, and the UI-test switches cleared unless a test sets them.
class SessionStoreTest : public ::testing::Test {
 protected:
  SessionStoreTest()
      : loop_(clock_),
        scoped_(loop_),
        uiTest_("QUORVEL_UI_TEST", std::nullopt),
        uiMobile_("QUORVEL_UI_TEST_MOBILE", std::nullopt),
        uiCode_("QUORVEL_UI_TEST_CODE", std::nullopt),
        uiAuth_("QUORVEL_UI_TEST_AUTH_INVALIDATION", std::nullopt) {
    // The address has to be https: the store turns down plain http to a remote host, and login
    // would then stop before making a client.
    deps_.appShell.apiBaseURL = "https://api.example.test";
    // One observer receives both of the store's notifications, so posts_ also keeps their relative
    // order. The cast lets through posts whose object is a store pointer.
    token_ = deps_.notificationCenter.AddObserver(
        "", nullptr, [this](const platform::foundation::Notification& n) {
          // During creation store_ is not set yet: any store's posts count.
          if (std::any_cast<QuorvelSessionStore*>(&n.object) != nullptr) posts_.push_back(n.name);
        });
  }
  // Pending requests are dropped and the loop drained while the store and the loop still exist.
  // The observer has to go here too: it writes to posts_, which is declared last and so is
  // destroyed before the notification centre inside deps_.
  ~SessionStoreTest() override {
    deps_.dropPendingRequests();
    run();
    deps_.notificationCenter.RemoveObserver(token_);
  }

  // Creation already reads the saved session, the defaults and the UI-test switch, so a test must
  // prepare these before calling this. The drain then finishes whatever creation has queued.
  QuorvelSessionStore& make() {
    store_ = QuorvelSessionStore::create(deps_.dependencies());
    loop_.RunUntilIdle();
    return *store_;
  }

  void run() { loop_.RunUntilIdle(); }

  // Takes the query from store_, so make() must have run. Tests of the restore need the item
  // before creation and add it to the keychain directly.
  void saveItem(const std::string& json) {
    deps_.keychain.add(store_->loginSessionKeychainQuery(), json,
                       platform::security::KeychainAccessibility::kAfterFirstUnlockThisDeviceOnly);
  }

  // Starts a login and answers it with |session| (or |error|).
  void loginAs(const QuorvelLoginSession& session) {
    // The mobile number and the code must be filled in beforehand; login() refuses blank ones
    // without making a request, and there would be no call to answer.
    store_->login();
    run();
    // Login makes its own client, so the latest one holds this request even while a session with
    // an older client is running.
    deps_.lastAPIClient()->log.last("login")->succeed(std::any(session));
    run();
  }

  size_t count(const std::string& name) const {
    return static_cast<size_t>(std::count(posts_.begin(), posts_.end(), name));
  }

  // The order of these members matters. The loop is built on the clock and the main queue on the
  // loop, and destruction in reverse lets store_ release its store before the dependencies and the
  // queue go away.
  platform::dispatch::VirtualClock clock_;
  platform::dispatch::RunLoop loop_;
  platform::dispatch::ScopedMainQueue scoped_;
  qtest::ScopedEnv uiTest_, uiMobile_, uiCode_, uiAuth_;
  SessionStoreTestDependencies deps_;
  platform::foundation::NotificationCenter::Token token_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::vector<std::string> posts_;
};

// ---- Observed fields and derived reads ----

TEST_F(SessionStoreTest, WritesReportOnlyRealChangesButApiClientAndInPlaceChangesAlways) {
  QuorvelSessionStore& store = make();
  RecordingObservationRegistrar& reg = deps_.registrar;
  reg.clear();
  // This is the value a new store starts with, so the write changes nothing and is not reported.
  store.connectionState.set("未连接");
  EXPECT_EQ(reg.count(TestKind::kWillSet, "connectionState"), 0u);
  store.connectionState.set("断线");
  EXPECT_EQ(reg.count(TestKind::kWillSet, "connectionState"), 1u);
  EXPECT_EQ(reg.count(TestKind::kDidSet, "connectionState"), 1u);

  // The items differ in targetId alone. Setting an equal list is silent, while the same two items
  // in another order count as a change.
  QuorvelConversationItem a, b;
  a.targetId = "a";
  b.targetId = "b";
  store.conversations.set({a, b});
  reg.clear();
  store.conversations.set({a, b});
  EXPECT_EQ(reg.count(TestKind::kWillSet, "conversations"), 0u);
  store.conversations.set({b, a});
  EXPECT_EQ(reg.count(TestKind::kWillSet, "conversations"), 1u);

  auto client = deps_.dependencies().makeAPIClient(
      AppEnvironment{AppEnvironment::Flavor::development, "https://x.test"});
  reg.clear();
  // Here the same pointer is written twice and both writes are reported, unlike the compared
  // fields above.
  store.apiClient.set({client});
  store.apiClient.set({client});
  EXPECT_EQ(reg.count(TestKind::kWillSet, "apiClient"), 2u);
  EXPECT_EQ(reg.count(TestKind::kDidSet, "apiClient"), 2u);

  reg.clear();
  // The subscript inserts an empty entry if the key is absent. The whole callback is reported
  // once, not once per access.
  store.messagesByConversation.mutate([](auto& map) { map["1:g"] = map["1:g"]; });
  EXPECT_EQ(reg.count(TestKind::kWillSet, "messagesByConversation"), 1u);
  EXPECT_TRUE(posts_.empty()) << "writes never post";
}

TEST_F(SessionStoreTest, LogUploadStatesCompareByCaseAndText) {
  EXPECT_EQ(QuorvelLogUploadState::idle(), QuorvelLogUploadState{});
  EXPECT_EQ(QuorvelLogUploadState::failed("x"), QuorvelLogUploadState::failed("x"));
  EXPECT_FALSE(QuorvelLogUploadState::failed("x") == QuorvelLogUploadState::failed("y"));
  // The text is equal here and the case alone differs, so comparing texts would not be enough.
  EXPECT_FALSE(QuorvelLogUploadState::failed("x") == QuorvelLogUploadState::succeeded("x"));
}

TEST_F(SessionStoreTest, ImNodeSummaryAndReconnectControl) {
  QuorvelSessionStore& store = make();
  EXPECT_EQ(store.imNodeSummary(), "未登录");
  EXPECT_FALSE(store.canReconnectIM());
  // The host is trimmed before it is judged: " \n im.host \t" with port 1883 gives "im.host:1883".
  // A blank host or port 0 gives the text for an invalid node configuration instead of a partial
  // address.
  struct Case {
    std::string host;
    int64_t port;
    std::string summary;
  } cases[] = {{" \n im.host \t", 1883, "im.host:1883"},
               {"", 1883, "节点配置无效"},
               {"  ", 1883, "节点配置无效"},
               {"im.host", 0, "节点配置无效"}};
  for (const Case& c : cases) {
    store.loginSession.set(QuorvelLoginSession{"u", "t", false, c.host, c.port, std::nullopt});
    EXPECT_EQ(store.imNodeSummary(), c.summary) << c.host << ":" << c.port;
  }
  // With a session present, reconnecting is offered in the disconnected, not connected and failed
  // states, but not while connected or logging in.
  struct Reconnect {
    const char* state;
    bool can;
  } states[] = {{"正常连接", false},
                {"正在登录", false},
                {"断线", true},
                {"未连接", true},
                {"连接失败", true}};
  for (const Reconnect& r : states) {
    store.connectionState.set(r.state);
    EXPECT_EQ(store.canReconnectIM(), r.can) << r.state;
  }
  // "断线" allowed a reconnect a moment ago. Without a session it no longer does, so the state text
  // is not sufficient by itself.
  store.loginSession.set(std::nullopt);
  store.connectionState.set("断线");
  EXPECT_FALSE(store.canReconnectIM());
}

TEST_F(SessionStoreTest, OnlineStateIsUnknownWithoutAnEntry) {
  QuorvelSessionStore& store = make();
  store.onlineStatusByUserId.set({{"on", true}, {"off", false}});
  EXPECT_EQ(store.isUserOnline("on"), QuorvelSessionStore::OnlineState::online);
  EXPECT_EQ(store.isUserOnline("off"), QuorvelSessionStore::OnlineState::offline);
  // A user without an entry must not be reported as offline: the store has simply not been told.
  EXPECT_EQ(store.isUserOnline("nobody"), QuorvelSessionStore::OnlineState::unknown);
}

TEST_F(SessionStoreTest, SilencedByGlobalSwitchOrInsideQuietHours) {
  // Local time is UTC for this test only; the zone is read again once the
  // variable is restored (destruction runs in reverse order).
  struct Retzset {
    ~Retzset() { tzset(); }
  } retzset;
  qtest::ScopedEnv tz("TZ", "UTC");
  // The C library has to read TZ again before local times follow the new value.
  tzset();
  QuorvelSessionStore& store = make();
  // The virtual clock starts at midnight UTC.
  clock_.Advance(std::chrono::hours(12));
  EXPECT_FALSE(store.isNotificationSilencedNow());
  // The global switch silences at noon with quiet hours still off, so it works independently of
  // them.
  store.isGlobalSilent.set(true);
  EXPECT_TRUE(store.isNotificationSilencedNow());
  store.isGlobalSilent.set(false);
  // The bounds are minutes of the day: 1320 is 22:00 and 480 is 08:00, so the window crosses
  // midnight and a plain start <= t < end test would match nothing.
  store.quietHours.set(QuorvelQuietHours{true, 1320, 480});
  // 23:30 is minute 1410, past the start at 1320. The next morning 07:59 is minute 479 and still
  // silenced, while 08:00 is minute 480 and is not, so the end is exclusive.
  struct At {
    int minutes;  // since the first midnight
    bool silenced;
  } times[] = {{12 * 60, false},
               {23 * 60 + 30, true},
               {24 * 60 + 7 * 60 + 59, true},
               {24 * 60 + 8 * 60, false}};
  // The clock can only be moved by a difference, so now tracks where it stands. From 720 the steps
  // are 690, 509 and 1 minutes, to 1410, 1919 and 1920.
  int now = 12 * 60;
  for (const At& t : times) {
    clock_.Advance(std::chrono::minutes(t.minutes - now));
    now = t.minutes;
    EXPECT_EQ(store.isNotificationSilencedNow(), t.silenced) << t.minutes;
  }
}

// ---- Creation ----

TEST_F(SessionStoreTest, NormalStartReadsDefaultsLeavesFormEmptyAndRestores) {
  // Unset, "true" and "0" all mean a normal start; the tests that want UI-test mode set "1".
  for (std::optional<std::string> value :
       {std::optional<std::string>(), std::optional<std::string>("true"),
        std::optional<std::string>("0")}) {
    qtest::ScopedEnv ui("QUORVEL_UI_TEST", value);
    // Fresh dependencies per value keep the keychain's read count from carrying over between
    // rounds.
    SessionStoreTestDependencies deps;
    deps.userDefaults.set("Quorvel.AppAPIBaseURL", "");
    auto store = QuorvelSessionStore::create(deps.dependencies());
    EXPECT_EQ(store->appAPIBaseURLString.get(), "") << value.value_or("unset");
    EXPECT_EQ(store->mobile.get(), "");
    EXPECT_EQ(store->verificationCode.get(), "");
    EXPECT_GT(deps.keychain.copies(), 0) << "a saved session is looked for";
  }
  // No address is saved here, so the app shell's is taken, while the mobile number comes from the
  // defaults.
  SessionStoreTestDependencies deps;
  deps.userDefaults.set("Quorvel.Mobile", "13900000000");
  deps.appShell.apiBaseURL = "https://env.example.test";
  auto store = QuorvelSessionStore::create(deps.dependencies());
  EXPECT_EQ(store->appAPIBaseURLString.get(), "https://env.example.test");
  EXPECT_EQ(store->mobile.get(), "13900000000");
  EXPECT_EQ(store->connectionState.get(), "未连接");
  EXPECT_EQ(store->logUploadState.get(), QuorvelLogUploadState::idle());
  // 180000 ms is three minutes.
  EXPECT_EQ(store->messageRecallTimeLimitMillis, 180000);
  EXPECT_EQ(store->quietHours.get(), (QuorvelQuietHours{false, 1320, 480}));
}

TEST_F(SessionStoreTest, UITestModeTakesPresetsFromTheEnvironmentAndTouchesNoSavedState) {
  qtest::ScopedEnv ui("QUORVEL_UI_TEST", "1");
  qtest::ScopedEnv mobile("QUORVEL_UI_TEST_MOBILE", "");
  // Both saved values must be ignored in this mode. The address comes from the app shell, and the
  // code keeps its built-in preset because the fixture cleared its variable.
  deps_.userDefaults.set("Quorvel.Mobile", "13900000000");
  deps_.userDefaults.set("Quorvel.AppAPIBaseURL", "https://saved.test");
  QuorvelSessionStore& store = make();
  saveItem(TestSessionOf("u1").toJSON().dump());
  EXPECT_EQ(store.mobile.get(), "");
  EXPECT_FALSE(store.verificationCode.get().empty()) << "the code keeps its preset";
  EXPECT_EQ(store.appAPIBaseURLString.get(), "https://api.example.test");
  EXPECT_EQ(deps_.keychain.copies(), 0);
  EXPECT_FALSE(store.isLoggedIn());
}

// ---- Event wiring ----

TEST_F(SessionStoreTest, EventsRunInTheirOwnTaskAndAreDroppedOnceTheStoreIsGone) {
  QuorvelSessionStore& store = make();
  ASSERT_TRUE(deps_.bridge->onStatusChange && deps_.bridge->onDataChanged &&
              deps_.bridge->onMessagesReceived && deps_.bridge->onMessageRecalled &&
              deps_.bridge->onMessageDeleted && deps_.bridge->onBusinessNotification &&
              deps_.bridge->onTypingChanged);
  store.loginSession.set(TestSessionOf("u1"));
  // Status -5 ends the session as expired. The bridge's call only queues the handling, so the
  // session is still there until the loop runs.
  deps_.bridge->onStatusChange(-5);
  EXPECT_TRUE(store.isLoggedIn()) << "never handled inside the bridge's call";
  run();
  EXPECT_FALSE(store.isLoggedIn());
  EXPECT_EQ(store.connectionState.get(), "登录已失效");

  store.loginSession.set(TestSessionOf("u1"));
  // The task of this event is still queued when the store is released below, which covers a task
  // outliving its store. The calls after the release cover closures invoked with no store left.
  deps_.bridge->onStatusChange(-5);
  std::weak_ptr<QuorvelSessionStore> weak = store_;
  store_.reset();
  ASSERT_TRUE(weak.expired()) << "the closures must not keep the store alive";
  deps_.bridge->onDataChanged();
  deps_.bridge->onMessagesReceived({});
  deps_.bridge->onMessageRecalled(7);
  deps_.bridge->onMessageDeleted(7);
  deps_.bridge->onBusinessNotification(nullptr);
  deps_.bridge->onTypingChanged("0:u2");
  run();
  // The log outlives the store, so a handler that had still run for the second -5 would show up
  // here as another disconnect.
  EXPECT_EQ(deps_.bridge->log.count("disconnect"), 1u) << "only the first expiry ran";
}

// ---- Saved session ----

TEST_F(SessionStoreTest, SavingReplacesTheOneItemAndWritesTheLoginAnswerShape) {
  QuorvelSessionStore& store = make();
  EXPECT_TRUE(store.persistLoginSession(TestSessionOf("u1")));
  // The second session differs in user and also carries the optional socket address, so both
  // replacement and the optional field are checked.
  QuorvelLoginSession second = TestSessionOf("u2");
  second.imWebSocketURL = "wss://im.example.test/ws";
  EXPECT_TRUE(store.persistLoginSession(second));
  ASSERT_EQ(deps_.keychain.items().size(), 1u);
  const auto item = deps_.keychain.items()[0];
  EXPECT_EQ(item.query.service, "velmora.next");
  EXPECT_EQ(item.query.account, "login-session");
  EXPECT_EQ(item.accessibility,
            platform::security::KeychainAccessibility::kAfterFirstUnlockThisDeviceOnly);
  // The stored key is spelled imWebSocketUrl although the member is imWebSocketURL. Renaming the
  // key would lose the address of sessions already saved.
  EXPECT_EQ(QuorvelAPIJSON::parse(item.data)["imWebSocketUrl"], "wss://im.example.test/ws");
  EXPECT_EQ(store.loadPersistedLoginSession(), second);

  // This session has no socket address. Five keys instead of six show that the missing value is
  // left out, not written as null, and that nothing of the previous record is merged in.
  EXPECT_TRUE(store.persistLoginSession(TestSessionOf("u3")));
  QuorvelAPIJSON saved = QuorvelAPIJSON::parse(deps_.keychain.items().at(0).data);
  EXPECT_EQ(saved.size(), 5u);
  for (const char* key : {"userId", "token", "newlyCreated", "imRouteHost", "imRoutePort"}) {
    EXPECT_TRUE(saved.contains(key)) << key;
  }

  // With the keychain failing, saving reports false and loading gives no session; neither throws
  // or returns an earlier value.
  deps_.keychain.setFailure(platform::security::kKeychainIO);
  EXPECT_FALSE(store.persistLoginSession(TestSessionOf("u4")));
  EXPECT_EQ(store.loadPersistedLoginSession(), std::nullopt);
}

TEST_F(SessionStoreTest, ItemServiceIsTheBundleIdentifierOrTheFallback) {
  SessionStoreTestDependencies named(R"({"CFBundleIdentifier": "org.example.quorvel"})");
  SessionStoreTestDependencies unnamed("{}");
  // The identifier from the bundle's info is used when there is one, otherwise the fixed name.
  // Loading back through the same store shows that reads and writes agree on it.
  for (auto [deps, service] :
       {std::pair{&named, "org.example.quorvel"}, std::pair{&unnamed, "velmora.next"}}) {
    auto store = QuorvelSessionStore::create(deps->dependencies());
    ASSERT_TRUE(store->persistLoginSession(TestSessionOf("u1")));
    EXPECT_EQ(deps->keychain.items().at(0).query.service, service);
    EXPECT_EQ(store->loadPersistedLoginSession(), TestSessionOf("u1"));
  }
}

TEST_F(SessionStoreTest, LoadingAcceptsOnlyWholeRecords) {
  QuorvelSessionStore& store = make();
  // A null socket address and an unknown key are tolerated, which lets a record with additional
  // fields still load. A missing token or text that is not JSON rejects the whole record; no
  // partly filled session comes back.
  struct Case {
    std::string json;
    bool loads;
  } cases[] = {
      {R"({"userId":"u","token":"t","newlyCreated":false,"imRouteHost":"h","imRoutePort":1})",
       true},
      {R"({"userId":"u","token":"t","newlyCreated":false,"imRouteHost":"h","imRoutePort":1,
           "imWebSocketUrl":null,"extra":3})",
       true},
      {R"({"userId":"u","newlyCreated":false,"imRouteHost":"h","imRoutePort":1})", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    // Removes the previous case's item, so that each case reads its own record and the count of
    // one below stays meaningful.
    deps_.keychain.remove(store.loginSessionKeychainQuery());
    saveItem(c.json);
    std::optional<QuorvelLoginSession> loaded = store.loadPersistedLoginSession();
    EXPECT_EQ(loaded.has_value(), c.loads) << c.json;
    if (loaded) {
      EXPECT_FALSE(loaded->imWebSocketURL.has_value());
    }
    EXPECT_EQ(deps_.keychain.items().size(), 1u) << "an unreadable item stays";
  }
}

TEST_F(SessionStoreTest, RestoreConnectsTheSavedSession) {
  // Added before make(), because creation is what looks for the saved session.
  deps_.keychain.add(
      {platform::security::KeychainItemClass::kGenericPassword, "velmora.next", "login-session"},
      TestSessionOf("u1").toJSON().dump(),
      platform::security::KeychainAccessibility::kAfterFirstUnlockThisDeviceOnly);
  QuorvelSessionStore& store = make();
  EXPECT_EQ(store.loginSession.get(), TestSessionOf("u1"));
  EXPECT_EQ(store.connectionState.get(), "正在连接");
  ASSERT_NE(store.apiClient.get().get(), nullptr);
  // The saved record holds no API address, so the client is made for the one configured now.
  EXPECT_EQ(store.apiClient.get().get()->environment().appAPIBaseURL, "https://api.example.test");
  EXPECT_EQ(deps_.bridge->log.count("connect"), 1u);
  // The restore itself posts nothing; the stories load it starts says it is
  // loading.
  EXPECT_EQ(posts_, (std::vector<std::string>{QuorvelSessionStore::kStateDidChange}));
  EXPECT_TRUE(store.isLoadingStories.get());
}

// A restore is more lenient than a login: when the bridge refuses, the session and its keychain
// item are kept and the state shows as disconnected without an error message. A login refused the
// same way leaves no session.
TEST_F(SessionStoreTest, RestoreWithARefusedRouteOrAPlainHttpAddress) {
  deps_.bridge->connectAnswer = false;
  deps_.appShell.apiBaseURL = "http://api.example.test";
  deps_.keychain.add(
      {platform::security::KeychainItemClass::kGenericPassword, "velmora.next", "login-session"},
      TestSessionOf("u1", 0).toJSON().dump(),
      platform::security::KeychainAccessibility::kAfterFirstUnlockThisDeviceOnly);
  QuorvelSessionStore& store = make();
  EXPECT_TRUE(store.isLoggedIn());
  EXPECT_EQ(store.connectionState.get(), "断线");
  EXPECT_EQ(store.errorMessage.get(), std::nullopt);
  EXPECT_FALSE(store.apiClient.get()) << "no client for an http address off this machine";
  EXPECT_EQ(count(QuorvelSessionStore::kStateDidChange), 1u);
  EXPECT_EQ(deps_.keychain.items().size(), 1u);
}

// ---- Verification code ----

TEST_F(SessionStoreTest, CodeRequestCountsDownSixtyVirtualSeconds) {
  QuorvelSessionStore& store = make();
  // Spaces and line breaks around both inputs are trimmed: the request carries the bare number,
  // and the address is later saved in its trimmed form.
  store.appAPIBaseURLString.set("  https://api.example.test \n");
  store.mobile.set(" 13800000000 ");
  store.sendVerificationCode();
  // Set inside the call itself, before the loop has run.
  EXPECT_TRUE(store.isSendingVerificationCode.get());
  run();
  RecordedCall* call = deps_.lastAPIClient()->log.last("sendCode");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->arg<std::string>(0), "13800000000");
  EXPECT_FALSE(store.apiClient.get()) << "the request's client is not the session's";
  call->succeed(std::any(QuorvelNothing{}));
  run();
  EXPECT_EQ(store.verificationCodeCountdown.get(), 60);
  EXPECT_FALSE(store.isSendingVerificationCode.get());
  // Two posts so far, covering the request and its answer.
  EXPECT_EQ(count(QuorvelSessionStore::kStateDidChange), 2u);

  posts_.clear();
  store.sendVerificationCode();
  EXPECT_TRUE(posts_.empty()) << "no second request while counting down";
  // The loop is drained after each second so that every step can be seen: 59 after the first, 0
  // after the sixtieth. Each step posts once, which gives the 60 posts counted below.
  for (int64_t expected = 59; expected >= 0; --expected) {
    clock_.Advance(seconds(1));
    run();
    ASSERT_EQ(store.verificationCodeCountdown.get(), expected);
  }
  EXPECT_EQ(count(QuorvelSessionStore::kStateDidChange), 60u);
  // The task field is emptied once zero is reached, not left holding a finished task.
  EXPECT_FALSE(store.verificationCodeCountdownTask.get().has_value());
  EXPECT_EQ(deps_.userDefaults.string("Quorvel.AppAPIBaseURL"), "https://api.example.test");
}

TEST_F(SessionStoreTest, CodeRequestRefusals) {
  QuorvelSessionStore& store = make();
  // Plain http is refused for a remote host but accepted for 127.0.0.1. A number of nothing but
  // whitespace counts as missing.
  struct Case {
    std::string address, mobile, error;
    bool requests;
  } cases[] = {
      {"", "138", "服务地址无效", false},
      {"not a url", "138", "服务地址无效", false},
      {"http://api.example.test", "138", "服务地址无效", false},
      {"https://api.example.test", " \n", "请输入手机号", false},
      {"http://127.0.0.1:8080", "138", "", true},
  };
  for (const Case& c : cases) {
    // Each request makes a client, so a growing list means that one went out and an unchanged one
    // that the input was refused earlier.
    size_t before = deps_.apiClients->size();
    store.appAPIBaseURLString.set(c.address);
    store.mobile.set(c.mobile);
    store.sendVerificationCode();
    run();
    EXPECT_EQ(deps_.apiClients->size() > before, c.requests) << c.address;
    if (!c.requests) {
      EXPECT_EQ(store.errorMessage.get(), c.error) << c.address;
    }
  }
  // This answers the loopback case, the one request that went out. A business error is shown as
  // its text followed by the code in full-width brackets.
  deps_.lastAPIClient()
      ->log.last("sendCode")
      ->failWith(std::any(QuorvelClientError::business(7, "太频繁")));
  run();
  EXPECT_EQ(store.errorMessage.get(), "太频繁（7）");
  // No countdown starts after a failure. A running one blocks further requests, so the user could
  // not retry at once.
  EXPECT_EQ(store.verificationCodeCountdown.get(), 0);
  EXPECT_FALSE(store.isSendingVerificationCode.get());
}

// ---- Login ----

TEST_F(SessionStoreTest, AcceptedLoginSavesOneItemAfterTheBridgeStarted) {
  QuorvelSessionStore& store = make();
  store.mobile.set("13800000000");
  store.verificationCode.set(" 4321 ");
  store.login();
  // Both fields change before the loop runs, so the screen can react while the request is still to
  // be sent.
  EXPECT_EQ(store.connectionState.get(), "正在登录");
  EXPECT_TRUE(store.isWorking.get());
  run();
  RecordedCall* call = deps_.lastAPIClient()->log.last("login");
  const auto& request = call->arg<QuorvelLoginRequest>(0);
  // The code was typed with spaces around it and is sent trimmed.
  EXPECT_EQ(request, (QuorvelLoginRequest{"13800000000", "4321",
                                          "00000000-0000-4000-8000-000000000000", 1}));
  // Nothing is saved while the answer is outstanding; the item appears once the login is accepted
  // and the bridge started.
  EXPECT_EQ(deps_.keychain.adds(), 0);
  call->succeed(std::any(TestSessionOf("u1")));
  run();
  EXPECT_EQ(store.loginSession.get(), TestSessionOf("u1"));
  EXPECT_EQ(store.connectionState.get(), "正在连接");
  EXPECT_FALSE(store.isWorking.get());
  ASSERT_EQ(deps_.keychain.items().size(), 1u);
  EXPECT_EQ(QuorvelAPIJSON::parse(deps_.keychain.items()[0].data).size(), 5u);
  // Neither the typed code nor the token may reach the log, and "4321" and "secret" are the traces
  // searched for. A result of 0 from rfind at position 0 means the line starts with the prefix.
  for (const std::string& line : deps_.network.logLines) {
    EXPECT_EQ(line.find("4321"), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.rfind("[Quorvel] Quorvel/QuorvelSessionStore:", 0), 0u) << line;
  }
}

// The server accepted this login but the bridge did not start, so session and client are dropped.
// The zero removes matter as well: a failed start must not delete an item that was saved earlier.
TEST_F(SessionStoreTest, RefusedIMStartLeavesNoSessionAndTheKeychainAlone) {
  QuorvelSessionStore& store = make();
  store.mobile.set("13800000000");
  store.verificationCode.set("4321");
  deps_.bridge->connectAnswer = false;
  loginAs(TestSessionOf("u1", 0));
  EXPECT_EQ(store.connectionState.get(), "连接失败");
  EXPECT_EQ(store.errorMessage.get(), "IM 网关配置无效或 Core 初始化失败");
  EXPECT_FALSE(store.isLoggedIn());
  EXPECT_FALSE(store.apiClient.get());
  EXPECT_EQ(deps_.keychain.adds(), 0);
  EXPECT_EQ(deps_.keychain.removes(), 0);
}

TEST_F(SessionStoreTest, FailedLoginKeepsTheRunningSessionWhole) {
  QuorvelSessionStore& store = make();
  store.mobile.set("13800000000");
  store.verificationCode.set("4321");
  loginAs(TestSessionOf("u1"));
  // Stands in for the bridge reporting a working connection, a state that the failed attempt below
  // must not replace.
  store.connectionState.set("正常连接");
  store.mobile.set("13800000000");
  store.verificationCode.set("4321");
  store.login();
  run();
  deps_.lastAPIClient()->log.last("login")->failWith(
      std::any(QuorvelClientError::serverStatus(502)));
  run();
  EXPECT_EQ(store.loginSession.get(), TestSessionOf("u1"));
  // A login attempt shows its own progress text, but with a session running the failure ends in
  // the earlier state. The error message alone tells the user, and the bridge is not disconnected.
  EXPECT_EQ(store.connectionState.get(), "正常连接");
  EXPECT_EQ(store.errorMessage.get(), "服务请求失败（HTTP 502）");
  EXPECT_EQ(deps_.keychain.items().size(), 1u);
  EXPECT_EQ(deps_.bridge->log.count("disconnect"), 0u);
  // An HTTP failure during login is also handed to diagnostics, once.
  ASSERT_EQ(deps_.diagnostics.captures.size(), 1u);
  EXPECT_EQ(deps_.diagnostics.captures[0].reason, "login_http");

  // Without a session the failure shows as a failed connection.
  store.logout();
  store.mobile.set("13800000000");
  store.verificationCode.set("4321");
  store.login();
  run();
  deps_.lastAPIClient()->log.last("login")->failWith(
      std::any(QuorvelClientError::serverStatus(502)));
  run();
  EXPECT_EQ(store.connectionState.get(), "连接失败");
  EXPECT_FALSE(store.isWorking.get());
}

TEST_F(SessionStoreTest, LoginRefusalsChangeOnlyTheMessage) {
  QuorvelSessionStore& store = make();
  // A blank address gets a text naming the missing setting, while an http address to a remote host
  // is called invalid. A blank code and a blank number share one message.
  struct Case {
    std::string address, mobile, code, error;
  } cases[] = {
      {" \n", "138", "1", "未配置 App API 地址，请检查 QUORVEL_API_BASE_URL"},
      {"http://api.example.test", "138", "1", "服务地址无效"},
      {"https://api.example.test", "138", "   ", "请输入手机号和验证码"},
      {"https://api.example.test", "", "1", "请输入手机号和验证码"},
  };
  for (const Case& c : cases) {
    store.appAPIBaseURLString.set(c.address);
    store.mobile.set(c.mobile);
    store.verificationCode.set(c.code);
    posts_.clear();
    store.login();
    run();
    EXPECT_EQ(store.errorMessage.get(), c.error);
    // One post per refusal is needed for the message to be shown, although nothing else changed.
    EXPECT_EQ(count(QuorvelSessionStore::kStateDidChange), 1u);
    EXPECT_FALSE(store.isWorking.get());
    EXPECT_EQ(store.connectionState.get(), "未连接");
  }
  EXPECT_TRUE(deps_.apiClients->empty());
  EXPECT_FALSE(deps_.userDefaults.string("Quorvel.Mobile").has_value());
}

// The second answer starts the session again: what the first one started is
// dropped when it answers, and must not hold the refreshes back.
TEST_F(SessionStoreTest, ASecondLoginOfTheSameUserLeavesNoRefreshStuck) {
  QuorvelSessionStore& store = make();
  store.mobile.set("13800000000");
  store.verificationCode.set("4321");
  // Both logins are sent before either is answered, so a login in progress does not block another.
  // Each has its own client, which lets the test answer them separately.
  store.login();
  run();
  RecordingAPIClient& first = *deps_.lastAPIClient();
  store.login();
  run();
  RecordingAPIClient& second = *deps_.lastAPIClient();
  ASSERT_NE(&first, &second);

  // The first answer starts a session whose story load and version check go out on the first
  // client. Both are left unanswered, so their busy flags are set when the session is replaced.
  first.log.last("login")->succeed(std::any(TestSessionOf("u1")));
  run();
  platform::dispatch::StartMainActorTask(
      [&store]() -> platform::dispatch::Async<void> { co_await store.checkForUpdate(true); });
  run();
  RecordedCall* stories = first.log.last("listStories");
  RecordedCall* version = first.log.last("checkVersion");
  ASSERT_NE(stories, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_TRUE(store.isLoadingStories.get());
  EXPECT_TRUE(store.isCheckingVersion.get());

  // The user is the same, yet this starts a new session generation, so comparing user ids would
  // not tell the old requests from the new.
  second.log.last("login")->succeed(std::any(TestSessionOf("u1")));
  run();
  // These answers belong to the replaced session and are dropped. checkForUpdate returns in that
  // case without clearing its flag, so the session change itself must have cleared it.
  stories->succeed(std::any(QuorvelStoryListResponse{}));
  version->succeed(std::any(QuorvelVersionCheck{}));
  run();
  EXPECT_FALSE(store.isCheckingVersion.get());
  ASSERT_EQ(second.log.count("listStories"), 1u) << "the new session's refresh went out";
  second.log.last("listStories")->succeed(std::any(QuorvelStoryListResponse{}));
  run();
  EXPECT_FALSE(store.isLoadingStories.get());
  platform::dispatch::StartMainActorTask(
      [&store]() -> platform::dispatch::Async<void> { co_await store.checkForUpdate(true); });
  run();
  // A check returns at once while the busy flag is set, even when forced, so a request on the
  // second client proves that the flag was released.
  EXPECT_EQ(second.log.count("checkVersion"), 1u);
}

TEST_F(SessionStoreTest, AnotherAccountSeesNoneOfThePreviousAccountsState) {
  QuorvelSessionStore& store = make();
  store.mobile.set("13800000000");
  store.verificationCode.set("4321");
  loginAs(TestSessionOf("a"));
  // Sets data that belongs to account a. Left in place, b would see a's private names for friends
  // and group members.
  store.friendAliasOverrides.set({{"f", "Best friend"}});
  store.clearedFriendAliasUserIds.set({"g"});
  store.pendingGroupMemberAliases.set({{"grp", {{"m", "Boss"}}}});
  store.contacts.set({QuorvelContactItem{}});
  store.mobile.set("13900000000");
  store.verificationCode.set("1111");
  // The cookie the new login's answer set is the new user's session.
  deps_.cookies.storeCookies("http://127.0.0.1/app-api/quorvel/auth/login",
                             {{"Set-Cookie", "qsid=b; Path=/"}});
  loginAs(TestSessionOf("b"));
  // Changing accounts keeps the cookie jar, unlike logout and expiry, which empty it. Emptying it
  // here would throw away the cookie the new login had just received.
  EXPECT_EQ(deps_.cookies.cookies().size(), 1u);
  EXPECT_EQ(store.loginSession.get(), TestSessionOf("b"));
  EXPECT_TRUE(store.friendAliasOverrides.get().empty());
  EXPECT_TRUE(store.clearedFriendAliasUserIds.get().empty());
  EXPECT_TRUE(store.pendingGroupMemberAliases.get().empty());
  EXPECT_TRUE(store.contacts.get().empty());
  EXPECT_EQ(store.mobile.get(), "");
  // The record of b takes the place of a's, so a restart would restore b.
  ASSERT_EQ(deps_.keychain.items().size(), 1u);
  EXPECT_EQ(
      QuorvelLoginSession::fromJSON(QuorvelAPIJSON::parse(deps_.keychain.items()[0].data)).userId,
      "b");
}

TEST_F(SessionStoreTest, UITestLoginWritesNothingAndCanExpireAfterTwoSeconds) {
  qtest::ScopedEnv ui("QUORVEL_UI_TEST", "1");
  qtest::ScopedEnv expire("QUORVEL_UI_TEST_AUTH_INVALIDATION", "1");
  QuorvelSessionStore& store = make();
  store.appAPIBaseURLString.set("https://api.example.test");
  // No code is typed, because UI-test mode has already filled in a preset one.
  store.mobile.set("13800000000");
  loginAs(TestSessionOf("u1"));
  EXPECT_TRUE(store.isLoggedIn());
  // UI-test mode keeps the login in memory: no keychain item and no saved number are left for a
  // later normal start.
  EXPECT_TRUE(deps_.keychain.items().empty());
  EXPECT_FALSE(deps_.userDefaults.string("Quorvel.Mobile").has_value());
  // Checks the limit exactly: at 1999 ms the session still stands, and one more millisecond brings
  // the expiry.
  clock_.Advance(std::chrono::milliseconds(1999));
  run();
  EXPECT_TRUE(store.isLoggedIn());
  clock_.Advance(std::chrono::milliseconds(1));
  run();
  EXPECT_FALSE(store.isLoggedIn());
  EXPECT_EQ(store.connectionState.get(), "登录已失效");
}

// ---- End of a session ----

TEST_F(SessionStoreTest, ExpiryResetsThePerUserStateAndPostsInOrder) {
  QuorvelSessionStore& store = make();
  store.mobile.set("13800000000");
  store.verificationCode.set("4321");
  loginAs(TestSessionOf("u1"));
  // The fields are moved away from their defaults first; otherwise a reset that skipped one of
  // them would go unnoticed.
  store.conversations.set({QuorvelConversationItem{}});
  store.messagesByConversation.set({{"0:u2", {}}});
  store.quietHours.set(QuorvelQuietHours{true, 60, 120});
  store.isGlobalSilent.set(true);
  store.draft.set("half written");
  store.userSearchPrivacyPolicy.set(QuorvelSearchPrivacyPolicy::hideAllIdentifiers);
  store.logUploadState.set(QuorvelLogUploadState::failed("上传失败"));
  store.didWarnAboutClockSkew.set(true);
  // Starts a countdown by hand, so that a live task exists when the session expires.
  store.verificationCodeCountdown.set(30);
  store.startVerificationCodeCountdown();
  run();
  posts_.clear();
  deps_.cookies.storeCookies("http://127.0.0.1/app-api/quorvel/auth/login",
                             {{"Set-Cookie", "qsid=u1; Path=/"}});

  store.handleAuthenticationExpired();
  EXPECT_TRUE(deps_.cookies.cookies().empty());
  // The state change is posted before the expiry notice. Comparing the whole list also rules out
  // further posts.
  EXPECT_EQ(posts_, (std::vector<std::string>{QuorvelSessionStore::kStateDidChange,
                                              QuorvelSessionStore::kAuthenticationDidExpire}));
  EXPECT_EQ(store.connectionState.get(), "登录已失效");
  EXPECT_EQ(store.errorMessage.get(), "登录已失效，请重新登录");
  EXPECT_FALSE(store.isLoggedIn());
  EXPECT_FALSE(store.apiClient.get());
  EXPECT_TRUE(store.conversations.get().empty());
  EXPECT_TRUE(store.messagesByConversation.get().empty());
  EXPECT_EQ(store.quietHours.get(), (QuorvelQuietHours{false, 1320, 480}));
  EXPECT_FALSE(store.isGlobalSilent.get());
  EXPECT_EQ(store.verificationCodeCountdown.get(), 0);
  EXPECT_FALSE(store.verificationCodeCountdownTask.get().has_value());
  EXPECT_EQ(store.mobile.get(), "");
  EXPECT_EQ(store.verificationCode.get(), "");
  EXPECT_EQ(store.draft.get(), "") << "the next user does not see this one's draft";
  EXPECT_EQ(store.userSearchPrivacyPolicy.get(), QuorvelSearchPrivacyPolicy::allowAllIdentifiers);
  EXPECT_EQ(store.logUploadState.get(), QuorvelLogUploadState::idle());
  // The clock warning flag survives an expiry, whereas logout clears it.
  EXPECT_TRUE(store.didWarnAboutClockSkew.get());
  // The server address is not per-user data: it stays in the field and in the defaults, while the
  // mobile number is forgotten in both.
  EXPECT_EQ(store.appAPIBaseURLString.get(), "https://api.example.test");
  EXPECT_TRUE(deps_.keychain.items().empty());
  EXPECT_FALSE(deps_.userDefaults.string("Quorvel.Mobile").has_value());
  EXPECT_TRUE(deps_.userDefaults.string("Quorvel.AppAPIBaseURL").has_value());
  EXPECT_EQ(deps_.bridge->log.last("disconnect")->arg<bool>(0), true);
  EXPECT_EQ(deps_.appShell.imageCacheClears, 1);
  EXPECT_EQ(deps_.appShell.mediaCacheClears, 1);

  clock_.Advance(seconds(40));
  run();
  EXPECT_EQ(store.verificationCodeCountdown.get(), 0) << "the countdown stopped";

  posts_.clear();
  // Without a session the call returns before posting, so two expiry reports in a row lead to one
  // notice.
  store.handleAuthenticationExpired();
  EXPECT_TRUE(posts_.empty()) << "a second expiry finds no session";
}

TEST_F(SessionStoreTest, LogoutTwiceRunsTheWholeResetEachTime) {
  QuorvelSessionStore& store = make();
  store.mobile.set("13800000000");
  store.verificationCode.set("4321");
  loginAs(TestSessionOf("u1"));
  store.didWarnAboutClockSkew.set(true);
  store.errorMessage.set("old");
  deps_.cookies.storeCookies("http://127.0.0.1/app-api/quorvel/auth/login",
                             {{"Set-Cookie", "qsid=u1; Path=/"}});
  posts_.clear();
  store.logout();
  EXPECT_TRUE(deps_.cookies.cookies().empty());
  // Logout has no such guard. The second call finds no session and still disconnects and posts,
  // hence two of each below.
  store.logout();
  EXPECT_EQ(count(QuorvelSessionStore::kStateDidChange), 2u);
  EXPECT_EQ(deps_.bridge->log.count("disconnect"), 2u);
  EXPECT_EQ(store.connectionState.get(), "未连接");
  // Logout clears the old message, while expiry puts its own in place.
  EXPECT_EQ(store.errorMessage.get(), std::nullopt);
  EXPECT_FALSE(store.didWarnAboutClockSkew.get());
  EXPECT_TRUE(deps_.keychain.items().empty());
  // The expiry notice is kept for sessions that end by themselves; a logout the user chose must
  // not raise it.
  EXPECT_EQ(count(QuorvelSessionStore::kAuthenticationDidExpire), 0u);
}

}  // namespace
