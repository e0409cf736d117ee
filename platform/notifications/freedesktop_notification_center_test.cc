/*
 * Exercises the center over a real D-Bus daemon, with a fake notification service registered in
 * the same process. Two kinds of time meet here: request intervals run on a virtual clock that
 * tests move by hand, while bus traffic needs real time in Qt's event loop. A fixture test
 * therefore adds a request, advances the clock, then calls until(), which pumps Qt and the main
 * queue in turn until the server or the delegate has recorded what is expected. The last test
 * leaves the service out and expects a denied status.
 */
#include "platform/notifications/freedesktop_notification_center.h"

#include <signal.h>
#include <stdio.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"

namespace {

using namespace platform::notifications;

// The service's side of the bus, as a desktop's notification daemon
// answers it, with markup in bodies.
class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Shown {
    uint id;
    uint replaces;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
  };
  std::vector<Shown> shown;
  std::vector<uint> closed;

 public slots:
  QStringList GetCapabilities() { return {"body", "actions", "body-markup"}; }
  // Qt sends the return value first and then the reference parameters, so the reply reads fake,
  // test, 1, 1.2.
  QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion) {
    vendor = "test";
    version = "1";
    protocolVersion = "1.2";
    return "fake";
  }
  // The parameter types and their order form the D-Bus signature that callers must match, so the
  // unused ones stay in place, unnamed.
  uint Notify(const QString&, uint replaces, const QString&, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
    // A nonzero replaces keeps its id: Notify with 0 returns 1, then Notify with 1 returns 1 again
    // and next_ stays 2.
    const uint id = replaces != 0 ? replaces : next_++;
    shown.push_back({id, replaces, summary, body, actions, hints});
    return id;
  }
  void CloseNotification(uint id) { closed.push_back(id); }

 signals:
  void ActionInvoked(uint id, const QString& action);
  void NotificationClosed(uint id, uint reason);

 private:
  // Starts at 1 because 0 in replaces means that nothing is replaced.
  uint next_ = 1;
};

class RecordingDelegate : public UserNotificationCenterDelegate {
 public:
  void willPresentNotification(const UNNotification& n,
                               std::function<void(unsigned)> completion) override {
    asked.push_back(n.request.identifier);
    // Answers at once with the options set at that moment, so a test must set them before the
    // notification falls due.
    completion(options);
  }
  void didReceiveNotificationResponse(const NotificationResponse& response,
                                      std::function<void()> completion) override {
    chosen.push_back(response);
    completion();
  }
  unsigned options = kPresentationBanner | kPresentationSound;
  std::vector<std::string> asked;
  std::vector<NotificationResponse> chosen;
};

// A message bus of the test's own, gone with the fixture.
class PrivateBus {
 public:
  PrivateBus() {
    // The daemon writes its address on the first line and its pid on the second; --fork lets the
    // shell end, so pclose does not wait for the daemon's whole life.
    FILE* out =
        popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (out == nullptr) return;
    char line[512];
    if (fgets(line, sizeof(line), out) != nullptr) address = line;
    if (fgets(line, sizeof(line), out) != nullptr) pid = atoi(line);
    pclose(out);
    // fgets keeps the line ending, which would otherwise become part of the address. With no
    // daemon installed the address stays empty, and the tests skip.
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) {
      address.pop_back();
    }
  }
  ~PrivateBus() {
    // A pid of 0 means none was read; kill with 0 would signal the test's own process group.
    if (pid > 0) kill(pid, SIGTERM);
  }
  std::string address;
  int pid = 0;
};

// The bus delivers replies and signals through the toolkit's event loop.
void EnsureCoreApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  // QCoreApplication keeps references to argc and argv, so they must live as long as it does; the
  // object itself is not deleted.
  static int argc = 1;
  static char name[] = "platform_notifications_test";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

class FreedesktopNotificationCenterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  FreedesktopNotificationCenterTest() : loop_(clock_), scoped_(loop_), application_(center_) {}

  void SetUp() override {
    // A skip here still runs TearDown, which is why that checks server_connection_ for null.
    if (bus().address.empty()) GTEST_SKIP() << "no dbus-daemon here";
    server_connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
        QString::fromStdString(bus().address), "notification-server"));
    ASSERT_TRUE(server_connection_->isConnected());
    // The object goes up before the name, so whoever finds the service can already call it.
    ASSERT_TRUE(server_connection_->registerObject(
        FreedesktopNotificationCenter::kPath, &server_,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(server_connection_->registerService(FreedesktopNotificationCenter::kService));
    notifications_ =
        std::make_unique<FreedesktopNotificationCenter>(bus().address, loop_, application_);
    notifications_->setDelegate(&delegate_);
  }

  void TearDown() override {
    // The center goes first, while the service and its connection still exist. The connection name
    // is reused by the next fixture test, so it must be released here.
    notifications_.reset();
    if (server_connection_) {
      server_connection_->unregisterService(FreedesktopNotificationCenter::kService);
      QDBusConnection::disconnectFromBus("notification-server");
    }
  }

  // Runs the bus's and the main queue's work until |done| holds; the
  // deadline only ends a test that would otherwise hang.
  bool until(const std::function<bool()>& done) {
    // Measured in real time, since the virtual clock stands still here: until() runs due work but
    // does not advance clock_.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > 20000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      loop_.RunUntilIdle();
    }
    return true;
  }

  NotificationRequest request(const std::string& key, const std::string& body) {
    NotificationRequest r;
    r.identifier = "conversation." + key;
    r.content.title = "Alice";
    r.content.body = body;
    r.content.playsDefaultSound = true;
    r.content.threadIdentifier = key;
    r.content.userInfo = {{"conversationId", key}};
    r.timeInterval = 0.1;
    return r;
  }

  // Started when a test first needs it, not when the tests are listed.
  static PrivateBus& bus() {
    static PrivateBus bus;
    return bus;
  }

  // Declaration order matters: loop_ uses clock_, application_ uses center_, and notifications_,
  // declared last, is destroyed before the queue, application and delegate it refers to.
  platform::dispatch::VirtualClock clock_;
  platform::dispatch::RunLoop loop_;
  platform::dispatch::ScopedMainQueue scoped_;
  platform::foundation::NotificationCenter center_;
  platform::foundation::Application application_;
  FakeNotificationServer server_;
  std::unique_ptr<QDBusConnection> server_connection_;
  RecordingDelegate delegate_;
  std::unique_ptr<FreedesktopNotificationCenter> notifications_;
};

TEST_F(FreedesktopNotificationCenterTest, ShowsAfterTheIntervalReplacesAndReportsTheChoice) {
  std::optional<bool> granted;
  notifications_->requestAuthorization(kAuthorizationAlert,
                                       [&](bool g, std::optional<std::string>) { granted = g; });
  ASSERT_TRUE(until([&] { return granted.has_value(); }));
  EXPECT_TRUE(*granted);

  notifications_->add(request("0:alice", "first"));
  notifications_->add(request("0:alice", "<b>second</b> & more"));
  EXPECT_EQ(notifications_->pendingIdentifiers(), std::vector<std::string>{"conversation.0:alice"});
  loop_.RunUntilIdle();
  QCoreApplication::processEvents();
  EXPECT_TRUE(server_.shown.empty()) << "nothing before the interval has passed";

  clock_.Advance(platform::dispatch::Seconds(0.1));
  ASSERT_TRUE(until([&] { return !notifications_->deliveredIdentifiers().empty(); }));
  ASSERT_EQ(server_.shown.size(), 1u) << "the newer request replaced the pending one";
  EXPECT_EQ(server_.shown[0].summary, "Alice");
  // The server reads markup: a peer's text is shown as written.
  EXPECT_EQ(server_.shown[0].body, "&lt;b&gt;second&lt;/b&gt; &amp; more");
  EXPECT_EQ(server_.shown[0].hints.value("sound-name").toString(), "message-new-instant");
  EXPECT_TRUE(delegate_.asked.empty()) << "an inactive app is not asked";

  // A later one of the same conversation takes the shown one's place.
  notifications_->add(request("0:alice", "third"));
  clock_.Advance(platform::dispatch::Seconds(0.1));
  ASSERT_TRUE(until([&] { return server_.shown.size() == 2; }));
  // A fresh notification would carry 0 here; the center must remember the id the server returned,
  // which is 1.
  EXPECT_EQ(server_.shown[1].replaces, server_.shown[0].id);

  // The signal carries just the id and the action, so the userInfo checked below must come from
  // the request the center kept.
  emit server_.ActionInvoked(server_.shown[1].id, "default");
  ASSERT_TRUE(until([&] { return !delegate_.chosen.empty(); }));
  EXPECT_EQ(delegate_.chosen[0].notification.request.content.userInfo["conversationId"], "0:alice");

  notifications_->removeDeliveredNotifications({"conversation.0:alice"});
  ASSERT_TRUE(until([&] { return !server_.closed.empty(); }));
  EXPECT_EQ(server_.closed[0], server_.shown[1].id);
}

TEST_F(FreedesktopNotificationCenterTest, ActiveAppAsksTheDelegateAndCancelledRequestsStayUnshown) {
  application_.BecomeActive();
  delegate_.options = kPresentationNone;
  notifications_->add(request("1:g1", "hidden"));
  clock_.Advance(platform::dispatch::Seconds(0.1));
  ASSERT_TRUE(until([&] { return !delegate_.asked.empty(); }));
  EXPECT_EQ(delegate_.asked[0], "conversation.1:g1");

  notifications_->add(request("1:g2", "removed"));
  notifications_->removePendingNotificationRequests({"conversation.1:g2"});
  delegate_.options = kPresentationBanner;
  notifications_->add(request("1:g3", "shown"));
  clock_.Advance(platform::dispatch::Seconds(0.1));
  ASSERT_TRUE(until([&] { return !server_.shown.empty(); }));
  ASSERT_EQ(server_.shown.size(), 1u);
  EXPECT_EQ(server_.shown[0].body, "shown");
  // The request asks for the default sound, but the delegate's options lack the sound bit.
  EXPECT_TRUE(server_.shown[0].hints.value("suppress-sound").toBool());
}

// Uses its own bus instead of the fixture, whose SetUp registers the service.
TEST(FreedesktopNotificationCenterNoServiceTest, DeniedWhenNobodyAnswers) {
  PrivateBus bus;
  if (bus.address.empty()) GTEST_SKIP() << "no dbus-daemon here";
  EnsureCoreApplication();
  platform::dispatch::VirtualClock clock;
  platform::dispatch::RunLoop loop(clock);
  platform::dispatch::ScopedMainQueue scoped(loop);
  FreedesktopNotificationCenter notifications(bus.address, loop);
  std::optional<AuthorizationStatus> status;
  notifications.getNotificationSettings([&](AuthorizationStatus s) { status = s; });
  QElapsedTimer timer;
  timer.start();
  while (!status && timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // If time runs out, status is still empty and compares unequal to denied, so the test fails
  // instead of hanging.
  EXPECT_EQ(status, AuthorizationStatus::denied);
}

}  // namespace

#include "freedesktop_notification_center_test.moc"
