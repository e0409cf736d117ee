// The core's events through the event adapters the network service installs:
// one main-queue block per event, in the core's order, with the receive
// filters, the receipt dictionaries and the change notifications.
#include "LegacyIM/Service/QuorvelEventAdapters.h"

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelUserInfo.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/fake_core/fake_core.h"

namespace {

namespace foundation = platform::foundation;
using Receipts = std::vector<std::map<std::string, std::any>>;
using Messages = std::vector<std::shared_ptr<QuorvelMessage>>;

// Builds a one-to-one message received from a peer: conversation type 0, with the peer as both
// target and sender. Content type 1 makes it decode as text.
core::stn::TMessage Record(const std::string& target, const std::string& text) {
  core::stn::TMessage m;
  m.conversationType = 0;
  m.target = target;
  m.from = target;
  m.content.type = 1;
  m.content.searchableContent = text;
  return m;
}

// Records the calls it gets as short strings, so that kind, order and arguments are compared in
// one list. Whether it answers deletions is chosen per test, as the service asks
// answersOnDeleteMessage.
class Delegate : public ReceiveMessageDelegate {
 public:
  explicit Delegate(bool answersDelete) : answers_delete_(answersDelete) {}
  void onReceiveMessage(const Messages& messages, bool hasMore) override {
    // Two messages with more to come are recorded as "received 2 more", one final message as
    // "received 1".
    calls.push_back("received " + std::to_string(messages.size()) + (hasMore ? " more" : ""));
  }
  bool answersOnRecallMessage() const override { return true; }
  void onRecallMessage(int64_t uid) override { calls.push_back("recalled " + std::to_string(uid)); }
  bool answersOnDeleteMessage() const override { return answers_delete_; }
  void onDeleteMessage(int64_t uid) override { calls.push_back("deleted " + std::to_string(uid)); }
  std::vector<std::string> calls;

 private:
  bool answers_delete_;
};

// Returning true drops the message before the delegate sees it. The counter shows how often the
// filter was consulted.
class DropAll : public ReceiveMessageFilter {
 public:
  bool onReceiveMessage(const std::shared_ptr<QuorvelMessage>&) override {
    ++asked;
    return true;
  }
  int asked = 0;
};

// Plays the core's part: it takes the adapters the service installed in the fake core, calls them
// directly and collects the notifications that follow. Nothing is delivered until a test runs the
// main loop, which lets a test look at the state before and after delivery.
class EventAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& c : QuorvelRegisteredContentClasses()) {
      QuorvelIMService::sharedQuorvelIMService().registerMessageContent(c);
    }
    token_ = center_.AddObserver("", nullptr, [this](const foundation::Notification& n) {
      // Comparing at position 0 makes this a prefix test. The application's own notifications are
      // skipped so that the expected lists hold only those of the service.
      if (n.name.rfind("UIApplication", 0) == 0) return;
      notes_.push_back(n);
    });
    service_ = QuorvelNetworkService::create(app_, center_);
    // The service installs its adapters while creating the core, so they can be fetched from the
    // fake only after this call.
    service_->createCore();
    adapters_ = core_.adapters();
  }
  void TearDown() override {
    // The adapters go first, as they hold the service strongly. Blocks already queued are then run
    // while the observer and the fixture's members still exist, and only after that is the
    // observer removed.
    QuorvelNetworkService::releaseEventAdapters();
    main_.RunUntilIdle();
    center_.RemoveObserver(token_);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& n : notes_) names.push_back(n.name);
    return names;
  }

  // The order of these members matters. The scope refers to the loop and the application to the
  // center, so each must be declared after what it uses. Destruction runs in reverse, which lets
  // the service go before the center and the loop.
  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue main_scope_{main_};
  foundation::NotificationCenter center_;
  foundation::Application app_{center_};
  qtest::FakeCore core_;
  std::shared_ptr<QuorvelNetworkService> service_;
  qtest::FakeCore::Adapters adapters_;
  foundation::NotificationCenter::Token token_;
  std::vector<foundation::Notification> notes_;
};

using EventAdapterThreads = EventAdapterTest;

TEST_F(EventAdapterThreads, EventsFromTheCoreThreadReachTheMainQueueInTheirOrder) {
  auto delegate = std::make_shared<Delegate>(true);
  service_->setReceiveMessageDelegate(delegate);
  // Seven events of different kinds are fired in a mixed order, so that a relay using another
  // queue, or grouping by kind, would show up as a changed sequence.
  core_.fireFromCoreThread([&] {
    adapters_.receiveMessage->onReceiveMessage({Record("bob", "1"), Record("bob", "2")}, true);
    adapters_.myFriends->onSuccess({"bob"});
    adapters_.receiveMessage->onRecallMessage("bob", 77);
    adapters_.setting->onSuccess(true);
    adapters_.receiveMessage->onDeleteMessage("bob", 78);
    adapters_.friendRequest->onSuccess(true);
    adapters_.receiveMessage->onReceiveMessage({Record("carol", "3")}, false);
  });
  // Nothing may arrive before the main loop runs, which proves that the relays post instead of
  // calling observers on the core's thread.
  EXPECT_TRUE(notes_.empty());
  main_.RunUntilIdle();
  // Six names for seven events: the deletion reaches the delegate but posts no notification.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{kReceiveMessages, kFriendListUpdated, kRecallMessages,
                                      kSettingUpdated, kFriendRequestUpdated, kReceiveMessages}));
  // The friend list, setting and friend request events do not go to this delegate, which leaves
  // four calls.
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"received 2 more", "recalled 77",
                                                       "deleted 78", "received 1"}));
  // Index 2 is the recall, whose object is the bare uid as int64_t.
  EXPECT_EQ(std::any_cast<int64_t>(notes_[2].object), 77);
}

TEST_F(EventAdapterTest, ADropAllFilterStillLetsTheNotificationCarryEveryMessage) {
  auto delegate = std::make_shared<Delegate>(false);
  service_->setReceiveMessageDelegate(delegate);
  auto first = std::make_shared<DropAll>();
  auto second = std::make_shared<DropAll>();
  service_->addReceiveMessageFilter(first);
  service_->addReceiveMessageFilter(second);
  // Three records go in and the one without a target is discarded, so two are left for filters and
  // observers.
  adapters_.receiveMessage->onReceiveMessage(
      {Record("bob", "a"), Record("", "no target"), Record("bob", "b")}, true);
  // Nothing for an empty batch, nor a deletion the delegate does not answer.
  adapters_.receiveMessage->onReceiveMessage({}, false);
  adapters_.receiveMessage->onDeleteMessage("bob", 5);
  main_.RunUntilIdle();
  ASSERT_EQ(Names(), std::vector<std::string>{kReceiveMessages});
  // Filters affect only what the delegate gets. The notification still carries both messages the
  // filters dropped.
  EXPECT_EQ(std::any_cast<Messages>(notes_[0].object).size(), 2u);
  // The delegate is called even though nothing is left for it, and still learns that more messages
  // are coming.
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"received 0 more"});
  // A message the first filter dropped is not shown to the second.
  EXPECT_EQ(first->asked, 2);
  EXPECT_EQ(second->asked, 0);

  service_->removeReceiveMessageFilter(first);
  service_->removeReceiveMessageFilter(second);
  EXPECT_TRUE(service_->messageFilterList().empty());
}

TEST_F(EventAdapterTest, ReceiptsBecomeDictionariesWithEveryKey) {
  // The first entry has no sender, and it must appear in the list with its time rather than be
  // skipped.
  adapters_.messageReceipt->onMessageDelivered({{"", 1700000000001}, {"bob", 5}});
  core::stn::TReadEntry read;
  read.conversationType = 1;
  read.target = "g1";
  read.line = 2;
  read.userId = "carol";
  read.readDt = 1700000000002;
  adapters_.messageReceipt->onMessageRead({read});
  main_.RunUntilIdle();
  ASSERT_EQ(Names(), (std::vector<std::string>{kMessageDeliveryUpdated, kMessageReadUpdated}));
  Receipts deliveries = std::any_cast<Receipts>(notes_[0].object);
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(std::any_cast<std::string>(deliveries[0].at("fromUser")), "");
  EXPECT_EQ(std::any_cast<int64_t>(deliveries[0].at("receiveTime")), 1700000000001);
  EXPECT_EQ(std::any_cast<std::string>(deliveries[1].at("fromUser")), "bob");
  Receipts reads = std::any_cast<Receipts>(notes_[1].object);
  ASSERT_EQ(reads.size(), 1u);
  // Exactly five keys, so a key added to the dictionary must be added to this test as well.
  EXPECT_EQ(reads[0].size(), 5u);
  EXPECT_EQ(std::any_cast<int32_t>(reads[0].at("conversationType")), 1);
  EXPECT_EQ(std::any_cast<std::string>(reads[0].at("target")), "g1");
  EXPECT_EQ(std::any_cast<int32_t>(reads[0].at("line")), 2);
  EXPECT_EQ(std::any_cast<std::string>(reads[0].at("fromUser")), "carol");
  EXPECT_EQ(std::any_cast<int64_t>(reads[0].at("readTime")), 1700000000002);
}

TEST_F(EventAdapterTest, DataChangesPostOneNotificationPerRecordOrNoneWhenNothingChanged) {
  core::stn::TUserInfo a, b, c;
  a.userId = "u1";
  b.userId = "u2";
  c.userId = "u3";
  adapters_.userInfo->onSuccess({a, b, c});
  core::stn::TGroupMember member;
  // A default member is enough, because the adapter only looks at whether the list is empty.
  adapters_.groupMembers->onSuccess("g1", {member});
  // This call and the next three must post nothing: an empty member list, two unset change flags
  // and a failure. Three users and one group therefore make four notifications.
  adapters_.groupMembers->onSuccess("g2", {});
  adapters_.friendRequest->onSuccess(false);
  adapters_.setting->onSuccess(false);
  adapters_.userInfo->onFailure(3);
  main_.RunUntilIdle();
  ASSERT_EQ(Names(), (std::vector<std::string>{kUserInfoUpdated, kUserInfoUpdated, kUserInfoUpdated,
                                               kGroupMemberUpdated}));
  for (size_t i = 0; i < 3; ++i) {
    // One notification per user, in the order given: index 0 belongs to u1, index 2 to u3. The id
    // is the object and the converted user sits in the dictionary.
    EXPECT_EQ(std::any_cast<std::string>(notes_[i].object), "u" + std::to_string(i + 1));
    auto info = std::any_cast<std::shared_ptr<QuorvelUserInfo>>(notes_[i].userInfo.at("userInfo"));
    EXPECT_EQ(info->userId, "u" + std::to_string(i + 1));
  }
  EXPECT_EQ(std::any_cast<std::string>(notes_[3].object), "g1");
  // The adapter passes on an empty member list, so observers get just the group id.
  EXPECT_TRUE(notes_[3].userInfo.empty());
}

}  // namespace
