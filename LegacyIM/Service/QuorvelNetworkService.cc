/*
 * Keeps the IM session running: it logs in and out, connects the core, holds the link for a while
 * in the background and passes the core's events on to the app. A login sets up the account's
 * folder, installs the event adapters, gives the core its credentials and then connects. Events
 * from the core are moved to the main queue, where they become notifications and delegate calls.
 * The background steps run there too and share one background task id and three timers. The login
 * flag and a login counter decide whether a late report still counts.
 */
#include "LegacyIM/Service/QuorvelNetworkService.h"

#include <cstdio>
#include <cstdlib>

#include "LegacyIM/Service/AppCallBack.h"
#include "LegacyIM/Service/QuorvelCore.h"
#include "LegacyIM/Service/QuorvelEventAdapters.h"
#include "Quorvel/Model/QuorvelChannelInfo.h"
#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelUserInfo.h"
#include "core/log/qlogger.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/device_facts.h"
#include "platform/foundation/main_bundle.h"
#include "platform/network/reachability_flags.h"

namespace {

namespace dispatch = platform::dispatch;
namespace foundation = platform::foundation;

constexpr const char* kNetworkServiceTag = "Quorvel";
constexpr const char* kBuiltinKeyVariable = "QUORVEL_IM_BUILTIN_KEY";
constexpr int64_t kStatusRejected = -3;
constexpr int64_t kStatusServerDown = -4;
// Also what the app is told when the server is down, since kStatusServerDown is turned into this
// value before it is published.
constexpr int64_t kStatusUnconnected = -1;
constexpr int64_t kStatusLogout = -2;
// The status at which device tokens may be sent; in any other they are kept for later.
constexpr int64_t kStatusReceiving = 1;
constexpr int64_t kStatusConnected = 2;
constexpr uint8_t kDisconnectClearSession = 8;
constexpr int32_t kVoipPushType = 2;
constexpr double kTickSeconds = 3.0;
// The run time grows by 3 on each tick. At 57 another tick is still allowed, while at 60, the
// twentieth tick, waiting ends.
constexpr uint64_t kLastTickSeconds = 59;
constexpr double kEndAfterResetSeconds = 1.0;
constexpr double kBackgroundRecheckSeconds = 2.0;

// The adapters the core holds. They outlive a replacing createCore only
// until the core has taken the new ones: the core calls its adapters under
// the lock its setters take, so an adapter replaced there is no longer in
// use when the setter returns.
std::mutex& AdaptersMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::unique_ptr<QuorvelEventAdapterSet>& InstalledAdapters() {
  static auto* adapters = new std::unique_ptr<QuorvelEventAdapterSet>();
  return *adapters;
}

// Sets or, with a null set, clears every adapter in the core. The core gets bare pointers, so the
// set must stay alive until a later call here has replaced them. An adapter added to the set needs
// its line here as well.
void InstallInCore(QuorvelCore& core, QuorvelEventAdapterSet* set) {
  core.SetConnectionStatusCallback(set ? set->connectionStatus.get() : nullptr);
  core.SetReceiveMessageCallback(set ? set->receiveMessage.get() : nullptr);
  core.SetMessageReceiptCallback(set ? set->messageReceipt.get() : nullptr);
  core.SetGetUserInfoCallback(set ? set->userInfo.get() : nullptr);
  core.SetGetGroupInfoCallback(set ? set->groupInfo.get() : nullptr);
  core.SetGetGroupMembersCallback(set ? set->groupMembers.get() : nullptr);
  core.SetGetChannelInfoCallback(set ? set->channelInfo.get() : nullptr);
  core.SetGetMyFriendsCallback(set ? set->myFriends.get() : nullptr);
  core.SetGetFriendRequestCallback(set ? set->friendRequest.get() : nullptr);
  core.SetGetSettingCallback(set ? set->setting.get() : nullptr);
}

std::string BundleIdentifier() {
  return foundation::MainBundleInfoValue(foundation::kBundleIdentifierKey).value_or("");
}

}  // namespace

QuorvelNetworkService& QuorvelNetworkService::sharedInstance() {
  // Made once under the static's own lock and never destroyed: the core's
  // adapters and threads may reach it until the process exits.
  static auto* service = new std::shared_ptr<QuorvelNetworkService>(
      create(Application::Shared(), NotificationCenter::Default()));
  return **service;
}

// Construction takes two steps because weak_from_this is empty until a shared_ptr owns the object.
// Registering the observers in the constructor would give them a reference that never locks.
std::shared_ptr<QuorvelNetworkService> QuorvelNetworkService::create(Application& application,
                                                                     NotificationCenter& center) {
  std::shared_ptr<QuorvelNetworkService> service(new QuorvelNetworkService(application, center));
  service->init();
  return service;
}

QuorvelNetworkService::QuorvelNetworkService(Application& application, NotificationCenter& center)
    : application_(application), center_(center) {}

// The observers hold the service weakly, so they go quiet on their own; the
// center may already be gone when the last reference goes.
QuorvelNetworkService::~QuorvelNetworkService() = default;

void QuorvelNetworkService::init() {
  current_connection_status_ = kStatusLogout;
  message_filter_list_.clear();
  std::weak_ptr<QuorvelNetworkService> weak = weak_from_this();
  // Each observer holds a weak reference and locks it for one call, so a notification neither
  // keeps the service alive nor reaches a destroyed one.
  auto observe = [&](const char* name, void (QuorvelNetworkService::*step)()) {
    observers_.push_back(center_.AddObserver(name, nullptr, [weak, step](const auto&) {
      if (auto self = weak.lock()) (self.get()->*step)();
    }));
  };
  observe(foundation::kApplicationDidEnterBackgroundNotification,
          &QuorvelNetworkService::onAppSuspend);
  observe(foundation::kApplicationWillEnterForegroundNotification,
          &QuorvelNetworkService::onAppResume);
  observe(foundation::kApplicationWillTerminateNotification,
          &QuorvelNetworkService::onAppTerminate);
}

// Reads the key from the environment. An unset and an empty variable are treated alike: an error
// is logged, the core is not started and the caller gets false.
bool QuorvelNetworkService::startProtocol() {
  const char* key = std::getenv(kBuiltinKeyVariable);
  if (key == nullptr || *key == '\0') {
    qerror(kNetworkServiceTag) << "IM protocol not started: no built-in payload key is configured";
    return false;
  }
  QuorvelCore::current().StartProtocol(key);
  return true;
}

// Returns a copy taken under the lock, since a reference could change as soon as the lock is
// released.
std::optional<std::string> QuorvelNetworkService::userId() const {
  std::lock_guard<std::mutex> lock(user_mutex_);
  return user_id_;
}

void QuorvelNetworkService::setUserId(std::optional<std::string> userId) {
  std::lock_guard<std::mutex> lock(user_mutex_);
  user_id_ = std::move(userId);
}

// Held weakly: the owner must keep the delegate alive, and once it is gone the calls to it are
// skipped.
void QuorvelNetworkService::setConnectionStatusDelegate(
    std::weak_ptr<ConnectionStatusDelegate> delegate) {
  connection_status_delegate_ = std::move(delegate);
}

void QuorvelNetworkService::setReceiveMessageDelegate(
    std::weak_ptr<ReceiveMessageDelegate> delegate) {
  receive_message_delegate_ = std::move(delegate);
}

// Only stores the address; it is used at the next login, and a running connection stays as it is.
// Ports up to 65535 pass unchanged through the later narrowing to 16 bits.
void QuorvelNetworkService::setServerAddress(const std::string& host, uint32_t port) {
  server_host_ = host;
  server_port_ = static_cast<int32_t>(port);
}

// Logs an account in. False means that the account's folder or the credentials were refused, and
// the login flag is then taken back. True means only that connecting has begun; the outcome
// arrives later as a status.
bool QuorvelNetworkService::connect(const std::string& userId, const std::string& token) {
  // Counted up before the flag is set, so that a report queued for the session before can be told
  // from one for this login.
  login_generation_.fetch_add(1);
  logged_in_.store(true);
  // The user id names the account's folder; one that would leave Documents
  // ends the login before anything is made.
  if (!core::app::AppCallBack::Instance()->setAccountUser(userId)) {
    logged_in_.store(false);
    return false;
  }
  // The adapters must be in the core before credentials and connection, or the first events would
  // find no receiver.
  createCore();
  setUserId(userId);
  passwd_ = token;
  if (!QuorvelCore::current().setAuthInfo(userId, token)) {
    logged_in_.store(false);
    return false;
  }
  setCurrentConnectionStatus(0);
  QuorvelNetworkStatus::sharedInstance().startMonitoringWithDelegate(
      std::weak_ptr<QuorvelNetworkStatusDelegate>(shared_from_this()));
  connect(server_host_, server_port_);
  return true;
}

// Starts the link to a host for the session already set up, and returns the core's own answer.
bool QuorvelNetworkService::connect(const std::string& host, int32_t port) {
  const bool result = QuorvelCore::current().Connect(host, static_cast<uint16_t>(port));
  // A connection started in the background enters the keep-alive cycle too.
  std::weak_ptr<QuorvelNetworkService> weak = weak_from_this();
  // The application state is read on the main queue, not on the caller's thread. It is read again
  // two seconds later, so an app that has come to the front by then does not enter the background
  // cycle.
  dispatch::MainQueue().Async([weak] {
    auto self = weak.lock();
    if (!self || !self->IsInBackground()) return;
    dispatch::MainQueue().AsyncAfter(dispatch::Seconds(kBackgroundRecheckSeconds), [weak] {
      if (auto again = weak.lock(); again && again->IsInBackground()) again->onAppSuspend();
    });
  });
  return result;
}

// Ends the session. With clearSession the core gets flag 8, otherwise 0.
void QuorvelNetworkService::disconnect(bool clearSession) {
  // Cleared first, so that a status report arriving from now on is no longer published as news of
  // a live session.
  logged_in_.store(false);
  setUserId(std::nullopt);
  passwd_.clear();
  std::weak_ptr<QuorvelNetworkService> weak = weak_from_this();
  dispatch::MainQueue().Async([weak] {
    if (auto self = weak.lock()) self->setCurrentConnectionStatus(kStatusLogout);
  });
  QuorvelNetworkStatus::sharedInstance().stopMonitoring();
  QuorvelCore& core = QuorvelCore::current();
  // Read before Disconnect, which may change it; the choice below depends on the link as it was.
  const int status = core.GetConnectionStatus();
  const uint8_t flag = clearSession ? kDisconnectClearSession : 0;
  // The session ends in either case: without a link the protocol still closes
  // the account's database and forgets the user id, token and keys.
  core.Disconnect(flag);
  // Without a live link the core is destroyed here. In the receiving and connected states that is
  // left to onDisconnected.
  if (status != kStatusReceiving && status != kStatusConnected) destroyCore();
}

// Builds a new adapter set for each login and puts it in the place of the old one, then starts the
// core.
void QuorvelNetworkService::createCore() {
  QuorvelCore& core = QuorvelCore::current();
  core.SetAppCallback(core::app::AppCallBack::Instance());
  auto set = std::make_unique<QuorvelEventAdapterSet>(shared_from_this());
  std::unique_ptr<QuorvelEventAdapterSet> replaced;
  {
    std::lock_guard<std::mutex> lock(AdaptersMutex());
    // The core is switched to the new set before the old one leaves the holder, so it has valid
    // pointers throughout.
    InstallInCore(core, set.get());
    replaced = std::move(InstalledAdapters());
    InstalledAdapters() = std::move(set);
  }
  // Freed after the mutex is released, so the adapters' destructors do not run under it.
  replaced.reset();
  // Comes last, when all the callbacks are in place.
  core.OnCreate();
}

void QuorvelNetworkService::releaseEventAdapters() {
  // Declared outside the inner block so that the adapters are freed after the lock is given up.
  // The move also leaves the holder empty, and a second call returns early.
  std::unique_ptr<QuorvelEventAdapterSet> released;
  {
    std::lock_guard<std::mutex> lock(AdaptersMutex());
    if (!InstalledAdapters()) return;
    InstallInCore(QuorvelCore::current(), nullptr);
    released = std::move(InstalledAdapters());
  }
}

void QuorvelNetworkService::destroyCore() {
  QuorvelNetworkStatus::sharedInstance().stopMonitoring();
  QuorvelCore::current().OnDestroy();
}

void QuorvelNetworkService::onDisconnected() { QuorvelCore::current().OnDestroy(); }

bool QuorvelNetworkService::IsInBackground() const {
  return application_.state() == foundation::ApplicationState::kBackground;
}

// Accepts an empty timer. The reset matters as much as the stop, since it drops the reference to a
// timer that is finished.
void QuorvelNetworkService::Invalidate(std::shared_ptr<dispatch::Timer>& timer) {
  if (timer) timer->Invalidate();
  timer.reset();
}

// Runs a member function on the main queue after the given seconds. The timer holds the service
// weakly, so a pending one does not keep it alive.
std::shared_ptr<dispatch::Timer> QuorvelNetworkService::ScheduleTimer(
    double seconds, void (QuorvelNetworkService::*step)()) {
  std::weak_ptr<QuorvelNetworkService> weak = weak_from_this();
  return dispatch::Timer::Schedule(dispatch::MainQueue(), dispatch::Seconds(seconds), false,
                                   [weak, step](dispatch::Timer&) {
                                     if (auto self = weak.lock()) (self.get()->*step)();
                                   });
}

// Starts the background cycle. The run time goes back to 0 first, so each stay in the background
// gets its full allowance.
void QuorvelNetworkService::onAppSuspend() {
  if (!isLoggedIn()) return;
  reportEvent_OnForeground(false);
  backgroud_run_time_ = 0;
  startBackgroundTask();
  checkBackGroundTask();
}

// Undoes onAppSuspend: the core is told it is in front, the link is checked, and the background
// task ends with its timers.
void QuorvelNetworkService::onAppResume() {
  if (!isLoggedIn()) return;
  reportEvent_OnForeground(true);
  QuorvelCore::current().EnsureLongLinkConnected();
  endBgTask();
}

void QuorvelNetworkService::onAppTerminate() {}

void QuorvelNetworkService::reportEvent_OnForeground(bool foreground) {
  QuorvelCore::current().OnForeground(foreground);
}

void QuorvelNetworkService::startBackgroundTask() {
  if (!isLoggedIn()) return;
  // A task still running is ended before its id is overwritten; without the id it could no longer
  // be ended.
  if (bg_task_id_ != foundation::kInvalidBackgroundTask) {
    application_.EndBackgroundTask(bg_task_id_);
  }
  std::weak_ptr<QuorvelNetworkService> weak = weak_from_this();
  // Runs when the system's time is up. The timers go first so that no tick follows, and the task
  // must be ended here or the system may kill the app.
  bg_task_id_ = application_.BeginBackgroundTask([weak] {
    auto self = weak.lock();
    if (!self) return;
    Invalidate(self->force_connect_timer_);
    Invalidate(self->suspend_timer_);
    Invalidate(self->end_bg_task_timer_);
    self->application_.EndBackgroundTask(self->bg_task_id_);
    self->bg_task_id_ = foundation::kInvalidBackgroundTask;
  });
}

// Schedules the next tick in 3 seconds and drops a pending end, so that a new cycle is not cut
// short by the one before.
void QuorvelNetworkService::checkBackGroundTask() {
  Invalidate(suspend_timer_);
  Invalidate(end_bg_task_timer_);
  suspend_timer_ = ScheduleTimer(kTickSeconds, &QuorvelNetworkService::suspend);
}

// One tick of the cycle. While the core has tasks pending and no more than 59 seconds are counted,
// it schedules the next; otherwise it resets the transport and lets the task end.
void QuorvelNetworkService::suspend() {
  // The task has expired or was ended meanwhile, so there is no background time left to manage.
  if (bg_task_id_ == foundation::kInvalidBackgroundTask) return;
  backgroud_run_time_ += 3;
  QuorvelCore& core = QuorvelCore::current();
  if (core.PendingTaskCount() != 0 && backgroud_run_time_ <= kLastTickSeconds) {
    checkBackGroundTask();
    return;
  }
  core.ResetTransport();
  // The extra second gives the reset time to take effect before the app may be suspended.
  end_bg_task_timer_ = ScheduleTimer(kEndAfterResetSeconds, &QuorvelNetworkService::endBgTask);
}

// May be called at any time, even with no task running: the id is checked and empty timers are
// accepted.
void QuorvelNetworkService::endBgTask() {
  if (bg_task_id_ != foundation::kInvalidBackgroundTask) {
    application_.EndBackgroundTask(bg_task_id_);
    bg_task_id_ = foundation::kInvalidBackgroundTask;
  }
  Invalidate(suspend_timer_);
  Invalidate(end_bg_task_timer_);
  Invalidate(force_connect_timer_);
  backgroud_run_time_ = 0;
}

// Brings the link up for some seconds while the app stays in the background, and does nothing in
// the foreground or when logged out.
void QuorvelNetworkService::forceConnect(uint64_t seconds) {
  std::weak_ptr<QuorvelNetworkService> weak = weak_from_this();
  dispatch::MainQueue().Async([weak, seconds] {
    auto self = weak.lock();
    if (!self || !self->isLoggedIn() || !self->IsInBackground()) return;
    // The order matters: onAppResume ends the current background task and its timers, so the new
    // task has to be started after it.
    self->onAppResume();
    self->startBackgroundTask();
    // A replaced timer must not end the newer forced connection.
    Invalidate(self->force_connect_timer_);
    self->force_connect_timer_ = self->ScheduleTimer(static_cast<double>(seconds),
                                                     &QuorvelNetworkService::forceConnectTimeOut);
  });
}

// The forced time is over. If the app is still in the background it goes back to the normal cycle,
// which lets the link go.
void QuorvelNetworkService::forceConnectTimeOut() {
  if (IsInBackground()) onAppSuspend();
}

// Ends a forced connection early by the same way back as the timeout, after stopping the timer so
// that this does not happen twice.
void QuorvelNetworkService::cancelForceConnect() {
  std::weak_ptr<QuorvelNetworkService> weak = weak_from_this();
  dispatch::MainQueue().Async([weak] {
    auto self = weak.lock();
    if (!self) return;
    Invalidate(self->force_connect_timer_);
    if (self->IsInBackground()) self->onAppSuspend();
  });
}

// Sends the token at once when logged in and receiving, otherwise keeps it until the status
// handler sends it. An empty token is ignored and does not erase one kept earlier.
void QuorvelNetworkService::setDeviceToken(const std::string& token) {
  if (token.empty()) return;
  if (isLoggedIn() && current_connection_status_ == kStatusReceiving) {
    QuorvelCore::current().SetDeviceToken(BundleIdentifier(), token,
                                          core::app::AppCallBack::PushProviderType());
    return;
  }
  backup_device_token_ = token;
}

// Works like setDeviceToken, but with a backup and a push type of its own, so neither token
// overwrites the other.
void QuorvelNetworkService::setVoIPDeviceToken(const std::string& token) {
  if (token.empty()) return;
  if (isLoggedIn() && current_connection_status_ == kStatusReceiving) {
    QuorvelCore::current().SetDeviceToken(BundleIdentifier(), token, kVoipPushType);
    return;
  }
  backup_voip_device_token_ = token;
}

int64_t QuorvelNetworkService::serverDeltaTime() const {
  return QuorvelCore::current().GetServerDeltaTime();
}

std::string QuorvelNetworkService::clientId() const { return foundation::IdentifierForVendor(); }

std::string QuorvelNetworkService::encodedClientId() const {
  return QuorvelCore::current().EncodedClientId();
}

std::string QuorvelNetworkService::encodeData(const std::string& data) const {
  return QuorvelCore::current().EncodeData(std::string(data));
}

std::string QuorvelNetworkService::decodeData(const std::string& data) const {
  return QuorvelCore::current().DecodeData(std::string(data));
}

// A network that still needs a connection set up is not usable yet, so the core is not told of a
// change.
void QuorvelNetworkService::reachabilityDidChange(uint32_t flags) {
  if (flags & platform::network::kReachabilityFlagConnectionRequired) return;
  QuorvelCore::current().OnNetworkChange();
}

// Takes the core's status reports and sorts them into two cases. A rejection, or any report while
// logged out, ends the session; the others are published on the main queue.
void QuorvelNetworkService::onConnectionStatusChanged(int64_t status) {
  std::shared_ptr<QuorvelNetworkService> self = shared_from_this();
  if (status == kStatusRejected || !isLoggedIn()) {
    // On the main queue, like every other writer of the login state and the
    // reachability monitor. A login may come first there: the report then
    // belongs to the session before it, and the verdict is reached again.
    const uint64_t generation = login_generation_.load();
    dispatch::MainQueue().Async([self, status, generation] {
      // A login has happened since the report, so it must not end the new session.
      if (self->login_generation_.load() != generation) return;
      // Covers a login that was only half begun when the report came: the counter already matched
      // but the flag was not yet set. Only a rejection may end a session that is logged in.
      if (status != kStatusRejected && self->isLoggedIn()) return;
      self->disconnect(true);
    });
    return;
  }
  dispatch::MainQueue().Async([self, status] {
    // A server that is down, -4, is published as unconnected, -1, so observers and the delegate
    // have one value fewer to handle.
    const int64_t published = status == kStatusServerDown ? kStatusUnconnected : status;
    self->setCurrentConnectionStatus(published);
    if (published != kStatusReceiving) return;
    // Tokens that came before the link was ready are sent now, after the status above is set,
    // because setDeviceToken checks it. They stay stored and so are sent again on each such
    // report.
    if (!self->backup_device_token_.empty()) self->setDeviceToken(self->backup_device_token_);
    if (!self->backup_voip_device_token_.empty()) {
      self->setVoIPDeviceToken(self->backup_voip_device_token_);
    }
  });
}

void QuorvelNetworkService::setCurrentConnectionStatus(int64_t status) {
  std::fprintf(stderr, "Connection status changed to (%ld)\n", static_cast<long>(status));
  // Repeats stop here, so observers and the delegate hear only real changes.
  if (status == current_connection_status_) return;
  // Stored before anyone is told, so that code called from the notification already sees the new
  // status. Observers come before the delegate.
  current_connection_status_ = status;
  center_.Post(kConnectionStatusChanged, std::any(status));
  if (auto delegate = connection_status_delegate_.lock()) {
    delegate->onConnectionStatusChanged(status);
  }
}

// Runs a batch past the filters on the main queue and then hands it on.
void QuorvelNetworkService::onReceiveMessage(
    const std::vector<std::shared_ptr<QuorvelMessage>>& messages, bool hasMore) {
  std::shared_ptr<QuorvelNetworkService> self = shared_from_this();
  dispatch::MainQueue().Async([self, messages, hasMore] {
    std::vector<std::shared_ptr<QuorvelMessage>> kept;
    kept.reserve(messages.size());
    for (const auto& message : messages) {
      bool dropped = false;
      for (const auto& filter : self->message_filter_list_) {
        // The first filter that returns true takes the message, and the filters after it are not
        // asked. Their order is the order in which they were added.
        if (filter && filter->onReceiveMessage(message)) {
          dropped = true;
          break;
        }
      }
      if (!dropped) kept.push_back(message);
    }
    // The notification carries the whole batch, including messages a filter took; only the
    // delegate gets the filtered list, which may be empty.
    self->center_.Post(kReceiveMessages, std::any(messages));
    if (auto delegate = self->receive_message_delegate_.lock()) {
      delegate->onReceiveMessage(kept, hasMore);
    }
  });
}

// Observers hear of each recall, the delegate only if it says that it answers such calls.
void QuorvelNetworkService::onRecallMessage(int64_t messageUid) {
  std::shared_ptr<QuorvelNetworkService> self = shared_from_this();
  dispatch::MainQueue().Async([self, messageUid] {
    self->center_.Post(kRecallMessages, std::any(messageUid));
    auto delegate = self->receive_message_delegate_.lock();
    if (delegate && delegate->answersOnRecallMessage()) delegate->onRecallMessage(messageUid);
  });
}

// Unlike a recall, this goes to the delegate alone and posts no notification.
void QuorvelNetworkService::onDeleteMessage(int64_t messageUid) {
  std::shared_ptr<QuorvelNetworkService> self = shared_from_this();
  dispatch::MainQueue().Async([self, messageUid] {
    auto delegate = self->receive_message_delegate_.lock();
    if (delegate && delegate->answersOnDeleteMessage()) delegate->onDeleteMessage(messageUid);
  });
}

void QuorvelNetworkService::onUserInfoUpdated(
    const std::vector<std::shared_ptr<QuorvelUserInfo>>& userInfos) {
  std::shared_ptr<QuorvelNetworkService> self = shared_from_this();
  dispatch::MainQueue().Async([self, userInfos] {
    for (const auto& info : userInfos) {
      // One notification per user: its object is the user id, so observers can pick out one user,
      // and the record travels under "userInfo". A missing id is posted as an empty string.
      self->center_.Post(kUserInfoUpdated, std::any(info->userId.value_or("")),
                         {{"userInfo", std::any(info)}});
    }
  });
}

void QuorvelNetworkService::onGroupInfoUpdated(
    const std::vector<std::shared_ptr<QuorvelGroupInfo>>& groupInfos) {
  std::shared_ptr<QuorvelNetworkService> self = shared_from_this();
  dispatch::MainQueue().Async([self, groupInfos] {
    for (const auto& info : groupInfos) {
      self->center_.Post(kGroupInfoUpdated, std::any(info->groupId.value_or("")),
                         {{"groupInfo", std::any(info)}});
    }
  });
}

// Only the group id is posted and the members are dropped, so an observer has to read the group's
// members again.
void QuorvelNetworkService::onGroupMemberUpdated(
    const std::string& groupId, const std::vector<std::shared_ptr<QuorvelGroupMember>>&) {
  std::shared_ptr<QuorvelNetworkService> self = shared_from_this();
  dispatch::MainQueue().Async(
      [self, groupId] { self->center_.Post(kGroupMemberUpdated, std::any(groupId)); });
}

void QuorvelNetworkService::onChannelInfoUpdated(
    const std::vector<std::shared_ptr<QuorvelChannelInfo>>& channelInfos) {
  std::shared_ptr<QuorvelNetworkService> self = shared_from_this();
  dispatch::MainQueue().Async([self, channelInfos] {
    for (const auto& info : channelInfos) {
      self->center_.Post(kChannelInfoUpdated, std::any(info->channelId.value_or("")),
                         {{"channelInfo", std::any(info)}});
    }
  });
}

void QuorvelNetworkService::onFriendListUpdated() {
  std::shared_ptr<QuorvelNetworkService> self = shared_from_this();
  dispatch::MainQueue().Async([self] { self->center_.Post(kFriendListUpdated); });
}

void QuorvelNetworkService::onFriendRequestUpdated() {
  std::shared_ptr<QuorvelNetworkService> self = shared_from_this();
  dispatch::MainQueue().Async([self] { self->center_.Post(kFriendRequestUpdated); });
}

void QuorvelNetworkService::onSettingUpdated() {
  std::shared_ptr<QuorvelNetworkService> self = shared_from_this();
  dispatch::MainQueue().Async([self] { self->center_.Post(kSettingUpdated); });
}

// The name is captured as a bare pointer and read later on the main queue, so it must point to a
// string that lives that long, such as a constant. The weak reference lets receipts lapse once the
// service is gone.
void QuorvelNetworkService::postReceipts(std::weak_ptr<QuorvelNetworkService> service,
                                         const char* name,
                                         std::vector<std::map<std::string, std::any>> receipts) {
  dispatch::MainQueue().Async([service, name, receipts = std::move(receipts)] {
    if (auto self = service.lock()) self->center_.Post(name, std::any(receipts));
  });
}

// Does not check for duplicates: a filter added twice is asked twice about each message it lets
// through.
void QuorvelNetworkService::addReceiveMessageFilter(
    const std::shared_ptr<ReceiveMessageFilter>& filter) {
  message_filter_list_.push_back(filter);
}

void QuorvelNetworkService::removeReceiveMessageFilter(
    const std::shared_ptr<ReceiveMessageFilter>& filter) {
  // Removes every entry for this filter, so one call is enough even if it was added more than
  // once. An unknown filter changes nothing.
  std::erase(message_filter_list_, filter);
}

std::vector<std::shared_ptr<ReceiveMessageFilter>> QuorvelNetworkService::messageFilterList()
    const {
  // Returns a copy, so changing it does not affect which filters are asked.
  return message_filter_list_;
}
