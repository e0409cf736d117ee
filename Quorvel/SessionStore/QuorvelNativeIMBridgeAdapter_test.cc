/*
 * Runs the adapter on a real bridge and checks what comes back through it. The tests feed the
 * bridge from below, with fake services or a fake core, or call its event entry points directly,
 * and compare recorded entries with an exact list, so content and order both count. Time and
 * queues are under test control: posted work waits for a run loop to be drained, and timers wait
 * for the virtual clock. The last test puts a session store on top and follows a late profile to
 * the contact row.
 */
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/fake_core/fake_core.h"
#include "tests/support/fake_failure_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/temp_dir.h"

namespace {

namespace dispatch = platform::dispatch;
using Capture = FakeFailureCapture::Capture;

// Declaration order matters: main_ is built on clock_ and main_scope_ on main_. Members are
// destroyed in reverse, so the scope ends before the loop and the loop before the clock.
class NativeIMBridgeAdapterTest : public ::testing::Test {
 protected:
  // The bridge gets a raw pointer into the fixture and a closure over it, so it must not outlive
  // the test. No imService is set; the tests that need one fill their own Services.
  std::shared_ptr<QuorvelNativeIMBridge> MakeBridge() {
    QuorvelNativeIMBridge::Services s;
    s.diagnostics = capture_;
    s.notificationCenter = &center_;
    s.writeLog = [this](const std::string& line) { lines_.push_back(line); };
    return QuorvelNativeIMBridge::create(std::move(s));
  }

  dispatch::VirtualClock clock_;
  dispatch::RunLoop main_{clock_};
  dispatch::ScopedMainQueue main_scope_{main_};
  platform::foundation::NotificationCenter center_;
  std::shared_ptr<FakeFailureCapture> capture_ = std::make_shared<FakeFailureCapture>();
  std::vector<std::string> lines_;
};

TEST_F(NativeIMBridgeAdapterTest, TheStoresClosuresAreTheBridges) {
  QuorvelNativeIMBridgeAdapter adapter(MakeBridge());
  std::vector<std::string> events;
  adapter.setOnStatusChange([&](int64_t s) { events.push_back("status " + std::to_string(s)); });
  adapter.setOnDataChanged([&] { events.push_back("data"); });
  adapter.setOnMessagesReceived([&](std::vector<std::shared_ptr<QuorvelMessage>> batch) {
    events.push_back("batch " + std::to_string(batch.size()));
  });
  adapter.setOnMessageRecalled(
      [&](int64_t uid) { events.push_back("recalled " + std::to_string(uid)); });
  adapter.setOnMessageDeleted(
      [&](int64_t uid) { events.push_back("deleted " + std::to_string(uid)); });
  adapter.setOnBusinessNotification(
      [&](std::shared_ptr<QuorvelBusinessNotificationMessageContent>) {
        events.push_back("business");
      });
  adapter.setOnTypingChanged([&](std::string key) { events.push_back("typing " + key); });

  auto& bridge = *adapter.bridge();
  bridge.onConnectionStatusChanged(2);
  bridge.onRecallMessage(5);
  bridge.onDeleteMessage(6);
  auto message = std::make_shared<QuorvelMessage>();
  bridge.onReceiveMessage({message}, false);
  // These two are only checked to be installed and are not fired, so neither adds an entry to
  // events.
  EXPECT_TRUE(bridge.onBusinessNotification && bridge.onTypingChanged);
  // Each round moves the clock 50 ms and drains the main queue, 100 ms in all. The second round
  // gives a timer that was set while the first was draining the chance to run.
  for (int i = 0; i < 2; ++i) {
    clock_.Advance(std::chrono::milliseconds(50));
    main_.RunUntilIdle();
  }
  // The batch is recorded after the recall and the deletion, which were fired before it, and the
  // whole run ends in a single "data".
  EXPECT_EQ(events,
            (std::vector<std::string>{"status 2", "recalled 5", "deleted 6", "batch 1", "data"}));
}

TEST_F(NativeIMBridgeAdapterTest, SessionCallsReachTheBridge) {
  QuorvelNativeIMBridgeAdapter adapter(MakeBridge());
  QuorvelLoginSession session;
  session.userId = "alice";
  session.imToken = "token";
  session.imRouteHost = "im.example.test";
  session.imRoutePort = 1883;
  // No network service under this bridge: the start fails and is reported.
  EXPECT_FALSE(adapter.connect(session));
  // The failed start does not undo the sign-in: the user id is already known.
  EXPECT_EQ(adapter.currentUserId(), "alice");
  // Only the stage and the message are passed in. The address in the second capture comes from the
  // session above, host im.example.test and port 1883.
  adapter.reportNetworkFailure("message_send", "Core send error=-100001");
  EXPECT_EQ(
      capture_->captures,
      (std::vector<Capture>{
          {"core_connect", "tcp://im.example.test:1883", "Core failed to start the long-link"},
          {"message_send", "tcp://im.example.test:1883", "Core send error=-100001"}}));

  adapter.setGroupNamesById({{"g1", "Team"}});
  EXPECT_EQ(adapter.groupNamesById(), (std::map<std::string, std::string>{{"g1", "Team"}}));
  // Disconnecting drops the account's state: the user id and the group names set just above are
  // both empty afterwards.
  adapter.disconnect(true);
  EXPECT_TRUE(adapter.currentUserId().empty());
  EXPECT_TRUE(adapter.groupNamesById().empty());
}

TEST_F(NativeIMBridgeAdapterTest, ChatroomAndChannelAnswersBecomeTheStoresResults) {
  auto bridge = MakeBridge();
  std::vector<std::string> asked;
  QuorvelNativeIMBridge::Catalog c;
  c.getChatroomInfo = [&](const std::string& id, int64_t updatedAt,
                          QuorvelNativeIMBridge::Catalog::ChatroomSuccess success,
                          QuorvelNativeIMBridge::Catalog::ErrorBlock error) {
    asked.push_back(id + " " + std::to_string(updatedAt));
    if (id == "missing") return error(404);
    auto info = std::make_shared<QuorvelChatroomInfo>();
    info->chatroomId = id;
    success(info);
  };
  c.joinChatroom = [](const std::string&, std::function<void()> success,
                      QuorvelNativeIMBridge::Catalog::ErrorBlock) { success(); };
  c.getMyChannels = [] { return std::vector<std::string>{"ch"}; };
  c.getChannelInfo = [](const std::string& id, bool) {
    auto info = std::make_shared<QuorvelChannelInfo>();
    info->channelId = id;
    return info;
  };
  bridge->setCatalog(c);
  QuorvelNativeIMBridgeAdapter adapter(bridge);

  std::vector<std::string> results;
  auto record = [&results](QuorvelIMResult<QuorvelChatroomItem> r) {
    results.push_back(r.ok() ? "success " + r.value->chatroomId
                             : "failure " + std::to_string(r.error->code));
  };
  adapter.loadChatroom("room", std::nullopt, record);
  adapter.loadChatroom("room", 77, record);
  adapter.loadChatroom("missing", std::nullopt, record);
  adapter.joinChatroom(" hall ", record);
  EXPECT_EQ(asked, (std::vector<std::string>{"room 0", "room 77", "missing 0", "hall 0"}));
  EXPECT_EQ(results, (std::vector<std::string>{"success room", "success room", "failure 404",
                                               "success hall"}));

  EXPECT_EQ(adapter.deliverChannelItem(nullptr).error, QuorvelNativeIMError::operationFailed(-1));
  auto created = std::make_shared<QuorvelChannelInfo>();
  created->channelId = " new ";
  EXPECT_EQ(adapter.deliverChannelItem(created).value->channelId, "new");
  EXPECT_EQ(adapter.deliverChannelSearchResults({created, nullptr}).size(), 1u);
  ASSERT_EQ(adapter.loadChannels(false).size(), 1u);
  EXPECT_EQ(adapter.loadChannels(false)[0].channelId, "ch");
}

// The sends reach the bridge, and its completion comes back flat.
TEST_F(NativeIMBridgeAdapterTest, SendsAnswerWithTheBridgesOutcome) {
  qtest::TempDir home("adapter_sends");
  qtest::ScopedEnv home_env("QUORVEL_HOME", home.path());
  dispatch::RunLoop global(clock_);
  dispatch::ScopedGlobalQueue global_scope(global);
  qtest::FakeCore core;
  QuorvelNativeIMBridge::Services s;
  s.imService = &QuorvelIMService::sharedQuorvelIMService();
  s.diagnostics = capture_;
  s.notificationCenter = &center_;
  s.writeLog = [this](const std::string& line) { lines_.push_back(line); };
  QuorvelNativeIMBridgeAdapter adapter(QuorvelNativeIMBridge::create(std::move(s)));
  auto run = [&] {
    // Work on one queue can post to the other, so both are drained until a full pass runs nothing.
    // The + evaluates both sides each time; an || would skip the second loop whenever the first
    // had run something.
    while (global.RunUntilIdle() + main_.RunUntilIdle() > 0) {
    }
  };

  std::vector<std::string> results;
  auto record = [&](int64_t code, bool failed) {
    results.push_back(std::to_string(code) + (failed ? " failed" : " ok"));
  };
  QuorvelConversationItem item;
  item.conversationType = 9;  // out of range: a private conversation
  item.targetId = "bob";
  adapter.sendLink({"t", "s", "https://example.test", std::nullopt}, item, record);
  adapter.sendFile("a.pdf", "%PDF", 1, "g1", record, nullptr);
  // The name ".." is refused before the core sees it, so only two of the three sends are recorded
  // there.
  adapter.sendFile("..", "%PDF", 1, "g1", record, nullptr);
  run();
  const std::vector<qtest::FakeCore::Send> sends = core.sends();
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].record.conversationType, 0);
  EXPECT_EQ(sends[1].record.target, "g1");
  // The core answers only now, so the refused send comes first in results although it was made
  // last. The others follow in callback order: the success gives "0 ok", and the core's code
  // -100001 comes through unchanged.
  sends[0].callback->onSuccess(1, 2);
  sends[1].callback->onFailure(-100001);
  run();
  EXPECT_EQ(results, (std::vector<std::string>{"-1 failed", "0 ok", "-100001 failed"}));
  EXPECT_EQ(adapter.makeConversation(item)->conversationType, 0);
}

TEST_F(NativeIMBridgeAdapterTest, GroupAndProfileCallsAnswerWithTheBridgesOutcome) {
  qtest::FakeCore core;
  QuorvelNativeIMBridge::Services s;
  s.imService = &QuorvelIMService::sharedQuorvelIMService();
  s.diagnostics = capture_;
  s.notificationCenter = &center_;
  QuorvelNativeIMBridgeAdapter adapter(QuorvelNativeIMBridge::create(std::move(s)));

  std::vector<std::string> results;
  auto record = [&](int64_t code, bool failed) {
    results.push_back(std::to_string(code) + (failed ? " failed" : " ok"));
  };
  // The padded name is trimmed on the way: the group is later listed as "Team".
  adapter.createGroup("  Team ", {"u1"}, [&](QuorvelIMResult<std::string> r) {
    results.push_back(r.ok() ? "group " + *r.value : "group error");
  });
  adapter.createGroup("Other", {"u1"}, [&](QuorvelIMResult<std::string> r) {
    results.push_back(r.ok() ? "group " + *r.value
                             : "group error " + std::to_string(r.error->code));
  });
  adapter.setGroupMembersMuted("g9", {"u1"}, true, record);
  // This call and the next two end in -1 without an answer from the core: a blank member id, a
  // name change with nobody signed in, and an empty avatar address.
  adapter.setGroupMembersMuted("g9", {" "}, true, record);
  adapter.updateMyDisplayName("Neo", record);  // nobody signed in
  adapter.updateMyAvatar("", record);
  // The two creations are answered in the order they were made: g9 goes to the padded "Team", the
  // failure 7 to "Other". The general answer 0 then settles the one mute call that reached the
  // core.
  ASSERT_TRUE(core.finishCreateGroup("g9"));
  ASSERT_TRUE(core.finishCreateGroup("", 7));
  ASSERT_TRUE(core.finishGeneral(0));
  main_.RunUntilIdle();
  EXPECT_EQ(results, (std::vector<std::string>{"-1 failed", "-1 failed", "-1 failed", "group g9",
                                               "group error 7", "0 ok"}));
  EXPECT_EQ(adapter.groupNamesById(), (std::map<std::string, std::string>{{"g9", "Team"}}));
}

// The store on the real bridge: a friend's profile that the server sends
// after the reload has read the contact list (the read is what asked for
// it) must bring the friend's name to the list, not leave the row on the id
// until some other change happens to reload it.
TEST_F(NativeIMBridgeAdapterTest, AProfileThatLandsAfterTheListWasReadReloadsTheContacts) {
  auto bridge = MakeBridge();
  std::map<std::string, std::shared_ptr<QuorvelUserInfo>> stored;
  std::vector<std::string> pulls;
  QuorvelNativeIMBridge::Catalog catalog;
  catalog.getMyFriendList = [](bool) { return std::vector<std::string>{"u10002"}; };
  catalog.getFriendListHead = [] { return int64_t{40}; };
  bridge->setCatalog(catalog);
  QuorvelNativeIMBridge::Directory directory;
  // Plays a server that has not answered yet: an id that is not stored gives null and is noted in
  // pulls, which stands for the request to fetch it.
  directory.getUserInfo = [&](const std::string& id, bool) -> std::shared_ptr<QuorvelUserInfo> {
    auto it = stored.find(id);
    if (it != stored.end()) return it->second;
    pulls.push_back(id);
    return nullptr;
  };
  bridge->setDirectory(directory);
  SessionStoreTestDependencies deps;
  QuorvelSessionStoreDependencies d = deps.dependencies();
  d.nativeIM = std::make_shared<QuorvelNativeIMBridgeAdapter>(bridge);
  std::shared_ptr<QuorvelSessionStore> store = QuorvelSessionStore::create(std::move(d));
  // Gives the name shown for the single contact, or the row count when there is not exactly one,
  // so a failed expectation tells what the list held.
  auto name = [&] {
    const std::vector<QuorvelContactItem>& contacts = store->contacts.get();
    return contacts.size() == 1 ? contacts[0].displayName
                                : "rows: " + std::to_string(contacts.size());
  };

  store->reloadSocialState(false, false);
  EXPECT_EQ(name(), "u10002") << "no profile stored yet";
  const size_t asked = pulls.size();
  EXPECT_GE(asked, 1u) << "the read asked the server for the profile";

  // The answer: stored first, then announced.
  auto profile = std::make_shared<QuorvelUserInfo>();
  profile->userId = "u10002";
  profile->nickname = "周航";
  // This must come before the post: the reload looks the profile up through getUserInfo again, and
  // if it were not stored yet the row would stay on the id and another pull would be noted.
  stored["u10002"] = profile;
  center_.Post(kUserInfoUpdated, std::any(std::string("u10002")),
               {{"userInfo", std::any(profile)}});
  // The first drain lets the notification be handled, the 100 ms cover a delay before the reload,
  // and the second drain runs what has come due.
  main_.RunUntilIdle();
  clock_.Advance(std::chrono::milliseconds(100));
  main_.RunUntilIdle();
  EXPECT_EQ(name(), "周航");
  EXPECT_EQ(pulls.size(), asked) << "the reload found the stored profile";

  // The store goes first, while the bridge, the fakes and the loop are still alive, and the drain
  // then runs anything its end left on the main queue.
  store.reset();
  main_.RunUntilIdle();
}

}  // namespace
