/*
 * Shows local notifications through the desktop's D-Bus notification service. A request waits
 * under its identifier until a timer on the dispatch queue fires; it then goes to the server,
 * after asking the delegate first if the application is active and has one. The id the server
 * returns is kept with the request, so that later action and close signals can be traced back to
 * it. Timers and replies hold weak references and do nothing once the center is gone. The maps
 * have no lock, so calls, timers and D-Bus signals need to run on one thread.
 */
#include "platform/notifications/freedesktop_notification_center.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <map>
#include <optional>

#include "platform/dispatch/task_handle.h"
#include "platform/notifications/freedesktop_signal_receiver.h"

namespace platform::notifications {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Servers that read markup in bodies would otherwise take a peer's "<a>" or
// "<img>" as their own.
QString EscapedMarkup(const std::string& text) { return Q(text).toHtmlEscaped(); }

// A named bus gets a connection of its own, closed with the center.
QString ConnectionName(const std::string& address) {
  // An empty address means the shared session bus; the empty name tells the destructor not to
  // close it.
  if (address.empty()) return {};
  static std::atomic<int> counter{0};
  // Qt looks connections up by name, so the counter keeps two centers from sharing one, and from
  // closing it for each other.
  return QString("quorvel-notifications-%1").arg(++counter);
}

QDBusConnection ConnectionFor(const std::string& address, const QString& name) {
  if (address.empty()) return QDBusConnection::sessionBus();
  return QDBusConnection::connectToBus(Q(address), name);
}

}  // namespace

// Holds the state behind a shared_ptr so that timers and replies can test whether it still exists.
// The queue and the application are held by reference and must outlive it.
struct FreedesktopNotificationCenter::Impl : std::enable_shared_from_this<Impl> {
  Impl(const std::string& address, dispatch::Queue& q, foundation::Application& app)
      : name(ConnectionName(address)),
        bus(ConnectionFor(address, name)),
        queue(q),
        application(app) {}
  ~Impl() {
    if (!name.isEmpty()) QDBusConnection::disconnectFromBus(name);
  }

  QDBusMessage call(const char* method) const {
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
  }

  // Runs |done| with the reply once the call ends; nothing once the center
  // is gone.
  template <typename Reply>
  void send(const QDBusMessage& message, std::function<void(const Reply&)> done) {
    // The receiver is the watcher's parent, so a call still open when the center goes away is
    // deleted with it; a finished one deletes itself below.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), &receiver);
    std::weak_ptr<Impl> weak = weak_from_this();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &receiver,
                     [weak, done](QDBusPendingCallWatcher* w) {
                       Reply reply = *w;
                       w->deleteLater();
                       // Tested before the call because the callbacks from start and show use a
                       // raw this.
                       if (weak.lock()) done(reply);
                     });
  }

  // Kept out of the constructor because send needs weak_from_this, which is empty until a
  // shared_ptr owns the object.
  void start() {
    receiver.onActionInvoked = [this](uint32_t id, const std::string& action) {
      invoked(id, action);
    };
    receiver.onClosed = [this](uint32_t id) { forget(id); };
    bus.connect(kService, kPath, kService, "ActionInvoked", &receiver,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kService, "NotificationClosed", &receiver,
                SLOT(notificationClosed(uint, uint)));
    // The answer comes later. Until then, or if the call fails, bodyMarkup stays unset and show
    // escapes bodies as if the server read markup.
    send<QDBusPendingReply<QStringList>>(call("GetCapabilities"),
                                         [this](const QDBusPendingReply<QStringList>& reply) {
                                           if (reply.isValid()) {
                                             bodyMarkup = reply.value().contains("body-markup");
                                           }
                                         });
  }

  // Asks for the server's details just to learn whether one answers: |done| gets nullopt on a
  // reply and the D-Bus message on an error.
  void probe(std::function<void(std::optional<std::string> error)> done) {
    send<QDBusPendingReply<QString, QString, QString, QString>>(
        call("GetServerInformation"),
        [done](const QDBusPendingReply<QString, QString, QString, QString>& reply) {
          if (reply.isError()) {
            done(reply.error().message().toStdString());
          } else {
            done(std::nullopt);
          }
        });
  }

  void fire(const std::string& identifier) {
    auto it = pending.find(identifier);
    if (it == pending.end()) return;
    // Copied out before the erase, which destroys the stored request.
    UNNotification notification{it->second.request};
    pending.erase(it);
    // With the application not active, or no delegate to ask, the notification is shown with
    // banner and sound.
    if (application.state() != foundation::ApplicationState::kActive || delegate == nullptr) {
      show(notification, kPresentationBanner | kPresentationSound);
      return;
    }
    // The delegate may answer after this method has returned, so the callback owns a copy of the
    // notification and checks that the center still exists.
    std::weak_ptr<Impl> weak = weak_from_this();
    delegate->willPresentNotification(notification, [weak, notification](unsigned options) {
      std::shared_ptr<Impl> self = weak.lock();
      // An answer with neither banner nor sound shows nothing.
      if (self && (options & (kPresentationBanner | kPresentationSound)) != 0) {
        self->show(notification, options);
      }
    });
  }

  void show(const UNNotification& notification, unsigned options) {
    const NotificationContent& content = notification.request.content;
    const std::string& identifier = notification.request.identifier;
    // An id of 0 asks the server for a new notification; the id of a delivered one with the same
    // identifier makes it update that one in place.
    uint32_t replaces = 0;
    if (auto it = delivered.find(identifier); it != delivered.end()) replaces = it->second.id;
    QVariantMap hints;
    hints["category"] = "im.received";
    if (!content.threadIdentifier.empty()) hints["x-quorvel-thread"] = Q(content.threadIdentifier);
    // Sound needs both the content to ask for it and the presentation options to allow it.
    if (content.playsDefaultSound && (options & kPresentationSound) != 0) {
      hints["sound-name"] = "message-new-instant";
    } else {
      hints["suppress-sound"] = true;
    }
    // Without a banner the notification only sounds: an empty, short-lived one.
    const bool banner = (options & kPresentationBanner) != 0;
    // Notify takes its arguments by position, so their order and D-Bus types must hold: the
    // replaced id is unsigned and the timeout a signed int. A timeout of -1 leaves the expiry to
    // the server and 1 asks for one millisecond. The actions list pairs a key with its label.
    QDBusMessage message = call("Notify");
    message << QString(kAppName) << replaces << QString() << Q(banner ? content.title : "")
            << (bodyMarkup.value_or(true) ? EscapedMarkup(content.body) : Q(content.body))
            << QStringList{kDefaultActionIdentifier, "打开"} << hints << int{banner ? -1 : 1};
    send<QDBusPendingReply<uint>>(message, [this, notification](const QDBusPendingReply<uint>& r) {
      // Without an id from the server there is nothing to close or match later, so a failed call
      // leaves no entry.
      if (!r.isValid()) return;
      const std::string& id = notification.request.identifier;
      delivered[id] = Delivered{r.value(), notification};
    });
  }

  // The server's signals also concern other programs' notifications, so an id not found here is
  // ignored. The search is linear because the map is keyed by identifier. It returns right after
  // the delegate call, so the delegate may change the map.
  void invoked(uint32_t id, const std::string& action) {
    for (auto& [identifier, entry] : delivered) {
      if (entry.id != id) continue;
      NotificationResponse response{entry.notification, action};
      if (delegate != nullptr) delegate->didReceiveNotificationResponse(response, [] {});
      return;
    }
  }

  // Finds nothing when removeDeliveredNotifications caused the close, as that has already erased
  // the entry.
  void forget(uint32_t id) {
    for (auto it = delivered.begin(); it != delivered.end(); ++it) {
      if (it->second.id == id) {
        delivered.erase(it);
        return;
      }
    }
  }

  struct Pending {
    NotificationRequest request;
    dispatch::TaskHandle trigger;
  };
  struct Delivered {
    uint32_t id = 0;
    UNNotification notification;
  };

  // Declared before bus: members are built in this order, and the connection is opened with this
  // name.
  const QString name;
  QDBusConnection bus;
  dispatch::Queue& queue;
  foundation::Application& application;
  FreedesktopSignalReceiver receiver;
  // Not owned; it must stay alive until it is replaced or set to null.
  UserNotificationCenterDelegate* delegate = nullptr;
  std::map<std::string, Pending> pending;
  std::map<std::string, Delivered> delivered;
  std::optional<bool> bodyMarkup;
};

FreedesktopNotificationCenter::FreedesktopNotificationCenter(const std::string& busAddress,
                                                             dispatch::Queue& queue,
                                                             foundation::Application& application)
    : impl_(std::make_shared<Impl>(busAddress, queue, application)) {
  impl_->start();
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() {
  // Stops the timers that are still waiting; a task that runs anyway finds its weak reference
  // expired.
  for (auto& [identifier, entry] : impl_->pending) entry.trigger.Cancel();
}

UserNotificationCenter& UserNotificationCenter::current() {
  // Created on first use and never deleted, so its destructor does not run at process exit.
  static auto* center = new FreedesktopNotificationCenter();
  return *center;
}

void FreedesktopNotificationCenter::setDelegate(UserNotificationCenterDelegate* delegate) {
  impl_->delegate = delegate;
}

void FreedesktopNotificationCenter::getNotificationSettings(
    std::function<void(AuthorizationStatus)> completion) {
  impl_->probe([completion](std::optional<std::string> error) {
    // The status rests on whether a notification server answers: an error counts as denied, any
    // valid reply as authorized.
    completion(error ? AuthorizationStatus::denied : AuthorizationStatus::authorized);
  });
}

void FreedesktopNotificationCenter::requestAuthorization(
    unsigned /*options*/,
    std::function<void(bool granted, std::optional<std::string> error)> completion) {
  impl_->probe([completion](std::optional<std::string> error) { completion(!error, error); });
}

void FreedesktopNotificationCenter::add(const NotificationRequest& request) {
  // Adding an identifier again replaces the waiting request and restarts its time. If "a" is added
  // with 60 seconds and again 5 seconds later, it fires at 65; left running, the first timer would
  // take the new entry at 60.
  removePendingNotificationRequests({request.identifier});
  std::weak_ptr<Impl> weak = impl_;
  std::string identifier = request.identifier;
  dispatch::TaskHandle trigger =
      impl_->queue.AsyncAfter(dispatch::Seconds(request.timeInterval), [weak, identifier] {
        if (std::shared_ptr<Impl> impl = weak.lock()) impl->fire(identifier);
      });
  impl_->pending[request.identifier] = Impl::Pending{request, trigger};
}

void FreedesktopNotificationCenter::removePendingNotificationRequests(
    const std::vector<std::string>& identifiers) {
  for (const std::string& identifier : identifiers) {
    auto it = impl_->pending.find(identifier);
    if (it == impl_->pending.end()) continue;
    it->second.trigger.Cancel();
    impl_->pending.erase(it);
  }
}

void FreedesktopNotificationCenter::removeDeliveredNotifications(
    const std::vector<std::string>& identifiers) {
  for (const std::string& identifier : identifiers) {
    auto it = impl_->delivered.find(identifier);
    if (it == impl_->delivered.end()) continue;
    QDBusMessage message = impl_->call("CloseNotification");
    message << it->second.id;
    // The reply is not awaited: the entry goes at once, even if the server fails to close the
    // notification.
    impl_->bus.asyncCall(message);
    impl_->delivered.erase(it);
  }
}

std::vector<std::string> FreedesktopNotificationCenter::pendingIdentifiers() const {
  std::vector<std::string> ids;
  for (const auto& [identifier, entry] : impl_->pending) ids.push_back(identifier);
  return ids;
}

std::vector<std::string> FreedesktopNotificationCenter::deliveredIdentifiers() const {
  std::vector<std::string> ids;
  for (const auto& [identifier, entry] : impl_->delivered) ids.push_back(identifier);
  return ids;
}

}  // namespace platform::notifications
