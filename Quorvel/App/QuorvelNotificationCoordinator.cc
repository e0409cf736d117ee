/*
 * Joins three inputs, the store's posted events, the notification center's delegate calls and the
 * app's state, into decisions on what to schedule, show and open. A message event passes the
 * silence, row and open-conversation checks and becomes a request carrying its conversation key;
 * when that request is presented or chosen, conversationIdentifier() reads the key back. Remote
 * pushes enter at that later point, so presentationOptions() judges silence and the open
 * conversation anew. A store state change leads to the permission flow instead.
 */
#include "Quorvel/App/QuorvelNotificationCoordinator.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/foundation/launch_environment.h"
#include "platform/uikit/application.h"

using platform::foundation::NotificationCenter;
using namespace platform::notifications;

namespace {

constexpr char kUITestSwitch[] = "QUORVEL_UI_TEST";
constexpr unsigned kShowAll = kPresentationBanner | kPresentationSound | kPresentationBadge;

// The text under |key| of a notification's user info; none when it is
// missing or holds another kind.
std::optional<std::string> TextValue(const std::map<std::string, std::any>& userInfo,
                                     const std::string& key) {
  auto it = userInfo.find(key);
  if (it == userInfo.end()) return std::nullopt;
  // The pointer form of any_cast gives null on a mismatch instead of throwing. The match is exact,
  // so a stored const char* is not text here.
  if (const auto* text = std::any_cast<std::string>(&it->second)) return *text;
  return std::nullopt;
}

// |key| at the top level of a push's user info, else inside its "data".
const nlohmann::json* UserInfoValue(const nlohmann::json& userInfo, const std::string& key) {
  if (!userInfo.is_object()) return nullptr;
  // A top-level entry wins even when its value is empty or null; "data" is then not searched. The
  // returned pointer refers into |userInfo|.
  if (auto it = userInfo.find(key); it != userInfo.end()) return &*it;
  if (auto data = userInfo.find("data"); data != userInfo.end() && data->is_object()) {
    if (auto it = data->find(key); it != data->end()) return &*it;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<QuorvelNotificationCoordinator> QuorvelNotificationCoordinator::create(
    std::shared_ptr<QuorvelSessionStore> store, OnSelectConversation onSelectConversation,
    UserNotificationCenter& center, platform::foundation::Application& application) {
  std::shared_ptr<QuorvelNotificationCoordinator> coordinator(new QuorvelNotificationCoordinator(
      std::move(store), std::move(onSelectConversation), center, application));
  // observe() needs weak_from_this(), which stays empty until a shared_ptr owns the object. Called
  // from the constructor, it would give handlers that never reach the coordinator.
  coordinator->observe();
  return coordinator;
}

QuorvelNotificationCoordinator::QuorvelNotificationCoordinator(
    std::shared_ptr<QuorvelSessionStore> store, OnSelectConversation onSelectConversation,
    UserNotificationCenter& center, platform::foundation::Application& application)
    : store_(std::move(store)),
      notificationCenter_(center),
      onSelectConversation_(std::move(onSelectConversation)),
      application_(application) {}

QuorvelNotificationCoordinator::~QuorvelNotificationCoordinator() {
  // The center was handed a plain this in observe(), so it must let go before the object is gone.
  notificationCenter_.setDelegate(nullptr);
  NotificationCenter::Default().RemoveObserver(changeObserver_);
  NotificationCenter::Default().RemoveObserver(incomingObserver_);
}

void QuorvelNotificationCoordinator::observe() {
  notificationCenter_.setDelegate(this);
  // Handlers hold a weak pointer, so being registered does not keep the coordinator alive, and one
  // that runs after its end does nothing.
  std::weak_ptr<QuorvelNotificationCoordinator> weak = weak_from_this();
  // Used just as an address to compare with the sender, so that events of another store are
  // dropped.
  const QuorvelSessionStore* own = store_.get();
  platform::dispatch::Queue* main = &platform::dispatch::MainQueue();
  changeObserver_ = NotificationCenter::Default().AddObserver(
      kQuorvelSessionStoreStateDidChange, main,
      [weak, own](const platform::foundation::Notification& note) {
        if (QuorvelSessionStoreSender(note.object) != own) return;
        if (auto self = weak.lock()) self->handleStoreDidChange();
      });
  incomingObserver_ = NotificationCenter::Default().AddObserver(
      kQuorvelSessionStoreIncomingMessage, main,
      [weak, own](const platform::foundation::Notification& note) {
        if (QuorvelSessionStoreSender(note.object) != own) return;
        if (auto self = weak.lock()) self->handleIncomingMessage(note);
      });
}

void QuorvelNotificationCoordinator::handleStoreDidChange() { requestAuthorizationIfNeeded(); }

void QuorvelNotificationCoordinator::requestAuthorizationIfNeeded() {
  if (!store_->isLoggedIn() || didRequestAuthorization_) return;
  if (platform::foundation::IsEnvironmentSwitchOn(kUITestSwitch)) return;
  // Set before the queued work starts, so a burst of store changes queues one flow. The returns
  // above leave it unset, which lets a later change, such as a login, still ask.
  didRequestAuthorization_ = true;
  std::weak_ptr<QuorvelNotificationCoordinator> weak = weak_from_this();
  platform::dispatch::MainQueue().Async([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->notificationCenter_.getNotificationSettings([weak](AuthorizationStatus status) {
      auto self = weak.lock();
      if (!self) return;
      switch (status) {
        // Only this state prompts the user, and registration for pushes waits for the grant. The
        // already permitted states below register without a prompt.
        case AuthorizationStatus::notDetermined:
          self->notificationCenter_.requestAuthorization(
              kAuthorizationAlert | kAuthorizationSound | kAuthorizationBadge,
              [](bool granted, std::optional<std::string>) {
                if (granted)
                  platform::uikit::UIApplication::shared().registerForRemoteNotifications();
              });
          break;
        case AuthorizationStatus::authorized:
        case AuthorizationStatus::provisional:
        case AuthorizationStatus::ephemeral:
          platform::uikit::UIApplication::shared().registerForRemoteNotifications();
          break;
        case AuthorizationStatus::denied:
          break;
      }
    });
  });
}

void QuorvelNotificationCoordinator::handleIncomingMessage(
    const platform::foundation::Notification& notification) {
  showIncomingMessageNotification(notification);
}

bool QuorvelNotificationCoordinator::isApplicationActive() const {
  return application_.state() == platform::foundation::ApplicationState::kActive;
}

// The first row with a matching id decides. A missing row also returns false, so callers that must
// tell it from a row that is not silent pass |known|.
bool QuorvelNotificationCoordinator::isSilentConversation(const std::string& conversationKey,
                                                          bool* known) const {
  for (const QuorvelConversationItem& item : store_->conversations.get()) {
    if (item.id() != conversationKey) continue;
    if (known != nullptr) *known = true;
    return item.isSilent;
  }
  if (known != nullptr) *known = false;
  return false;
}

void QuorvelNotificationCoordinator::showIncomingMessageNotification(
    const platform::foundation::Notification& notification) {
  const std::optional<std::string> key = TextValue(notification.userInfo, "conversationId");
  const std::optional<std::string> title = TextValue(notification.userInfo, "conversationTitle");
  const std::optional<std::string> body = TextValue(notification.userInfo, "messageBody");
  // Title and body must be present but may be empty; the key must not be empty.
  if (!key || key->empty() || !title || !body) return;
  if (store_->isNotificationSilencedNow()) return;
  bool known = false;
  // The call has to stand left of the ||, because it fills |known| before the right side reads it.
  if (isSilentConversation(*key, &known) || !known) return;
  if (isApplicationActive() && store_->activeConversationId.get() == *key) return;

  NotificationRequest request;
  request.identifier = kIdentifierPrefix + *key;
  request.content.title = title->empty() ? "Quorvel" : *title;
  request.content.body = store_->isHiddenNotificationDetail.get() ? kHiddenBody : *body;
  request.content.playsDefaultSound = true;
  request.content.threadIdentifier = *key;
  request.content.userInfo = {{"conversationId", *key}};
  request.timeInterval = kTriggerInterval;
  // The identifier depends on the key alone, so a second message for 0:alice removes the waiting
  // conversation.0:alice and takes its place with the newer text.
  notificationCenter_.removePendingNotificationRequests({request.identifier});
  notificationCenter_.add(request);
}

unsigned QuorvelNotificationCoordinator::presentationOptions(
    const UNNotification& notification) const {
  const std::optional<std::string> key =
      conversationIdentifier(notification.request.content.userInfo);
  if (!key) return kPresentationNone;
  // Without |known|, a conversation that has no row counts as not silent, so its push is still
  // shown. showIncomingMessageNotification() drops such a conversation.
  if (store_->isNotificationSilencedNow() || isSilentConversation(*key)) return kPresentationNone;
  if (!isApplicationActive()) return kShowAll;
  return store_->activeConversationId.get() == *key ? kPresentationNone : kShowAll;
}

void QuorvelNotificationCoordinator::willPresentNotification(
    const UNNotification& notification, std::function<void(unsigned options)> completion) {
  platform::dispatch::AssertOnMain();
  completion(presentationOptions(notification));
}

void QuorvelNotificationCoordinator::didReceiveNotificationResponse(
    const NotificationResponse& response, std::function<void()> completion) {
  platform::dispatch::AssertOnMain();
  const std::optional<std::string> key =
      conversationIdentifier(response.notification.request.content.userInfo);
  if (key && !key->empty()) {
    // For a push this clears the local notification of the same conversation, as the identifier is
    // rebuilt from the key: 1:g42 gives conversation.1:g42.
    notificationCenter_.removeDeliveredNotifications({kIdentifierPrefix + *key});
    if (onSelectConversation_) onSelectConversation_(*key);
  }
  if (completion) completion();
}

std::optional<int64_t> QuorvelNotificationCoordinator::integerValue(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The maximum rounds up to 2^63 as a double, so the strict comparison keeps out a value whose
    // cast would be undefined. NaN fails both comparisons and is refused too. A fraction is cut
    // off: 2.7 gives 2.
    if (!(number > double(std::numeric_limits<int64_t>::min()) &&
          number < double(std::numeric_limits<int64_t>::max()))) {
      return std::nullopt;
    }
    return static_cast<int64_t>(number);
  }
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  // A lone sign has no digits and is refused. Eighteen digits stay below 2^63, about 9.22e18, so
  // std::stoll below cannot throw for range; longer texts are refused even if their value would
  // fit.
  if (start == text.size() || text.size() - start > 18 ||
      !std::all_of(text.begin() + start, text.end(),
                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  return std::stoll(text);
}

std::optional<std::string> QuorvelNotificationCoordinator::conversationIdentifier(
    const nlohmann::json& userInfo) {
  if (const nlohmann::json* id = UserInfoValue(userInfo, "conversationId");
      id != nullptr && id->is_string() && !id->get_ref<const std::string&>().empty()) {
    return id->get<std::string>();
  }
  const nlohmann::json* type = UserInfoValue(userInfo, "conversationType");
  if (type == nullptr) return std::nullopt;
  std::optional<int64_t> number = integerValue(*type);
  if (!number) return std::nullopt;
  // Type and target are looked up separately, so one may sit at the top level and the other inside
  // "data".
  const nlohmann::json* target = UserInfoValue(userInfo, "targetId");
  if (target == nullptr || !target->is_string() || target->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  // Printing the parsed number gives one spelling per type: "+3", 3 and 3.0 with target c1 all
  // become 3:c1.
  return std::to_string(*number) + ":" + target->get<std::string>();
}
