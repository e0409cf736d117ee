/*
 * Carries a login session from the verification code to its end. Creation fills the login form,
 * installs the bridge's event closures and then restores a saved session. A restore and a fresh
 * login both set the session fields, ask the bridge to connect and, once that start is accepted,
 * begin the session's background work. Logout, expired authentication and a login by another user
 * all end the old session through the same reset. State lives in fields that are set first and
 * announced afterwards with one notification, and the whole store belongs to the main queue.
 */
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

#include <chrono>
#include <ctime>
#include <utility>

#include "Quorvel/APIClient/QuorvelClientError.h"
#include "Quorvel/APIClient/QuorvelURL.h"
#include "Quorvel/SessionStore/QuorvelMainQueueCheck.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/launch_environment.h"
#include "platform/foundation/uuid.h"
#include "platform/foundation/whitespace.h"

namespace {

using platform::dispatch::MainActorTask;
using platform::dispatch::SleepOutcome;
using platform::foundation::IsEnvironmentSwitchOn;
using platform::foundation::TrimmingWhitespaceAndNewlines;

// With this switch on, the saved address, number and session are neither loaded nor written; a
// session reset still deletes the saved number and session.
constexpr const char* kUITestSwitch = "QUORVEL_UI_TEST";
constexpr const char* kUITestMobile = "QUORVEL_UI_TEST_MOBILE";
constexpr const char* kUITestCode = "QUORVEL_UI_TEST_CODE";
constexpr const char* kUITestAuthInvalidation = "QUORVEL_UI_TEST_AUTH_INVALIDATION";
// The login form's presets of a UI-test run; a normal start leaves the form
// empty so that no test account is ever offered to a real user.
constexpr const char* kUITestPresetMobile = "13800000000";
constexpr const char* kUITestPresetCode = "1234";
// Start value of the countdown, which drops by one a second; no new code can be requested until it
// is 0.
constexpr int64_t kVerificationCodeResendSeconds = 60;

// Runs |handler| on the store in a task of its own, once the task reaches
// the main queue, unless the store is gone by then.
template <typename F>
MainActorTask DeliverToStore(std::weak_ptr<QuorvelSessionStore> weak, F handler) {
  // The coroutine owns its by-value parameters, so the handler's data lives until the task runs.
  // Locking only here means a queued event does not keep the store alive.
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  if (!store) co_return;
  handler(*store);
}

// Minutes since local midnight of |when|.
int64_t LocalMinuteOfDay(platform::dispatch::WallTime when) {
  // 22:05 local time gives 22 * 60 + 5 = 1325; the result lies between 0 and 1439. localtime_r
  // fills the caller's own buffer instead of one shared by the process.
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  return int64_t{local.tm_hour} * 60 + local.tm_min;
}

}  // namespace

QuorvelSessionStoreDependencies QuorvelSessionStore::resolved(
    QuorvelSessionStoreDependencies dependencies) {
  dependencies.useProcessPlatformServices();
  return dependencies;
}

// Members are initialised in the order the class declares them, so deps_ must be declared ahead of
// the fields, which dereference deps_.registrar while they are built.
QuorvelSessionStore::QuorvelSessionStore(QuorvelSessionStoreDependencies dependencies)
    : deps_(resolved(std::move(dependencies))),
      nativeIM_(deps_.nativeIM),
      keychainService_(deps_.bundle->bundleIdentifierOrFallback()),
      appAPIBaseURLString(*deps_.registrar, "appAPIBaseURLString",
                          deps_.appShell != nullptr ? deps_.appShell->apiBaseURLString() : ""),
      mobile(*deps_.registrar, "mobile"),
      verificationCode(*deps_.registrar, "verificationCode"),
      isSendingVerificationCode(*deps_.registrar, "isSendingVerificationCode", false),
      verificationCodeCountdown(*deps_.registrar, "verificationCodeCountdown", 0),
      verificationCodeCountdownTask(*deps_.registrar, "verificationCodeCountdownTask"),
      uiTestAuthenticationInvalidationTask(*deps_.registrar,
                                           "uiTestAuthenticationInvalidationTask"),
      loginSession(*deps_.registrar, "loginSession"),
      apiClient(*deps_.registrar, "apiClient"),
      connectionState(*deps_.registrar, "connectionState", "未连接"),
      reconnectTask(*deps_.registrar, "reconnectTask"),
      reconnectAttempt(*deps_.registrar, "reconnectAttempt", 0),
      didPerformInitialFullRefresh(*deps_.registrar, "didPerformInitialFullRefresh", false),
      didWarnAboutClockSkew(*deps_.registrar, "didWarnAboutClockSkew", false),
      isWorking(*deps_.registrar, "isWorking", false),
      errorMessage(*deps_.registrar, "errorMessage"),
      conversations(*deps_.registrar, "conversations"),
      groupChats(*deps_.registrar, "groupChats"),
      messagesByConversation(*deps_.registrar, "messagesByConversation"),
      failedMessagesByConversation(*deps_.registrar, "failedMessagesByConversation"),
      mediaUploadProgressByConversationId(*deps_.registrar, "mediaUploadProgressByConversationId"),
      activeConversation(*deps_.registrar, "activeConversation"),
      activeConversationId(*deps_.registrar, "activeConversationId"),
      draft(*deps_.registrar, "draft"),
      loadingEarlierMessagesConversationIds(*deps_.registrar,
                                            "loadingEarlierMessagesConversationIds"),
      pendingCreatedGroupConversations(*deps_.registrar, "pendingCreatedGroupConversations"),
      contacts(*deps_.registrar, "contacts"),
      friendRequests(*deps_.registrar, "friendRequests"),
      friendRequestUnreadCount(*deps_.registrar, "friendRequestUnreadCount", 0),
      blockedUserIds(*deps_.registrar, "blockedUserIds"),
      pendingFriendRequestStatuses(*deps_.registrar, "pendingFriendRequestStatuses"),
      friendAliasOverrides(*deps_.registrar, "friendAliasOverrides"),
      clearedFriendAliasUserIds(*deps_.registrar, "clearedFriendAliasUserIds"),
      deletedFriendUserIds(*deps_.registrar, "deletedFriendUserIds"),
      blockedUserOverrides(*deps_.registrar, "blockedUserOverrides"),
      pendingGroupMemberAliases(*deps_.registrar, "pendingGroupMemberAliases"),
      channels(*deps_.registrar, "channels"),
      onlineStatusByUserId(*deps_.registrar, "onlineStatusByUserId"),
      typingByConversation(*deps_.registrar, "typingByConversation"),
      typingExpiryTasks(*deps_.registrar, "typingExpiryTasks"),
      userSearchPrivacyPolicy(*deps_.registrar, "userSearchPrivacyPolicy",
                              QuorvelSearchPrivacyPolicy::allowAllIdentifiers),
      isGlobalSilent(*deps_.registrar, "isGlobalSilent", false),
      quietHours(*deps_.registrar, "quietHours", QuorvelQuietHours{false, 1320, 480}),
      isHiddenNotificationDetail(*deps_.registrar, "isHiddenNotificationDetail", false),
      stories(*deps_.registrar, "stories"),
      isLoadingStories(*deps_.registrar, "isLoadingStories", false),
      storiesRefreshQueued(*deps_.registrar, "storiesRefreshQueued", false),
      storyErrorMessage(*deps_.registrar, "storyErrorMessage"),
      storiesRefreshTask(*deps_.registrar, "storiesRefreshTask"),
      versionUpdate(*deps_.registrar, "versionUpdate"),
      isCheckingVersion(*deps_.registrar, "isCheckingVersion", false),
      lastVersionCheckAt(*deps_.registrar, "lastVersionCheckAt"),
      versionEventTask(*deps_.registrar, "versionEventTask"),
      discoveryConfig(*deps_.registrar, "discoveryConfig"),
      lastDiscoveryConfigRefreshAt(*deps_.registrar, "lastDiscoveryConfigRefreshAt"),
      loadedDiscoveryConfigCacheUserId(*deps_.registrar, "loadedDiscoveryConfigCacheUserId"),
      appliedDiscoveryTopicIds(*deps_.registrar, "appliedDiscoveryTopicIds"),
      discoveryConfigEventTask(*deps_.registrar, "discoveryConfigEventTask"),
      logUploadState(*deps_.registrar, "logUploadState") {}

// Cancels no task itself: the countdown and login tasks hold the store weakly and end by
// themselves once they find it gone.
QuorvelSessionStore::~QuorvelSessionStore() = default;

std::shared_ptr<QuorvelSessionStore> QuorvelSessionStore::create(
    QuorvelSessionStoreDependencies dependencies) {
  // Setup is split from the constructor because weak_from_this gives an empty pointer until a
  // shared_ptr owns the store. The order matters too: the restore reads the address the form step
  // loads, and it connects, so the closures must already be in place to catch the status events.
  std::shared_ptr<QuorvelSessionStore> store(new QuorvelSessionStore(std::move(dependencies)));
  store->configureLoginForm();
  store->installEventClosures();
  if (!store->uiTestMode_) store->restorePersistedSession();
  return store;
}

void QuorvelSessionStore::configureLoginForm() {
  uiTestMode_ = IsEnvironmentSwitchOn(kUITestSwitch);
  if (uiTestMode_) {
    std::optional<std::string> presetMobile = platform::foundation::EnvironmentValue(kUITestMobile);
    std::optional<std::string> presetCode = platform::foundation::EnvironmentValue(kUITestCode);
    mobile.set(presetMobile.value_or(kUITestPresetMobile));
    verificationCode.set(presetCode.value_or(kUITestPresetCode));
    return;
  }
  // A saved address replaces the one from the app shell. It is not checked here;
  // acceptedAPIBaseURL judges it when a client is about to be made.
  if (std::optional<std::string> address = deps_.userDefaults->string(kAPIBaseURLDefaultsKey)) {
    appAPIBaseURLString.set(*address);
  }
  if (std::optional<std::string> number = deps_.userDefaults->string(kMobileDefaultsKey)) {
    mobile.set(*number);
  }
}

void QuorvelSessionStore::installEventClosures() {
  // The bridge keeps these closures, so a strong pointer in them would hold the store alive for as
  // long as they stay installed.
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  nativeIM_->setOnStatusChange([weak](int64_t status) {
    DeliverToStore(weak,
                   [status](QuorvelSessionStore& s) { s.handleConnectionStatusChange(status); });
  });
  nativeIM_->setOnDataChanged([weak] {
    DeliverToStore(weak, [](QuorvelSessionStore& s) { s.reloadSocialState(false, false); });
  });
  nativeIM_->setOnMessagesReceived([weak](std::vector<std::shared_ptr<QuorvelMessage>> messages) {
    DeliverToStore(weak, [messages = std::move(messages)](QuorvelSessionStore& s) {
      s.handleReceivedMessages(messages);
    });
  });
  nativeIM_->setOnMessageRecalled([weak](int64_t uid) {
    DeliverToStore(weak, [uid](QuorvelSessionStore& s) { s.handleRemovedMessage(uid); });
  });
  // A deletion takes the same path as a recall: both only hand over the message uid to be removed.
  nativeIM_->setOnMessageDeleted([weak](int64_t uid) {
    DeliverToStore(weak, [uid](QuorvelSessionStore& s) { s.handleRemovedMessage(uid); });
  });
  nativeIM_->setOnBusinessNotification(
      [weak](std::shared_ptr<QuorvelBusinessNotificationMessageContent> content) {
        DeliverToStore(weak, [content = std::move(content)](QuorvelSessionStore& s) {
          s.handleBusinessNotification(content);
        });
      });
  nativeIM_->setOnTypingChanged([weak](std::string key) {
    DeliverToStore(weak,
                   [key = std::move(key)](QuorvelSessionStore& s) { s.handleTypingEvent(key); });
  });
}

// ---- Derived reads ----

bool QuorvelSessionStore::isLoggedIn() const { return loginSession.get().has_value(); }

bool QuorvelSessionStore::isNotificationSilencedNow() const {
  // Global silence wins whatever the quiet hours say; they are consulted only when it is off.
  if (isGlobalSilent.get()) return true;
  return quietHours.get().containsMinuteOfDay(
      LocalMinuteOfDay(platform::dispatch::MainQueue().clock().WallNow()));
}

std::string QuorvelSessionStore::imNodeSummary() const {
  const std::optional<QuorvelLoginSession>& session = loginSession.get();
  if (!session) return "未登录";
  std::string host = TrimmingWhitespaceAndNewlines(session->imRouteHost);
  // A host of blanks counts as missing and a port of 0 or below as unset; either one gives the
  // text for an invalid node.
  if (!host.empty() && session->imRoutePort > 0) {
    return host + ":" + std::to_string(session->imRoutePort);
  }
  return "节点配置无效";
}

bool QuorvelSessionStore::canReconnectIM() const {
  if (!isLoggedIn()) return false;
  // The state is its own display text, so a wording changed where it is set must change here as
  // well. The text set while connecting is not among the two, so a reconnect is allowed in that
  // state.
  const std::string& state = connectionState.get();
  return state != "正常连接" && state != "正在登录";
}

QuorvelSessionStore::OnlineState QuorvelSessionStore::isUserOnline(
    const std::string& userId) const {
  const std::map<std::string, bool>& statuses = onlineStatusByUserId.get();
  auto it = statuses.find(userId);
  // No entry means nothing is known about the user yet, which is kept apart from a known offline.
  if (it == statuses.end()) return OnlineState::unknown;
  return it->second ? OnlineState::online : OnlineState::offline;
}

// ---- Notifications and log ----

void QuorvelSessionStore::post(const char* name) {
  QuorvelAssertOnMainQueue();
  // The std::any holds a raw QuorvelSessionStore*, so a receiver must cast to exactly that type,
  // and the notification does not keep the store alive.
  deps_.notificationCenter->Post(name, std::any(this));
}

void QuorvelSessionStore::postStateDidChange() { post(kStateDidChange); }

void QuorvelSessionStore::log(const std::string& message, int line) {
  QuorvelNetworkServiceInterface* network = nativeIM_->networkService();
  // Without a network service the line is dropped, so logging needs no check by its callers.
  if (network == nullptr) return;
  network->writeLogMessage("[Quorvel] Quorvel/QuorvelSessionStore:" + std::to_string(line) + " " +
                           message);
}

// Called only after the bridge has accepted a connection, by the restore and by the login.
void QuorvelSessionStore::startSessionWork() {
  startVersionEventStream();
  startDiscoveryConfigEventStream();
  restartStoriesRefreshTask();
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  // Two separate tasks, so that neither refresh waits for the other. Each holds the store strongly
  // once it has locked it, until its refresh is done.
  platform::dispatch::StartMainActorTask([weak]() -> platform::dispatch::Async<void> {
    if (std::shared_ptr<QuorvelSessionStore> store = weak.lock()) co_await store->refreshStories();
  });
  platform::dispatch::StartMainActorTask([weak]() -> platform::dispatch::Async<void> {
    if (std::shared_ptr<QuorvelSessionStore> store = weak.lock()) {
      co_await store->refreshDiscoveryConfig(false);
    }
  });
}

// ---- The saved session ----

platform::security::KeychainQuery QuorvelSessionStore::loginSessionKeychainQuery() const {
  // Loading, saving and deleting all use this one query, so they reach the same item; a change
  // here leaves items saved under the old key unreachable.
  return {platform::security::KeychainItemClass::kGenericPassword, keychainService_,
          kKeychainAccount};
}

std::optional<QuorvelLoginSession> QuorvelSessionStore::loadPersistedLoginSession() {
  std::string data;
  // A missing item and a failed read look the same to the caller: no saved session.
  if (deps_.keychain->copyMatching(loginSessionKeychainQuery(), &data) !=
      platform::security::kKeychainSuccess) {
    return std::nullopt;
  }
  try {
    return QuorvelLoginSession::fromJSON(QuorvelAPIJSON::parse(data));
  } catch (const std::exception&) {
    // Left in place: the next login replaces it, a reset deletes it.
    return std::nullopt;
  }
}

bool QuorvelSessionStore::persistLoginSession(const QuorvelLoginSession& session) {
  std::string data;
  try {
    data = session.toJSON().dump();
  } catch (const std::exception&) {
    return false;
  }
  const platform::security::KeychainQuery query = loginSessionKeychainQuery();
  // The keychain refuses to add an item that already exists, so the old one goes first. The result
  // is ignored because having nothing to remove is normal on a first login.
  deps_.keychain->remove(query);
  // This access class lets the session be read while the device is locked, once it has been
  // unlocked after a start, and keeps the item from moving to another device.
  return deps_.keychain->add(
             query, data,
             platform::security::KeychainAccessibility::kAfterFirstUnlockThisDeviceOnly) ==
         platform::security::kKeychainSuccess;
}

void QuorvelSessionStore::restorePersistedSession() {
  std::optional<QuorvelLoginSession> session = loadPersistedLoginSession();
  if (!session) return;
  log("Restoring persisted login session");
  loginSession.set(*session);
  // An address that is not accepted leaves the session without an API client, yet the IM
  // connection is still tried.
  if (std::optional<std::string> address = acceptedAPIBaseURL(appAPIBaseURLString.get())) {
    apiClient.set({makeClient(*address)});
  }
  connectionState.set("正在连接");
  // True means only that the start was accepted; how the connection turns out arrives later
  // through the status closure.
  if (nativeIM_->connect(*session)) {
    startSessionWork();
    return;
  }
  log("Persisted session restore failed to start Core IM");
  connectionState.set("断线");
  // Unlike a failed login, a failed restore keeps the session, shows no error and tries again
  // later.
  errorMessage.set(std::nullopt);
  scheduleReconnect();
  postStateDidChange();
}

// ---- Verification code and login ----

std::optional<std::string> QuorvelSessionStore::acceptedAPIBaseURL(const std::string& address) {
  std::optional<QuorvelURLParts> parts = QuorvelURLSplit(address);
  if (!parts || !parts->hasAuthority || parts->host.empty()) return std::nullopt;
  if (parts->scheme == "https") return address;
  // Plain http only reaches a server on this machine, during development.
  if (parts->scheme == "http" && QuorvelURLIsLoopbackHost(parts->host)) return address;
  return std::nullopt;
}

std::shared_ptr<QuorvelAPIClientInterface> QuorvelSessionStore::makeClient(
    const std::string& address) {
  return deps_.makeAPIClient(AppEnvironment{AppEnvironment::Flavor::development, address});
}

std::string QuorvelSessionStore::clientId() {
  if (QuorvelNetworkServiceInterface* network = nativeIM_->networkService()) {
    if (std::optional<std::string> id = network->clientId()) return *id;
  }
  // The fallback is new at each call, so two logins without a device id send different client ids.
  return platform::foundation::NewUuidString();
}

void QuorvelSessionStore::persistLoginInputs(const std::string& address,
                                             const std::string& mobileNumber) {
  // Both values are saved before the server has answered, so the form is filled at the next start
  // even when the request fails. A UI-test run must not overwrite them.
  if (IsEnvironmentSwitchOn(kUITestSwitch)) return;
  deps_.userDefaults->set(kAPIBaseURLDefaultsKey, address);
  deps_.userDefaults->set(kMobileDefaultsKey, mobileNumber);
}

void QuorvelSessionStore::sendVerificationCode(std::function<void()> done) {
  // Captures done by reference, so it may run only on the early exits, before done is moved into
  // the task.
  auto finish = [&done] {
    if (done) done();
  };
  // A refused call still runs done, but leaves the error text and the fields as they are.
  if (isWorking.get() || isSendingVerificationCode.get() || verificationCodeCountdown.get() != 0) {
    return finish();
  }
  std::optional<std::string> address =
      acceptedAPIBaseURL(TrimmingWhitespaceAndNewlines(appAPIBaseURLString.get()));
  if (!address) {
    errorMessage.set(QuorvelClientError::invalidEndpoint().description());
    postStateDidChange();
    return finish();
  }
  std::string number = TrimmingWhitespaceAndNewlines(mobile.get());
  if (number.empty()) {
    errorMessage.set("请输入手机号");
    postStateDidChange();
    return finish();
  }
  persistLoginInputs(*address, number);
  // Set before the task starts, so a second tap is refused while the first request is under way.
  isSendingVerificationCode.set(true);
  errorMessage.set(std::nullopt);
  postStateDidChange();
  runSendVerificationCode(weak_from_this(), makeClient(*address), std::move(number),
                          std::move(done));
}

QuorvelSessionStore::Task QuorvelSessionStore::runSendVerificationCode(
    std::weak_ptr<QuorvelSessionStore> weak, std::shared_ptr<QuorvelAPIClientInterface> client,
    std::string number, std::function<void()> done) {
  using Result = QuorvelAPIResult<QuorvelNothing>;
  // The closure owns copies of the client and number, so the client outlives the call that started
  // it; WaitFor suspends this task until resume is called with the result.
  std::function<void(std::function<void(Result)>)> start = [client, number](auto resume) {
    client->sendCode(number, std::move(resume));
  };
  Result result = co_await platform::dispatch::WaitFor<Result>(std::move(start));
  if (std::shared_ptr<QuorvelSessionStore> store = weak.lock()) {
    if (result.ok()) {
      // The value must be set before the countdown starts, because the countdown ends at once when
      // it finds 0.
      store->verificationCodeCountdown.set(kVerificationCodeResendSeconds);
      store->startVerificationCodeCountdown();
    } else {
      store->errorMessage.set(result.error->description());
    }
    store->isSendingVerificationCode.set(false);
    store->postStateDidChange();
  }
  // Runs even when the store is gone, so the caller is not left waiting.
  if (done) done();
}

void QuorvelSessionStore::startVerificationCodeCountdown() {
  // Two countdowns running together would take two off each second.
  if (const std::optional<Task>& running = verificationCodeCountdownTask.get()) running->cancel();
  verificationCodeCountdownTask.set(runCountdown(weak_from_this()));
}

QuorvelSessionStore::Task QuorvelSessionStore::runCountdown(
    std::weak_ptr<QuorvelSessionStore> weak) {
  while (true) {
    {
      // The inner block releases the strong pointer before the sleep; held across it, the
      // countdown would keep the store alive for up to a minute.
      std::shared_ptr<QuorvelSessionStore> store = weak.lock();
      if (!store || store->verificationCodeCountdown.get() <= 0) break;
    }
    if (co_await platform::dispatch::Sleep(std::chrono::seconds(1)) == SleepOutcome::kCancelled) {
      // The field is left alone here, since whoever cancels the task replaces or clears the handle
      // itself.
      co_return;
    }
    std::shared_ptr<QuorvelSessionStore> store = weak.lock();
    if (!store) break;
    store->verificationCodeCountdown.set(store->verificationCodeCountdown.get() - 1);
    store->postStateDidChange();
  }
  MainActorTask self = co_await platform::dispatch::CurrentTask();
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  // Only this countdown's own handle is cleared: a newer one keeps its own.
  if (store && store->verificationCodeCountdownTask.get() == std::optional<Task>(self)) {
    store->verificationCodeCountdownTask.set(std::nullopt);
  }
}

void QuorvelSessionStore::login(std::function<void()> done) {
  QuorvelAssertOnMainQueue();
  auto finish = [&done] {
    if (done) done();
  };
  log("Login flow started");
  // A pending test expiry from an earlier login would otherwise end the session this one is about
  // to start.
  if (const std::optional<Task>& pending = uiTestAuthenticationInvalidationTask.get()) {
    pending->cancel();
  }
  uiTestAuthenticationInvalidationTask.set(std::nullopt);
  std::string trimmed = TrimmingWhitespaceAndNewlines(appAPIBaseURLString.get());
  if (trimmed.empty()) {
    log("Login aborted: API endpoint is empty");
    errorMessage.set("未配置 App API 地址，请检查 QUORVEL_API_BASE_URL");
    postStateDidChange();
    return finish();
  }
  std::optional<std::string> address = acceptedAPIBaseURL(trimmed);
  if (!address) {
    log("Login aborted: API endpoint is invalid");
    errorMessage.set(QuorvelClientError::invalidEndpoint().description());
    postStateDidChange();
    return finish();
  }
  std::string number = TrimmingWhitespaceAndNewlines(mobile.get());
  std::string code = TrimmingWhitespaceAndNewlines(verificationCode.get());
  if (number.empty() || code.empty()) {
    log("Login aborted: required credentials are empty");
    errorMessage.set("请输入手机号和验证码");
    postStateDidChange();
    return finish();
  }
  persistLoginInputs(*address, number);
  // Taken before the state is overwritten below; a failed login puts it back when a session is
  // already running.
  const std::string stateBefore = connectionState.get();
  // A count instead of a flag lets logins overlap: each answer takes back only its own one.
  ++loginsUnderWay_;
  showWork();
  errorMessage.set(std::nullopt);
  connectionState.set("正在登录");
  postStateDidChange();
  QuorvelLoginRequest request{number, code, clientId(), 1};
  runLogin(weak_from_this(), makeClient(*address), *address, stateBefore, std::move(request),
           std::move(done));
}

QuorvelSessionStore::Task QuorvelSessionStore::runLogin(
    std::weak_ptr<QuorvelSessionStore> weak, std::shared_ptr<QuorvelAPIClientInterface> client,
    std::string address, std::string stateBefore, QuorvelLoginRequest request,
    std::function<void()> done) {
  using Result = QuorvelAPIResult<QuorvelLoginSession>;
  std::function<void(std::function<void(Result)>)> start = [client, request](auto resume) {
    client->login(request, std::move(resume));
  };
  Result result = co_await platform::dispatch::WaitFor<Result>(std::move(start));
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  // Nothing is left to update, but the caller is still told that the login is over.
  if (!store) {
    if (done) done();
    co_return;
  }
  // A copy, because resetSession empties the field while the checks below still need the earlier
  // user.
  const std::optional<QuorvelLoginSession> previous = store->loginSession.get();
  if (result.ok()) {
    const QuorvelLoginSession& session = *result.value;
    const bool otherUser = previous && previous->userId != session.userId;
    // Must come before the new values are set: the reset clears these same fields, deletes the
    // saved session and disconnects. With user a logged in, an answer for b resets; an answer for
    // a, or no earlier session, does not.
    if (otherUser) store->resetSession();
    // The client that performed the login goes on serving the session.
    store->apiClient.set({client});
    store->loginSession.set(session);
    // After a change of user this is the second advance, which does no harm since generations are
    // compared only for equality.
    store->sessionGeneration_.advance();
    // Answers to what an earlier login of this user started are dropped from
    // here on, so the flags they would have cleared are cleared now.
    store->isLoadingStories.set(false);
    store->storiesRefreshQueued.set(false);
    store->isCheckingVersion.set(false);
    store->log("Login HTTP succeeded; IM route received");
    store->connectionState.set("正在连接");
    if (store->nativeIM_->connect(session)) {
      store->log("Core IM connection flow started");
      // Saved only once the connection start is accepted, so a login that fails here is not
      // restored at the next start.
      if (!IsEnvironmentSwitchOn(kUITestSwitch)) store->persistLoginSession(session);
      store->scheduleUITestAuthenticationInvalidation();
      store->startSessionWork();
    } else {
      store->log("Login failed: Core IM connection did not start");
      if (previous && !otherUser) {
        // The same user's earlier session was already replaced in the
        // fields; end it whole rather than leave its link and saved item
        // behind a store that says nobody is logged in.
        store->resetSession();
      } else {
        // Either no session existed before or the reset above has already ended it, so only the
        // two fields just set need undoing.
        store->apiClient.set({});
        store->loginSession.set(std::nullopt);
      }
      store->connectionState.set("连接失败");
      store->errorMessage.set("IM 网关配置无效或 Core 初始化失败");
    }
  } else {
    const std::string text = result.error->description();
    store->log("Login HTTP failed: " + text);
    if (previous) {
      // The running session stays whole: its link, saved item and fields.
      store->connectionState.set(stateBefore);
    } else {
      store->loginSession.set(std::nullopt);
      store->connectionState.set("连接失败");
    }
    store->errorMessage.set(text);
    if (store->deps_.diagnostics != nullptr) {
      // Diagnoses the address this login used, which the form may no longer show.
      store->deps_.diagnostics->captureFailure("login_http", address, text);
    }
  }
  // The count drops and the work state is refreshed before the notification and done, so both see
  // the login as finished.
  --store->loginsUnderWay_;
  store->showWork();
  store->postStateDidChange();
  if (done) done();
}

void QuorvelSessionStore::scheduleUITestAuthenticationInvalidation() {
  // Has a switch of its own, so a UI-test run does not expire its session unless asked to.
  if (!IsEnvironmentSwitchOn(kUITestAuthInvalidation)) return;
  uiTestAuthenticationInvalidationTask.set(runUITestInvalidation(weak_from_this()));
}

QuorvelSessionStore::Task QuorvelSessionStore::runUITestInvalidation(
    std::weak_ptr<QuorvelSessionStore> weak) {
  if (co_await platform::dispatch::Sleep(std::chrono::seconds(2)) == SleepOutcome::kCancelled) {
    co_return;
  }
  MainActorTask self = co_await platform::dispatch::CurrentTask();
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  // The task may have been cancelled, or the session ended, by the time it gets here. The call
  // below cancels this very task through its field, which has no effect because no wait follows.
  if (store && !self.isCancelled() && store->loginSession.get()) {
    store->handleAuthenticationExpired();
  }
}

// ---- The end of a session ----

void QuorvelSessionStore::resetSession() {
  // Neither sets connectionState or errorMessage nor posts a notification: each caller sets the
  // texts that fit its case afterwards and announces everything at once.
  QuorvelAssertOnMainQueue();
  // Answers to requests of the session that ends here are dropped.
  sessionGeneration_.advance();
  for (const auto& [key, task] : typingExpiryTasks.get()) task.cancel();
  typingExpiryTasks.set({});
  // Cancelling comes before clearing, since the field's handle is what the task is reached by. A
  // task left running could act on the next session.
  for (Field<std::optional<Task>>* field :
       {&verificationCodeCountdownTask, &uiTestAuthenticationInvalidationTask, &versionEventTask,
        &discoveryConfigEventTask, &reconnectTask, &storiesRefreshTask}) {
    if (const std::optional<Task>& task = field->get()) task->cancel();
    field->set(std::nullopt);
  }
  reconnectAttempt.set(0);
  // The ended session's sends answer into nothing now (their results are
  // dropped), so they no longer count as work; a login under way still does.
  worksUnderWay_ = 0;
  uploadsUnderWay_.clear();
  showWork();
  // Without this the next start would restore the session that has just ended.
  deps_.keychain->remove(loginSessionKeychainQuery());
  nativeIM_->disconnect(true);
  // Cached images, media and responses may belong to the ended account, so they go along with its
  // session.
  if (deps_.appShell != nullptr) {
    deps_.appShell->clearImageCache();
    deps_.appShell->clearMediaCache();
  }
  deps_.urlCache->removeAllCachedResponses();

  apiClient.set({});
  loginSession.set(std::nullopt);
  activeConversationId.set(std::nullopt);
  didPerformInitialFullRefresh.set(false);

  conversations.set({});
  contacts.set({});
  // A read left for later belonged to the session that ended.
  contactsDeferred_ = false;
  deferredContactsRefresh_ = false;
  deletedFriendUserIds.set({});
  blockedUserOverrides.set({});
  friendRequests.set({});
  pendingFriendRequestStatuses.set({});
  friendRequestUnreadCount.set(0);
  groupChats.set({});
  channels.set({});
  stories.set({});
  discoveryConfig.set(std::nullopt);
  appliedDiscoveryTopicIds.set({});
  storiesRefreshQueued.set(false);
  isLoadingStories.set(false);
  storyErrorMessage.set(std::nullopt);
  blockedUserIds.set({});
  pendingCreatedGroupConversations.set({});
  messagesByConversation.set({});
  chatroomMessages_.clear();
  failedMessagesByConversation.set({});
  onlineStatusByUserId.set({});
  typingByConversation.set({});
  mediaUploadProgressByConversationId.set({});
  loadingEarlierMessagesConversationIds.set({});
  activeConversation.set(std::nullopt);
  // One account's private names for its friends and group members, its
  // half-written text, its privacy choice and its log upload must not show
  // in the next account.
  friendAliasOverrides.set({});
  clearedFriendAliasUserIds.set({});
  pendingGroupMemberAliases.set({});
  draft.set("");
  userSearchPrivacyPolicy.set(QuorvelSearchPrivacyPolicy::allowAllIdentifiers);
  logUploadState.set(QuorvelLogUploadState::idle());

  isGlobalSilent.set(false);
  // Repeats the start values given in the constructor; a changed default must be changed in both
  // places.
  quietHours.set(QuorvelQuietHours{false, 1320, 480});
  isHiddenNotificationDetail.set(false);

  versionUpdate.set(std::nullopt);
  isCheckingVersion.set(false);
  lastVersionCheckAt.set(std::nullopt);
  lastDiscoveryConfigRefreshAt.set(std::nullopt);
  loadedDiscoveryConfigCacheUserId.set(std::nullopt);

  isSendingVerificationCode.set(false);
  // The cancelled countdown returns without touching its value, so it is zeroed here; otherwise a
  // new code would stay refused with nothing counting down.
  verificationCodeCountdown.set(0);
  mobile.set("");
  verificationCode.set("");
  // The saved number goes with the form, while the API address stays both in its field and in the
  // defaults, ready for the next login.
  deps_.userDefaults->removeObject(kMobileDefaultsKey);
}

// Not part of the reset: the reset a login for another user runs comes
// after that login's answer has set the new user's cookie.
void QuorvelSessionStore::forgetAPISession() { deps_.cookieStorage->removeAllCookies(); }

void QuorvelSessionStore::logout() {
  log("Logout requested");
  resetSession();
  // The cookies would otherwise let later requests still count as the user who logged out.
  forgetAPISession();
  connectionState.set("未连接");
  errorMessage.set(std::nullopt);
  // Only a logout re-arms the clock warning; an expired session leaves it as it was.
  didWarnAboutClockSkew.set(false);
  postStateDidChange();
}

void QuorvelSessionStore::handleAuthenticationExpired() {
  // Several requests may report the expiry of one session. The first ends it, and the rest find no
  // session and return, so the texts and the expiry notification come once.
  if (!loginSession.get()) return;
  resetSession();
  forgetAPISession();
  connectionState.set("登录已失效");
  errorMessage.set("登录已失效，请重新登录");
  postStateDidChange();
  // Posted last, so receivers already find the store logged out with its texts set.
  post(kAuthenticationDidExpire);
}
