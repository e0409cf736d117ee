/*
 * Connects the network service and the notification center to the closures the app sets, and keeps
 * the state of one login session. Events take two paths: received messages are routed one by one,
 * then either handled at once or gathered into a timed batch, while store changes end in one
 * debounced reload call. connect and disconnect reset the flags that decide whether a dropped link
 * is reported as a failed connect or a failed reconnect. The remembered group names, avatars and
 * user id share a version counter that must grow with each change to them. No lock guards this
 * state, so every entry point relies on running on the main queue.
 */
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"

#include <chrono>
#include <utility>

#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/Model/QuorvelText.h"
#include "Quorvel/Model/QuorvelTypingMessageContent.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"
#include "Quorvel/NativeBridge/QuorvelDiagnosticsFailureCapture.h"
#include "core/log/qlogger.h"
#include "platform/dispatch/global_queues.h"

namespace {

namespace dispatch = platform::dispatch;
using platform::foundation::Notification;

// A fixed window: messages at 0, 30 and 60 ms go out as two batches, the first two at 50 ms and
// the third at 110 ms.
constexpr std::chrono::milliseconds kReceiveBatchWindow(50);
// A quiet period that restarts: changes at 0, 60 and 120 ms give one call, at 220 ms.
constexpr std::chrono::milliseconds kDataChangeQuiet(100);
// Typing that arrived before its class was known.
constexpr int64_t kTypingContentType = 91;
constexpr char kSelfName[] = "你";
constexpr char kQuotedMessageName[] = "引用消息";
// The server's own account. A business notification is an event of the
// server: one that any other sender put on the message channel is no event,
// and must not make the client act.
constexpr char kSystemSenderId[] = "system";

// Absent and blank text both come back empty, so callers need a single test for "no name".
std::string trimmed(const std::optional<std::string>& text) {
  return text ? QuorvelText::trimWhitespace(*text) : std::string();
}

// scheme "tcp", host and port, nothing else; an IPv6 literal in brackets.
std::string tcpURL(const std::string& host, int64_t port) {
  const bool literal6 = host.find(':') != std::string::npos && host.front() != '[';
  return "tcp://" + (literal6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

QuorvelNativeIMBridge::Services QuorvelNativeIMBridge::Services::shared() {
  Services s;
  s.networkService = QuorvelNetworkService::sharedInstance().shared_from_this();
  // Held as a raw pointer, unlike the network service whose ownership is shared, so the IM service
  // must outlive the bridge.
  s.imService = &QuorvelIMService::sharedQuorvelIMService();
  s.diagnostics = std::make_shared<QuorvelDiagnosticsFailureCapture>();
  s.notificationCenter = &platform::foundation::NotificationCenter::Default();
  s.startLog = &QuorvelNetworkService::startLog;
  s.writeLog = &QuorvelNetworkService::writeLogMessage;
  return s;
}

std::shared_ptr<QuorvelNativeIMBridge> QuorvelNativeIMBridge::create() {
  return create(Services::shared());
}

std::shared_ptr<QuorvelNativeIMBridge> QuorvelNativeIMBridge::create(Services services) {
  // Setup is split in two because weak_from_this() yields nothing until a shared_ptr owns the
  // object; init() therefore cannot move into the constructor.
  std::shared_ptr<QuorvelNativeIMBridge> bridge(new QuorvelNativeIMBridge(std::move(services)));
  bridge->init();
  return bridge;
}

// Members are initialized in the order the class declares them. The reporter copies writeLog_, not
// the moved-from services.writeLog, and the catalog and directory are built from imService_, so
// those members must stay declared ahead of their users.
QuorvelNativeIMBridge::QuorvelNativeIMBridge(Services services)
    : networkService_(std::move(services.networkService)),
      imService_(services.imService),
      center_(services.notificationCenter ? *services.notificationCenter
                                          : platform::foundation::NotificationCenter::Default()),
      startLog_(std::move(services.startLog)),
      writeLog_(std::move(services.writeLog)),
      reporter_(std::make_shared<QuorvelNetworkFailureReporter>(std::move(services.diagnostics),
                                                                writeLog_)),
      directory_(Directory::of(imService_)) {}

void QuorvelNativeIMBridge::init() {
  if (startLog_) startLog_();

  // The delegate roles are weak on the service's side.
  if (networkService_) {
    networkService_->setConnectionStatusDelegate(weak_from_this());
    networkService_->setReceiveMessageDelegate(weak_from_this());
  }

  // Observers hold the bridge weakly. A strong capture would form a cycle through the center, and
  // the destructor that removes the observers would never run. Locking also keeps the bridge alive
  // while an effect runs.
  std::weak_ptr<QuorvelNativeIMBridge> weak = weak_from_this();
  dispatch::Queue* main = &dispatch::MainQueue();
  auto observe = [&](const char* name,
                     void (*effect)(QuorvelNativeIMBridge&, const Notification&)) {
    observers_.push_back(center_.AddObserver(name, main, [weak, effect](const Notification& n) {
      if (auto self = weak.lock()) effect(*self, n);
    }));
  };
  observe(kSettingUpdated,
          [](QuorvelNativeIMBridge& b, const Notification&) { b.scheduleDataChanged(); });
  observe(kUserInfoUpdated, [](QuorvelNativeIMBridge& b, const Notification&) {
    // The notification is not examined for whose profile changed, so the whole cache goes and
    // avatars are looked up again on demand.
    b.userAvatarsById_.clear();
    ++b.namesVersion_;
    b.scheduleDataChanged();
  });
  observe(kGroupInfoUpdated, [](QuorvelNativeIMBridge& b, const Notification& n) {
    b.handleGroupInfoUpdated(n);
    b.scheduleDataChanged();
  });
  observe(kGroupMemberUpdated,
          [](QuorvelNativeIMBridge& b, const Notification&) { b.scheduleDataChanged(); });
  observe(kChannelInfoUpdated,
          [](QuorvelNativeIMBridge& b, const Notification&) { b.scheduleDataChanged(); });
  // A friend pull answers after the reload that started it has read the
  // list, so its friends would wait for some unrelated event to be shown.
  // Every pull is announced, even one that stored nothing, and a reload of an
  // empty list pulls again: only a pull that moved the stored list reloads.
  observe(kFriendListUpdated, [](QuorvelNativeIMBridge& b, const Notification&) {
    // With a loaded head of 500, a pull that leaves 500 is ignored and one that moves it to 700
    // reloads. Without a head reader no comparison is possible, so every announcement reloads.
    if (!b.catalog_.getFriendListHead || b.catalog_.getFriendListHead() != b.loadedFriendHead_) {
      b.scheduleDataChanged();
    }
  });
  // Announced only when a pull stored a new or changed request.
  observe(kFriendRequestUpdated,
          [](QuorvelNativeIMBridge& b, const Notification&) { b.scheduleDataChanged(); });

  registerMessageContents();
}

QuorvelNativeIMBridge::~QuorvelNativeIMBridge() {
  if (pendingMessageChangeWorkItem_) pendingMessageChangeWorkItem_->Cancel();
  if (pendingDataChangeWorkItem_) pendingDataChangeWorkItem_->Cancel();
  for (const auto& token : observers_) {
    if (token) center_.RemoveObserver(token);
  }
}

void QuorvelNativeIMBridge::registerMessageContents() {
  if (imService_ == nullptr) return;
  for (const QuorvelMessageContentClass& c : QuorvelRegisteredContentClasses()) {
    imService_->registerMessageContent(c);
  }
}

void QuorvelNativeIMBridge::log(const char* file, int line, const std::string& message) const {
  if (!writeLog_) return;
  writeLog_(std::string("[Quorvel] ") + LogFileBaseName(file) + ":" + std::to_string(line) + " " +
            message);
}

void QuorvelNativeIMBridge::reportNetworkFailure(const std::string& key,
                                                 const std::string& message) {
  reporter_->reportNetworkFailure(key, message);
}

void QuorvelNativeIMBridge::handleGroupInfoUpdated(const Notification& notification) {
  auto entry = notification.userInfo.find("groupInfo");
  if (entry == notification.userInfo.end()) return;
  // The pointer form of any_cast gives null for a value of another type instead of throwing, so an
  // unexpected payload is ignored.
  const auto* info = std::any_cast<std::shared_ptr<QuorvelGroupInfo>>(&entry->second);
  if (info == nullptr || *info == nullptr || !(*info)->groupId) return;
  const std::string& groupId = *(*info)->groupId;
  const std::string name = trimmed((*info)->name);
  // A name that is blank or merely repeats the id tells nothing; returning here keeps a better
  // name learned earlier.
  if (name.empty() || name == groupId) return;
  groupNamesById_[groupId] = name;
  ++namesVersion_;
}

void QuorvelNativeIMBridge::scheduleDataChanged() {
  // Cancelling the earlier item is what makes this a debounce: a steady stream of changes less
  // than 100 ms apart keeps postponing the call.
  if (pendingDataChangeWorkItem_) pendingDataChangeWorkItem_->Cancel();
  std::weak_ptr<QuorvelNativeIMBridge> weak = weak_from_this();
  pendingDataChangeWorkItem_ = dispatch::MainQueue().AsyncAfter(kDataChangeQuiet, [weak] {
    auto self = weak.lock();
    if (self && self->onDataChanged) self->onDataChanged();
  });
}

bool QuorvelNativeIMBridge::connect(const QuorvelLoginSession& session) {
  const std::string host = QuorvelText::trimWhitespace(session.imRouteHost);
  // Checked before any session state changes, so a refused route leaves the user id, the target
  // URL and hasConnected_ as they were. It also keeps the later cast of the port to uint32_t
  // within range.
  if (host.empty() || session.imRoutePort < 1 || session.imRoutePort > 65535) {
    log(__FILE__, __LINE__, "Core connect rejected: invalid route configuration");
    shouldDiagnoseConnectivity_ = false;
    return false;
  }

  reporter_->setDiagnosticTargetURL(tcpURL(host, session.imRoutePort));
  currentUserId_ = session.userId;
  ++namesVersion_;
  // Both flags are set before the service starts, so a status arriving during the start is already
  // judged as part of this new session.
  shouldDiagnoseConnectivity_ = true;
  hasConnected_ = false;

  if (networkService_) {
    networkService_->setServerAddress(host, static_cast<uint32_t>(session.imRoutePort));
    if (networkService_->connect(session.userId, session.imToken)) {
      log(__FILE__, __LINE__, "Core connect started");
      return true;
    }
  }
  log(__FILE__, __LINE__, "Core connect did not start");
  reportNetworkFailure(quorvel_failure::kConnect.key, quorvel_failure::kConnectStartMessage);
  // Ends diagnosis for the failed start, so a later -1 or -4 adds no second report.
  shouldDiagnoseConnectivity_ = false;
  return false;
}

void QuorvelNativeIMBridge::disconnect(bool clearSession) {
  // Cleared before the service is told to disconnect, so a drop status caused by the logout itself
  // is not reported as a network failure.
  shouldDiagnoseConnectivity_ = false;
  hasConnected_ = false;
  reporter_->setDiagnosticTargetURL(std::nullopt);
  currentUserId_.clear();
  groupNamesById_.clear();
  userAvatarsById_.clear();
  ++namesVersion_;
  if (networkService_) networkService_->disconnect(clearSession);
}

void QuorvelNativeIMBridge::onConnectionStatusChanged(int64_t status) {
  log(__FILE__, __LINE__, "Core connection status changed: " + std::to_string(status));
  switch (status) {
    // These statuses stop diagnosis until the next connect() turns it on again.
    case -6:
    case -5:
    case -3:
    case -2:
      shouldDiagnoseConnectivity_ = false;
      break;
    case -4:
    case -1:
      if (shouldDiagnoseConnectivity_) {
        // After connect(), a -1 reports a connect failure; after a 1 or 2 has been seen, the same
        // -1 reports a reconnect failure. hasConnected_ stays true across drops.
        const QuorvelNetworkFailureKind& kind =
            hasConnected_ ? quorvel_failure::kReconnect : quorvel_failure::kConnect;
        reportNetworkFailure(kind.key,
                             QuorvelNetworkFailureReporter::failureMessage(kind.prefix, status));
      }
      break;
    case 1:
    case 2:
      hasConnected_ = true;
      break;
    default:
      break;
  }
  if (onStatusChange) onStatusChange(status);
  // Called directly rather than through the debounce, and after onStatusChange, so the app knows
  // the new status before it reloads. Status 2 does not trigger this.
  if (status == 1 && onDataChanged) onDataChanged();
}

// Kept messages stay in arrival order. Business and typing events fire during the loop, so they
// reach the app ahead of ordinary messages from the same delivery.
void QuorvelNativeIMBridge::onReceiveMessage(
    const std::vector<std::shared_ptr<QuorvelMessage>>& messages, bool /*hasMore*/) {
  std::vector<std::shared_ptr<QuorvelMessage>> kept;
  for (const auto& message : messages) {
    if (routeReceivedMessage(message)) kept.push_back(message);
  }
  if (!kept.empty()) enqueueReceivedMessages(std::move(kept));
}

bool QuorvelNativeIMBridge::routeReceivedMessage(const std::shared_ptr<QuorvelMessage>& message) {
  if (message == nullptr) return false;
  const auto& content = message->content;
  // A message without content is still a message and goes on to the batch.
  if (content == nullptr) return true;
  if (auto business =
          std::dynamic_pointer_cast<QuorvelBusinessNotificationMessageContent>(content)) {
    if (message->fromUser == kSystemSenderId && onBusinessNotification) {
      onBusinessNotification(business);
    }
    // Dropped whether or not the closure ran, so a notification from another sender does not
    // surface as a chat message either.
    return false;
  }
  bool typing = std::dynamic_pointer_cast<QuorvelTypingMessageContent>(content) != nullptr;
  if (!typing) {
    // Typing can also arrive wrapped as unknown content, recognizable only by its original type
    // number.
    auto unknown = std::dynamic_pointer_cast<QuorvelUnknownMessageContent>(content);
    typing = unknown != nullptr && unknown->originalType == kTypingContentType;
  }
  if (!typing) return true;

  const auto& conversation = message->conversation;
  if (conversation == nullptr || !conversation->targetId || conversation->targetId->empty()) {
    return false;
  }
  // Our own typing on another device.
  if (!currentUserId_.empty() && message->fromUser == currentUserId_) return false;
  if (!onTypingChanged) return false;
  // Type 1 with target "g7" gives the key "1:g7".
  onTypingChanged(std::to_string(conversation->conversationType) + ":" + *conversation->targetId);
  return false;
}

void QuorvelNativeIMBridge::enqueueReceivedMessages(
    std::vector<std::shared_ptr<QuorvelMessage>> messages) {
  // Appended before the pending check, so messages arriving while a window is open join its batch.
  pendingReceivedMessages_.insert(pendingReceivedMessages_.end(),
                                  std::make_move_iterator(messages.begin()),
                                  std::make_move_iterator(messages.end()));
  // The window opens with its first message and is not extended.
  if (pendingMessageChangeWorkItem_) return;
  std::weak_ptr<QuorvelNativeIMBridge> weak = weak_from_this();
  pendingMessageChangeWorkItem_ = dispatch::MainQueue().AsyncAfter(kReceiveBatchWindow, [weak] {
    if (auto self = weak.lock()) self->flushReceivedMessages();
  });
}

void QuorvelNativeIMBridge::flushReceivedMessages() {
  std::vector<std::shared_ptr<QuorvelMessage>> batch;
  // The queue is emptied and the handle reset before the closure runs, so messages enqueued from
  // inside it open a new window. A handle left set would make enqueueReceivedMessages return early
  // and no later batch would be scheduled.
  batch.swap(pendingReceivedMessages_);
  pendingMessageChangeWorkItem_.reset();
  if (!batch.empty() && onMessagesReceived) onMessagesReceived(std::move(batch));
}

void QuorvelNativeIMBridge::onRecallMessage(int64_t messageUid) {
  if (onMessageRecalled) onMessageRecalled(messageUid);
  scheduleDataChanged();
}

void QuorvelNativeIMBridge::onDeleteMessage(int64_t messageUid) {
  if (onMessageDeleted) onMessageDeleted(messageUid);
  scheduleDataChanged();
}

std::string QuorvelNativeIMBridge::quotedSenderName(
    const std::string& userId, const std::optional<std::string>& fallbackName,
    const std::optional<std::string>& groupId) const {
  const std::string fallback = trimmed(fallbackName);
  if (userId.empty()) return fallback.empty() ? kQuotedMessageName : fallback;

  // The lookup returns the id itself when it knows no name, so a result equal to userId means "not
  // found" and the search goes on.
  const std::string member =
      memberName_ ? memberName_(userId, groupId) : groupMemberDisplayName(userId, groupId);
  if (member != userId) return member;
  if (userId == currentUserId_) return kSelfName;
  // The current user was handled just above, so a fallback of "你" here would label somebody else
  // as the current user; the plain id is shown instead.
  if (!fallback.empty() && fallback != kSelfName) return fallback;
  return userId;
}
