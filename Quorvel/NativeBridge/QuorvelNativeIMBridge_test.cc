/*
 * Drives a real bridge and network service over a fake core and checks what comes out: closure
 * calls, captured failures, log lines and calls to the core. Input enters through connect, the
 * service, the bridge's own callbacks or posted notifications, and the fixture's closures write
 * the results to events_, batches_, lines_ and capture_ for the tests to compare. Batching and
 * delayed data changes run on a virtual clock, so they show up only once a test moves time with
 * Advance. Process-wide state that a test replaces, such as the reachability source or the shared
 * IM service's content map, is put back at the end.
 */
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelNetworkStatus.h"
#include "Quorvel/Model/QuorvelAudioMessageContent.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelTypingMessageContent.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"
#include "platform/network/reachability_flags.h"
#include "tests/support/fake_core/fake_core.h"
#include "tests/support/fake_failure_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace dispatch = platform::dispatch;
namespace foundation = platform::foundation;
using Capture = FakeFailureCapture::Capture;
using Messages = std::vector<std::shared_ptr<QuorvelMessage>>;

// Null content and a missing target or sender are allowed on purpose: the routing test needs
// messages that are incomplete in exactly one place. The defaults give a complete message from bob
// in conversation 0:bob.
std::shared_ptr<QuorvelMessage> BridgeMessage(std::shared_ptr<QuorvelMessageContent> content,
                                              int64_t type = 0,
                                              std::optional<std::string> target = "bob",
                                              std::optional<std::string> from = "bob") {
  auto m = std::make_shared<QuorvelMessage>();
  m->conversation = QuorvelConversation::initWithConversationType(type, std::move(target), 0);
  m->fromUser = std::move(from);
  m->content = std::move(content);
  return m;
}

// The id is all that tells these messages apart, and it is all that batches_ keeps of them.
std::shared_ptr<QuorvelMessage> TextMessage(int64_t id) {
  auto m = BridgeMessage(std::make_shared<QuorvelTextMessageContent>());
  m->messageId = id;
  return m;
}

// Stands for content that no registered class decoded, so that only its original type number is
// left to route by.
std::shared_ptr<QuorvelUnknownMessageContent> NativeIMBridgeUnknown(int64_t originalType) {
  auto c = std::make_shared<QuorvelUnknownMessageContent>();
  c->originalType = originalType;
  return c;
}

// Order and duplicates are kept, so a batch that sorted or merged its messages would fail the
// comparison.
std::vector<int64_t> BatchIds(const Messages& messages) {
  std::vector<int64_t> ids;
  for (const auto& m : messages) ids.push_back(m->messageId);
  return ids;
}

// The size check must come first: with text "ab" and tail "abc" the unsigned subtraction would
// wrap around, and compare would throw for a start past the end.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Host and port go in unchecked and untrimmed, because refusing or trimming them is the bridge's
// work and under test.
QuorvelLoginSession Session(std::string host, int64_t port, std::string user = "alice") {
  QuorvelLoginSession s;
  s.userId = std::move(user);
  s.imToken = "token";
  s.imRouteHost = std::move(host);
  s.imRoutePort = port;
  return s;
}

// A bridge on a network service of its own over the fake core, with the main
// queue on a virtual clock, a center of the test's own, a recording failure
// capture and the log lines kept.
class NativeIMBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each address is reported as reachable, so the outcome does not hang on the network of the
    // machine that runs the tests. The source is set before the service exists, and the earlier
    // one is kept for TearDown.
    previous_flags_ =
        platform::network::SetReachabilityFlagsSource([](const sockaddr_storage&, uint32_t* flags) {
          *flags = platform::network::kReachabilityFlagReachable;
          return true;
        });
    service_ = QuorvelNetworkService::create(app_, center_);
    app_.BecomeActive();
    bridge_ = MakeBridge(service_, nullptr);
  }
  void TearDown() override {
    // The bridge goes first, so that the work drained from the main queue below finds it already
    // released. The drain happens here, while the fixture's members that the closures write to
    // still exist.
    bridge_.reset();
    QuorvelNetworkService::releaseEventAdapters();
    QuorvelNetworkStatus::sharedInstance().stopMonitoring();
    service_->endBgTask();
    main_.RunUntilIdle();
    // The flags source is shared by the whole process, so leaving this one in place would leak
    // into later tests.
    platform::network::SetReachabilityFlagsSource(previous_flags_);
  }

  // Either service may be null, which some tests use to see the bridge without it. All bridges
  // made here write to the same fixture logs and the same capture_, so a test with a second bridge
  // sees the results of both together.
  std::shared_ptr<QuorvelNativeIMBridge> MakeBridge(std::shared_ptr<QuorvelNetworkService> service,
                                                    QuorvelIMService* im) {
    QuorvelNativeIMBridge::Services s;
    s.networkService = std::move(service);
    s.imService = im;
    s.diagnostics = capture_;
    s.notificationCenter = &center_;
    s.startLog = [this] { ++logStarts_; };
    s.writeLog = [this](const std::string& line) { lines_.push_back(line); };
    auto bridge = QuorvelNativeIMBridge::create(std::move(s));
    // The closures hold a bare pointer to the fixture, so a bridge must not call them after the
    // fixture is gone. Most of them append to the one list events_, which lets a test check the
    // order between different kinds of event, such as "status 1" before "data".
    bridge->onStatusChange = [this](int64_t status) {
      events_.push_back("status " + std::to_string(status));
    };
    bridge->onDataChanged = [this] { events_.push_back("data"); };
    // Each call adds one inner list, so the outer size counts batches and the inner lists show how
    // deliveries were grouped.
    bridge->onMessagesReceived = [this](Messages batch) { batches_.push_back(BatchIds(batch)); };
    bridge->onMessageRecalled = [this](int64_t uid) {
      events_.push_back("recalled " + std::to_string(uid));
    };
    bridge->onMessageDeleted = [this](int64_t uid) {
      events_.push_back("deleted " + std::to_string(uid));
    };
    bridge->onBusinessNotification =
        [this](std::shared_ptr<QuorvelBusinessNotificationMessageContent> c) {
          events_.push_back("business " + c->eventKey);
        };
    bridge->onTypingChanged = [this](std::string key) { events_.push_back("typing " + key); };
    return bridge;
  }

  // Moves the virtual clock by |ms| milliseconds and runs what is then due.
  void Advance(int ms) {
    clock_.Advance(std::chrono::milliseconds(ms));
    main_.RunUntilIdle();
  }
  int Count(const std::string& event) const {
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
  }
  // Only the tail is matched because a line starts with a source position, which changes whenever
  // the bridge's code moves.
  int LinesEndingWith(const std::string& tail) const {
    int n = 0;
    for (const auto& l : lines_) n += EndsWith(l, tail) ? 1 : 0;
    return n;
  }

  // The order of these members matters: home_env_ needs the path of home_, main_ needs clock_,
  // main_scope_ needs main_, and app_ needs center_. They are destroyed in reverse, so each one
  // outlives what was built on it.
  qtest::TempDir home_{"native_im_bridge"};
  qtest::ScopedEnv home_env_{"QUORVEL_HOME", home_.path()};
  dispatch::VirtualClock clock_;
  dispatch::RunLoop main_{clock_};
  dispatch::ScopedMainQueue main_scope_{main_};
  foundation::NotificationCenter center_;
  foundation::Application app_{center_};
  qtest::FakeCore core_;
  platform::network::ReachabilityFlagsSource previous_flags_;
  std::shared_ptr<QuorvelNetworkService> service_;
  // The fixture keeps its own share, so what was captured can still be read after a bridge is
  // released.
  std::shared_ptr<FakeFailureCapture> capture_ = std::make_shared<FakeFailureCapture>();
  int logStarts_ = 0;
  std::vector<std::string> lines_;
  std::vector<std::string> events_;
  std::vector<std::vector<int64_t>> batches_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
};

TEST_F(NativeIMBridgeTest, CreationStartsTheLogAndTakesBothDelegateRoles) {
  EXPECT_EQ(logStarts_, 1);
  EXPECT_EQ(service_->receiveMessageDelegate(), bridge_);
  EXPECT_TRUE(bridge_->currentUserId().empty());
  EXPECT_FALSE(bridge_->diagnosticTargetURL().has_value());
  EXPECT_TRUE(core_.calls().empty());  // creation does not connect

  // Statuses and messages reach the bridge through the network service.
  ASSERT_TRUE(bridge_->connect(Session("im.example.test", 1883)));
  main_.RunUntilIdle();
  core_.fireConnectionStatus(1);
  main_.RunUntilIdle();
  // Status 0 comes from the connect itself and 1 from the fake core. Status 1 brings its data
  // change at once, without the delay that notifications have.
  EXPECT_EQ(events_, (std::vector<std::string>{"status 0", "status 1", "data"}));
  service_->onReceiveMessage({TextMessage(4)}, false);
  main_.RunUntilIdle();
  // Messages are held back for a batch window of 50 ms, so the clock must move that far before the
  // batch appears.
  Advance(50);
  EXPECT_EQ(batches_, (std::vector<std::vector<int64_t>>{{4}}));
}

TEST_F(NativeIMBridgeTest, CreationRegistersEveryContentClassOfTheModel) {
  QuorvelIMService& im = QuorvelIMService::sharedQuorvelIMService();
  // The IM service is a singleton, so its map is saved here and restored at the end. Emptying it
  // in between proves that what is found later was put there by creating the bridge.
  const QuorvelIMService::ContentMap saved = im.MessageContentMaps();
  im.setMessageContentMaps({});
  std::vector<int32_t> flagged;
  im.setMessageFlagSink([&](int32_t type, int32_t) { flagged.push_back(type); });

  auto bridge = MakeBridge(nullptr, &im);
  const QuorvelIMService::ContentMap maps = im.MessageContentMaps();
  // One flag call per class: a class left out or flagged twice would change the count.
  EXPECT_EQ(flagged.size(), QuorvelRegisteredContentClasses().size());
  for (const auto& c : QuorvelRegisteredContentClasses()) {
    auto it = maps.find(static_cast<int32_t>(c.getContentType()));
    ASSERT_NE(it, maps.end()) << c.name;
  }
  ASSERT_TRUE(maps.count(91));
  EXPECT_EQ(maps.at(91).name, "QuorvelTypingMessageContent");

  // The sink refers to the local vector flagged and must be removed before that goes out of scope.
  im.setMessageFlagSink(nullptr);
  im.setMessageContentMaps(saved);
}

TEST_F(NativeIMBridgeTest, RouteChecksRefuseBlankHostsAndPortsOutsideTheRange) {
  struct Case {
    std::string host;
    int64_t port;
    bool accepted;
  };
  // Both ends of the port range are accepted, 1 and 65535, and their neighbours 0 and 65536 are
  // refused. A host of nothing but whitespace counts as empty.
  const std::vector<Case> cases = {
      {" \t\n", 1883, false},           {"", 1883, false},
      {"im.example.test", 0, false},    {"im.example.test", 65536, false},
      {"im.example.test", -1, false},   {"im.example.test", 1, true},
      {"im.example.test", 65535, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
    lines_.clear();
    core_.clearCalls();
    bridge_->disconnect(false);
    // Cleared again after the disconnect, so that the counts below hold only what this connect
    // did.
    core_.clearCalls();
    EXPECT_EQ(bridge_->connect(Session(c.host, c.port)), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(core_.count("Connect im.example.test:" + std::to_string(c.port)), 1);
      EXPECT_EQ(LinesEndingWith(" Core connect started"), 1);
      EXPECT_EQ(bridge_->diagnosticTargetURL(), "tcp://im.example.test:" + std::to_string(c.port));
      EXPECT_TRUE(bridge_->shouldDiagnoseConnectivity());
    } else {
      // The route is checked before anything is handed to the core, so a refused session leaves
      // not even its login data there.
      EXPECT_EQ(core_.count("setAuthInfo"), 0);
      EXPECT_EQ(core_.count("Connect "), 0);
      ASSERT_EQ(lines_.size(), 1u);
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The source line number after the colon is left open.
      EXPECT_EQ(lines_[0].rfind("[Quorvel] QuorvelNativeIMBridge.cc:", 0), 0u) << lines_[0];
      EXPECT_TRUE(EndsWith(lines_[0], " Core connect rejected: invalid route configuration"))
          << lines_[0];
      EXPECT_FALSE(bridge_->shouldDiagnoseConnectivity());
    }
  }
  // A refused route is a configuration error and not a network failure, so it is logged but not
  // captured.
  EXPECT_TRUE(capture_->captures.empty());
}

TEST_F(NativeIMBridgeTest, ARefusedRouteKeepsTheEarlierSessionsTarget) {
  ASSERT_TRUE(bridge_->connect(Session("  im.example.test \n", 1883)));
  // The host is trimmed before it reaches the core and the URL.
  EXPECT_EQ(core_.count("Connect im.example.test:1883"), 1);
  EXPECT_EQ(bridge_->diagnosticTargetURL(), "tcp://im.example.test:1883");
  EXPECT_EQ(bridge_->currentUserId(), "alice");

  // Port 0 is refused before the session is taken over, so neither carol nor other.test replaces
  // the earlier values. Only the diagnosing of connectivity is switched off.
  EXPECT_FALSE(bridge_->connect(Session("other.test", 0, "carol")));
  EXPECT_EQ(bridge_->diagnosticTargetURL(), "tcp://im.example.test:1883");
  EXPECT_EQ(bridge_->currentUserId(), "alice");
  EXPECT_FALSE(bridge_->shouldDiagnoseConnectivity());
}

TEST_F(NativeIMBridgeTest, AStartTheServiceRefusesIsReportedOnce) {
  // The route itself is valid here; the start fails one step later, when the core refuses the
  // login data. That is captured as a failure, with the URL of the attempt.
  core_.authResult = false;
  EXPECT_FALSE(bridge_->connect(Session("im.example.test", 1883)));
  EXPECT_EQ(LinesEndingWith(" Core connect did not start"), 1);
  EXPECT_EQ(capture_->captures, (std::vector<Capture>{{"core_connect", "tcp://im.example.test:1883",
                                                       "Core failed to start the long-link"}}));
  EXPECT_FALSE(bridge_->shouldDiagnoseConnectivity());

  // Without a network service nothing can start, and the same is reported.
  capture_->captures.clear();
  auto lonely = MakeBridge(nullptr, nullptr);
  EXPECT_FALSE(lonely->connect(Session("::1", 1883)));
  EXPECT_EQ(capture_->captures, (std::vector<Capture>{{"core_connect", "tcp://[::1]:1883",
                                                       "Core failed to start the long-link"}}));
  lonely->disconnect(true);  // calls nothing
}

TEST_F(NativeIMBridgeTest, DropsAreReportedUntilATerminalStatus) {
  ASSERT_TRUE(bridge_->connect(Session("im.example.test", 1883)));
  const std::string url = "tcp://im.example.test:1883";
  events_.clear();  // the service's own "connecting"
  // Traced: -1 is captured as core_connect, -4 as core_reconnect although 1 has not come yet, and
  // the -1 after 1 as core_reconnect. Then -5 is terminal: it is not captured itself, and it
  // silences the -1 and -4 that follow. 0, 1 and 2 are not drops.
  for (int64_t status : {0, -1, 2, -4, 1, -1, -5, -1, -4}) {
    bridge_->onConnectionStatusChanged(status);
  }
  EXPECT_EQ(capture_->captures, (std::vector<Capture>{
                                    {"core_connect", url, "Core long-link status=-1"},
                                    {"core_reconnect", url, "Core long-link status=-4"},
                                    {"core_reconnect", url, "Core long-link status=-1"},
                                }));
  // Every status reaches the closure; only 1 adds an immediate data change.
  EXPECT_EQ(events_,
            (std::vector<std::string>{"status 0", "status -1", "status 2", "status -4", "status 1",
                                      "data", "status -1", "status -5", "status -1", "status -4"}));
  EXPECT_EQ(LinesEndingWith(" Core connection status changed: -5"), 1);

  // The next connect switches reporting on again, as not yet connected.
  ASSERT_TRUE(bridge_->connect(Session("im.example.test", 1883)));
  bridge_->onConnectionStatusChanged(-1);
  EXPECT_EQ(capture_->captures.back(), (Capture{"core_connect", url, "Core long-link status=-1"}));
  // A status without a case of its own is still passed on to the closure.
  bridge_->onConnectionStatusChanged(7);
  EXPECT_EQ(events_.back(), "status 7");
}

TEST_F(NativeIMBridgeTest, ASendFailureCapturesOnlyWhileConnected) {
  std::vector<QuorvelNativeIMError> completions;
  // The handler is made once, before any session, and called in three states. It must therefore
  // look at the session when a failure arrives and not when it is created.
  auto handler = QuorvelNetworkFailureReporter::failureHandler(
      bridge_->failureReporter(), quorvel_failure::kMessageSend,
      [&](const QuorvelNativeIMError& e) { completions.push_back(e); });
  const std::string line = " Network failure [message_send]: Core send error=-100001";

  handler(-100001);  // no session yet
  ASSERT_TRUE(bridge_->connect(Session("im.example.test", 1883)));
  handler(-100001);
  bridge_->disconnect(true);
  handler(-100001);

  // Logging and completing happen for each of the three failures; the capture alone depends on the
  // session. A caller waiting for its completion thus gets it even while signed out.
  EXPECT_EQ(LinesEndingWith(line), 3);
  EXPECT_EQ(capture_->captures, (std::vector<Capture>{{"message_send", "tcp://im.example.test:1883",
                                                       "Core send error=-100001"}}));
  EXPECT_EQ(completions.size(), 3u);
  EXPECT_EQ(core_.count("Disconnect"), 1);
}

TEST_F(NativeIMBridgeTest, DisconnectForgetsTheSession) {
  ASSERT_TRUE(bridge_->connect(Session("im.example.test", 1883)));
  // Names, avatars and the connected mark are filled first, since emptying them could not be seen
  // otherwise. They belong to one user and must not show up for the next.
  bridge_->setGroupNamesById({{"g1", "Team"}});
  bridge_->userAvatarsById()["bob"] = "https://a.example.test/bob.png";
  bridge_->onConnectionStatusChanged(1);
  bridge_->disconnect(true);
  EXPECT_FALSE(bridge_->diagnosticTargetURL().has_value());
  EXPECT_FALSE(bridge_->shouldDiagnoseConnectivity());
  EXPECT_FALSE(bridge_->hasConnected());
  EXPECT_TRUE(bridge_->currentUserId().empty());
  EXPECT_TRUE(bridge_->groupNamesById().empty());
  EXPECT_TRUE(bridge_->userAvatarsById().empty());
  bridge_->onConnectionStatusChanged(-1);
  EXPECT_TRUE(capture_->captures.empty());
}

TEST_F(NativeIMBridgeTest, DeliveriesWithinTheWindowFormOneBatch) {
  // The window opens with the first delivery and is not extended by later ones: message 1 comes at
  // 0 ms, the two with id 2 at 30 ms, nothing is out at 49 ms, and all three leave at 50 ms.
  // Duplicates are passed on as they came.
  bridge_->onReceiveMessage({TextMessage(1)}, false);
  Advance(30);
  bridge_->onReceiveMessage({TextMessage(2), TextMessage(2)}, true);
  Advance(19);
  EXPECT_TRUE(batches_.empty());
  Advance(1);  // 0.05 s after the first
  EXPECT_EQ(batches_, (std::vector<std::vector<int64_t>>{{1, 2, 2}}));

  // 0.06 s after the first delivery: a new window.
  Advance(10);
  bridge_->onReceiveMessage({TextMessage(3)}, false);
  Advance(50);
  EXPECT_EQ(batches_, (std::vector<std::vector<int64_t>>{{1, 2, 2}, {3}}));
}

TEST_F(NativeIMBridgeTest, TypingAndBusinessEventsAreRoutedNotBatched) {
  // The session of alice is needed for the last case, where typing by the signed-in user is
  // dropped.
  ASSERT_TRUE(bridge_->connect(Session("im.example.test", 1883)));
  auto business = std::make_shared<QuorvelBusinessNotificationMessageContent>();
  business->eventKey = "order.paid";
  auto typing = QuorvelTypingMessageContent::init(QuorvelTypingType::text);
  struct Case {
    std::shared_ptr<QuorvelMessage> message;
    std::vector<std::string> events;
    bool batched;
  };
  const std::vector<Case> cases = {
      {BridgeMessage(business, 0, "system", "system"), {"business order.paid"}, false},
      // A business event comes from the server's own account only: one that
      // a person sent, or one without a sender, is dropped unheard.
      {BridgeMessage(business), {}, false},
      {BridgeMessage(business, 0, "system", "bob"), {}, false},
      {BridgeMessage(business, 0, "system", "System"), {}, false},
      {BridgeMessage(business, 0, "system", std::nullopt), {}, false},
      {BridgeMessage(business, 0, "system", ""), {}, false},
      {BridgeMessage(typing, 1, "g1"), {"typing 1:g1"}, false},
      {BridgeMessage(NativeIMBridgeUnknown(91), 0, "bob"), {"typing 0:bob"}, false},
      {BridgeMessage(NativeIMBridgeUnknown(92)), {}, true},
      {BridgeMessage(nullptr), {}, true},
      {BridgeMessage(typing, 0, ""), {}, false},
      {BridgeMessage(typing, 0, std::nullopt), {}, false},
      {BridgeMessage(typing, 0, "bob", "alice"), {}, false},  // own typing elsewhere
  };
  for (const Case& c : cases) {
    // The cases have no names, so a failure is traced by its index, taken as the distance from the
    // first element.
    SCOPED_TRACE(&c - cases.data());
    events_.clear();
    batches_.clear();
    bridge_->onReceiveMessage({c.message}, false);
    // The full batch window passes, so an empty batches_ means the message was never queued and
    // not merely that it is still waiting.
    Advance(50);
    EXPECT_EQ(events_, c.events);
    EXPECT_EQ(batches_.size(), c.batched ? 1u : 0u);
  }

  // Before any session, nobody's typing is taken for our own.
  bridge_->disconnect(false);
  events_.clear();
  bridge_->onReceiveMessage({BridgeMessage(typing, 0, "bob", "alice")}, false);
  // Not even a sender as empty as the missing user.
  bridge_->onReceiveMessage({BridgeMessage(typing, 0, "bob", "")}, false);
  EXPECT_EQ(events_, (std::vector<std::string>{"typing 0:bob", "typing 0:bob"}));
}

TEST_F(NativeIMBridgeTest, ABurstOfChangesGivesOneDataChangeAfterTheLast) {
  const char* names[] = {kSettingUpdated, kUserInfoUpdated, kGroupMemberUpdated,
                         kChannelInfoUpdated, kGroupInfoUpdated};
  for (const char* name : names) {
    center_.Post(name);
    // Draining before the clock moves lets the wait count from the moment of the post.
    main_.RunUntilIdle();
    // Each notice starts the 100 ms wait anew. Posts at 0, 90, 180, 270 and 360 ms give nothing by
    // 450 ms and one data change at 460 ms; a wait counted from the first post would have ended at
    // 100 ms.
    Advance(90);
  }
  // 0.09 s after the last: still quiet.
  EXPECT_EQ(Count("data"), 0);
  Advance(10);
  EXPECT_EQ(Count("data"), 1);
  Advance(1000);
  EXPECT_EQ(Count("data"), 1);

  // Recall and delete schedule one too, after their own calls.
  bridge_->onRecallMessage(11);
  bridge_->onDeleteMessage(12);
  Advance(100);
  EXPECT_EQ(events_, (std::vector<std::string>{"data", "recalled 11", "deleted 12", "data"}));
}

TEST_F(NativeIMBridgeTest, FriendPullsThatMovedTheListAndNewRequestsGiveADataChange) {
  // A user without friends: every read of the empty list pulls again, and
  // every pull is announced.
  int64_t head = 0;
  std::vector<std::string> stored;
  int pulls = 0;
  QuorvelNativeIMBridge::Catalog catalog;
  // The catalog reads these locals by reference, so the test can change the stored list and its
  // head under the bridge.
  catalog.getMyFriendList = [&](bool) {
    if (stored.empty()) ++pulls;
    return stored;
  };
  catalog.getFriendListHead = [&] { return head; };
  bridge_->setCatalog(catalog);
  auto announce = [&](const char* name) {
    center_.Post(name);
    main_.RunUntilIdle();
    Advance(100);
  };

  // Loading notes the head, 0 here, and the notice is compared with it. Without that check an
  // empty list would go round without end: the pull is announced, the reload reads the empty list,
  // and that read pulls again.
  EXPECT_TRUE(bridge_->loadContacts(true).empty());
  announce(kFriendListUpdated);
  EXPECT_EQ(Count("data"), 0) << "a pull that stored nothing reloads nothing";
  EXPECT_EQ(pulls, 1);

  // The answer stored a friend after the list was read.
  stored = {"bob"};
  // The head moves from the noted 0 to 20, which is what lets this notice through.
  head = 20;
  announce(kFriendListUpdated);
  EXPECT_EQ(Count("data"), 1);
  // The reload it caused reads the new head: the next notice of the same
  // list is quiet.
  EXPECT_EQ(bridge_->loadContacts(false).size(), 1u);
  announce(kFriendListUpdated);
  EXPECT_EQ(Count("data"), 1);

  // New requests do not move the friend list's head, still 20, so they must give a data change
  // without that comparison.
  announce(kFriendRequestUpdated);
  EXPECT_EQ(Count("data"), 2);
}

TEST_F(NativeIMBridgeTest, GroupInfoNotificationsTeachGroupNames) {
  auto group = [](std::optional<std::string> id, std::optional<std::string> name) {
    auto g = std::make_shared<QuorvelGroupInfo>();
    g->groupId = std::move(id);
    g->name = std::move(name);
    // The payload is a std::any holding exactly this shared pointer type. The string posted below
    // as "g3" therefore cannot be read as a group and must be ignored, not thrown on.
    return std::any(g);
  };
  // Only the first notice teaches a name, trimmed to "Team". A name equal to the id says nothing
  // new, a blank one must not wipe out "Team", and a group without an id has no key to be stored
  // under.
  center_.Post(kGroupInfoUpdated, {}, {{"groupInfo", group("g1", " Team \n")}});
  center_.Post(kGroupInfoUpdated, {}, {{"groupInfo", group("g2", "g2")}});
  center_.Post(kGroupInfoUpdated, {}, {{"groupInfo", group("g1", "  ")}});
  center_.Post(kGroupInfoUpdated, {}, {{"groupInfo", group(std::nullopt, "Nameless")}});
  center_.Post(kGroupInfoUpdated, {}, {{"groupInfo", std::any(std::string("g3"))}});
  center_.Post(kGroupInfoUpdated);
  main_.RunUntilIdle();
  EXPECT_EQ(bridge_->groupNamesById(), (std::map<std::string, std::string>{{"g1", "Team"}}));
  Advance(100);
  // Even the notices that taught no name count as changes, and all of them share one delayed data
  // change.
  EXPECT_EQ(Count("data"), 1);

  bridge_->userAvatarsById()["bob"] = "https://a.example.test/bob.png";
  center_.Post(kUserInfoUpdated);
  main_.RunUntilIdle();
  // Changed user info makes the kept avatars stale, so the whole map is dropped.
  EXPECT_TRUE(bridge_->userAvatarsById().empty());
}

TEST_F(NativeIMBridgeTest, AReleasedBridgeGetsNoLateCalls) {
  // A batch and a data change are both pending when the bridge is released, and a notification
  // comes after it. Moving 1000 ms passes both delays, so a timer or observer still acting for the
  // bridge would leave an entry in the logs.
  bridge_->onReceiveMessage({TextMessage(1)}, false);
  bridge_->scheduleDataChanged();
  bridge_.reset();
  center_.Post(kSettingUpdated);
  Advance(1000);
  EXPECT_TRUE(batches_.empty());
  EXPECT_TRUE(events_.empty());
}

TEST_F(NativeIMBridgeTest, QuotedSenderNames) {
  ASSERT_TRUE(bridge_->connect(Session("im.example.test", 1883, "me")));
  bridge_->setMemberNameLookup(
      [](const std::string& userId, const std::optional<std::string>& groupId) {
        // The lookup answers with the id itself when it knows no name, so a result equal to the id
        // must be read as not found and not as a name.
        return userId == "carol" && groupId == "g1" ? std::string("Carol") : userId;
      });
  struct Case {
    std::string user;
    std::optional<std::string> fallback;
    std::optional<std::string> group;
    std::string shown;
  };
  // A looked-up name wins over the fallback, then comes the trimmed fallback, then the id. The
  // fallback "你" means "you" and would be wrong for carol, so it is passed over; it is shown only
  // for the signed-in user "me". With no id and a blank fallback the general label for a quoted
  // message is left.
  const std::vector<Case> cases = {
      {"carol", "Caz", "g1", "Carol"},       {"carol", " Caz ", "g2", "Caz"},
      {"carol", "你", "g2", "carol"},        {"carol", "  ", std::nullopt, "carol"},
      {"me", "Someone", std::nullopt, "你"}, {"", std::nullopt, std::nullopt, "引用消息"},
      {"", " \n", "g1", "引用消息"},         {"", " Dan ", std::nullopt, "Dan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + "/" + c.fallback.value_or("(none)"));
    EXPECT_EQ(bridge_->quotedSenderName(c.user, c.fallback, c.group), c.shown);
  }
}

TEST_F(NativeIMBridgeTest, ContentKindIsTheContentsOwn) {
  const auto audio = BridgeMessage(std::make_shared<QuorvelAudioMessageContent>());
  EXPECT_EQ(QuorvelNativeIMBridge::contentKind(*audio),
            QuorvelMessageContentKind(QuorvelMessageContentKind::Case::audio));
  // Null content must be classified too and not dereferenced, and the answer must agree with the
  // kind's own classification.
  EXPECT_EQ(QuorvelNativeIMBridge::contentKind(*BridgeMessage(nullptr)),
            QuorvelMessageContentKind::of(*BridgeMessage(nullptr)));
}

}  // namespace
