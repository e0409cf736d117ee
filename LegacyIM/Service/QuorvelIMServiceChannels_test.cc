// Chatrooms and channels over a real store, with the fake core for what is
// sent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LegacyIM/Service/QuorvelIMServiceStore_test.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/fake_core/fake_core.h"

namespace {

using qtest::IMServiceStoreTest;

class IMServiceChannelsTest : public IMServiceStoreTest {
 protected:
  void SetUp() override {
    IMServiceStoreTest::SetUp();
    store().setChannelPull(
        [this](const std::string& id, int64_t time, core::stn::GetChannelInfoCallback* callback) {
          pulls_.push_back(id + " " + std::to_string(time));
          callback->onFailure(-1);
        });
  }
  void TearDown() override {
    store().setChannelPull(nullptr);
    IMServiceStoreTest::TearDown();
  }
  static void Setting(int32_t scope, const std::string& key, const std::string& value) {
    core::stn::TUserSettingEntry entry;
    entry.scope = scope;
    entry.key = key;
    entry.value = value;
    ASSERT_TRUE(store().UpdateUserSettings({entry}));
  }
  QuorvelIMService::ChannelInfoSuccessBlock LogChannel() {
    return [this](const std::shared_ptr<QuorvelChannelInfo>& info) {
      events_.push_back("channel " + (info ? info->channelId.value_or("?") : "none"));
    };
  }
  std::vector<std::string> pulls_;
};

TEST_F(IMServiceChannelsTest, AJoinWhileAnotherIsUnansweredIsRefusedAndNothingIsSent) {
  service().joinChatroom("room-1", LogSuccess(), LogError());
  service().joinChatroom("room-2", LogSuccess(), LogError());
  service().joinChatroom("room-1", nullptr, nullptr);
  EXPECT_EQ(core_.calls(), std::vector<std::string>{"JoinChatroom room-1"});
  EXPECT_TRUE(events_.empty()) << "refused on the main queue, as the core refuses";
  EXPECT_EQ(Events(), std::vector<std::string>{"error -100002"});

  // Once joined, the core itself refuses further joins.
  ASSERT_TRUE(core_.finishGeneral());
  EXPECT_EQ(Events(), std::vector<std::string>{"success"});
  core_.clearCalls();
  service().joinChatroom("room-3", LogSuccess(), LogError());
  EXPECT_EQ(core_.calls(), std::vector<std::string>{"JoinChatroom room-3"});
  EXPECT_EQ(Events(), std::vector<std::string>{"error -100002"});

  service().quitChatroom("room-1", LogSuccess(), LogError());
  ASSERT_TRUE(core_.finishGeneral());
  EXPECT_EQ(Events(), std::vector<std::string>{"success"});

  // A failed join holds nothing back, also for a retry from its error block.
  service().joinChatroom("room-4", LogSuccess(), [this](int code) {
    events_.push_back("error " + std::to_string(code));
    service().joinChatroom("room-5", LogSuccess(), LogError());
  });
  ASSERT_TRUE(core_.finishGeneral(-7));
  EXPECT_EQ(Events(), std::vector<std::string>{"error -7"});
  ASSERT_TRUE(core_.finishGeneral());
  EXPECT_EQ(Events(), std::vector<std::string>{"success"});
  EXPECT_EQ(core_.joinedChatroom(), "room-5");
  service().quitChatroom("room-5", nullptr, nullptr);
  ASSERT_TRUE(core_.finishGeneral());
}

TEST_F(IMServiceChannelsTest, AJoinWhoseAnswerIsDroppedHoldsNothingBack) {
  {
    platform::dispatch::RunLoop dropped;
    platform::dispatch::ScopedMainQueue scope(dropped);
    service().joinChatroom("room-1", LogSuccess(), LogError());
    ASSERT_TRUE(core_.finishGeneral(-1));
  }  // the answer goes with its queue, unrun
  service().joinChatroom("room-2", LogSuccess(), LogError());
  EXPECT_EQ(core_.count("JoinChatroom room-2"), 1);
  EXPECT_TRUE(Events().empty());
  ASSERT_TRUE(core_.finishGeneral(-1));
  EXPECT_EQ(Events(), std::vector<std::string>{"error -1"});
}

TEST_F(IMServiceChannelsTest, ChatroomInfoAndMembersComeFromTheServer) {
  service().getChatroomInfo(
      "room-1", 1700,
      [this](const std::shared_ptr<QuorvelChatroomInfo>& info) {
        events_.push_back("info " + info->chatroomId.value_or("") + " " + info->title.value_or("") +
                          " " + std::to_string(info->memberCount));
      },
      LogError());
  for (int32_t max : {0, -5, 1, 7}) {
    service().getChatroomMemberInfo(
        "room-1", max,
        [this](const std::shared_ptr<QuorvelChatroomMemberInfo>& info) {
          events_.push_back(
              "members " + std::to_string(info->memberCount) + " " +
              std::to_string(info->members.value_or(std::vector<std::string>{}).size()));
        },
        LogError());
  }
  EXPECT_EQ(core_.calls(), (std::vector<std::string>{
                               "GetChatroomInfo room-1 1700", "GetChatroomMemberInfo room-1 30",
                               "GetChatroomMemberInfo room-1 30", "GetChatroomMemberInfo room-1 1",
                               "GetChatroomMemberInfo room-1 7"}));
  core::stn::TChatroomInfo info;
  info.title = "Lobby";
  info.memberCount = 12;
  ASSERT_TRUE(core_.finishChatroomInfo(info));
  core::stn::TChatroomMemberInfo members;
  members.memberCount = 40;
  members.members = {"a", "b", "c"};
  ASSERT_TRUE(core_.finishChatroomMemberInfo(members));
  ASSERT_TRUE(core_.finishChatroomMemberInfo({}, -4));
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"info room-1 Lobby 12", "members 40 3", "error -4"}));
}

TEST_F(IMServiceChannelsTest, ChannelChangesSendTheirArguments) {
  service().createChannel("News", "https://a/n.png", 3, "daily", std::nullopt, LogChannel(),
                          LogError());
  service().createChannel("Sport", "", 0, "", "{\"k\":1}", LogChannel(), LogError());
  service().destroyChannel("c1", LogSuccess(), LogError());
  service().modifyChannelInfo("c1", QuorvelIMService::kChannelFieldSecret, "s3cret", LogSuccess(),
                              LogError());
  service().modifyChannelInfo("c1", (int64_t(1) << 32) + 1, "v", nullptr, nullptr);
  service().listenChannel("c2", true, LogSuccess(), LogError());
  service().listenChannel("c2", false, LogSuccess(), LogError());
  EXPECT_EQ(core_.calls(), (std::vector<std::string>{
                               "CreateChannel |News|https://a/n.png|3|daily|||",
                               "CreateChannel |Sport||0||{\"k\":1}||", "DestroyChannel c1",
                               "ModifyChannelInfo c1 4 s3cret", "ModifyChannelInfo c1 2147483647 v",
                               "ListenChannel c2 1", "ListenChannel c2 0"}));
  core::stn::TChannelInfo made;
  made.channelId = "server-c9";
  made.name = "News";
  ASSERT_TRUE(core_.finishCreateChannel(made));
  ASSERT_TRUE(core_.finishCreateChannel({}));  // an answer without an id makes no channel
  for (int code : {0, -2, 0, 0, 0}) ASSERT_TRUE(core_.finishGeneral(code));
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(Events(), (std::vector<std::string>{"channel server-c9", "channel none", "success",
                                                "error -2", "success", "success"}));
}

TEST_F(IMServiceChannelsTest, ASearchAnswersOnTheMainQueue) {
  service().searchChannel(
      "new",
      [this](const QuorvelIMService::ChannelInfos& channels) {
        std::string line = "found";
        for (const auto& c : channels) line += " " + c->channelId.value_or("?");
        events_.push_back(line);
      },
      LogError());
  service().searchChannel("x", nullptr, LogError());
  service().searchChannel("y", nullptr, nullptr);
  EXPECT_EQ(core_.calls(), (std::vector<std::string>{"SearchChannel new 1", "SearchChannel x 1",
                                                     "SearchChannel y 1"}));
  core::stn::TChannelInfo a, nameless;
  a.channelId = "c1";
  ASSERT_TRUE(core_.finishSearchChannel({a, nameless}));
  ASSERT_TRUE(core_.finishSearchChannel({}, -9));
  ASSERT_TRUE(core_.finishSearchChannel({a}));
  EXPECT_TRUE(events_.empty()) << "not on the core's thread";
  EXPECT_EQ(Events(), (std::vector<std::string>{"found c1", "error -9"}));
}

TEST_F(IMServiceChannelsTest, ReadsStoredChannelsAndAsksForTheOthers) {
  core::stn::TChannelInfo c;
  c.channelId = "c1";
  c.name = "News";
  c.ownerUserId = "alice";
  c.secret = "s";
  c.updatedAt = 50;
  ASSERT_GT(store().InsertChannelInfo(c), 0);
  auto info = service().getChannelInfo("c1", false);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "News");
  EXPECT_EQ(info->secret, "s");
  EXPECT_EQ(info->updatedAt, 50);
  EXPECT_TRUE(pulls_.empty());
  ASSERT_NE(service().getChannelInfo("c1", true), nullptr);
  EXPECT_EQ(service().getChannelInfo("c2", false), nullptr);
  EXPECT_EQ(pulls_, (std::vector<std::string>{"c1 50", "c2 0"}));
}

TEST_F(IMServiceChannelsTest, OwnAndListenedChannelsAreSettings) {
  Setting(8, "c1", "1");
  Setting(8, "c2", "0");
  Setting(9, "c3", "1");
  Setting(9, "c4", "0");
  Setting(9, "c5", "1");
  EXPECT_EQ(service().getMyChannels(), std::vector<std::string>{"c1"});
  EXPECT_EQ(service().getListenedChannels(), (std::vector<std::string>{"c3", "c5"}));
  EXPECT_TRUE(service().isListenedChannel("c3"));
  EXPECT_FALSE(service().isListenedChannel("c4"));
  EXPECT_FALSE(service().isListenedChannel("c1"));
}

// Joins from many threads at once: one goes out, every other one is refused.
TEST(IMServiceChannelsThreads, ConcurrentJoinsSendOne) {
  platform::dispatch::RunLoop main;
  platform::dispatch::ScopedMainQueue scope(main);
  qtest::FakeCore core;
  QuorvelIMService& service = QuorvelIMService::sharedQuorvelIMService();
  std::atomic<int> refused{0};
  std::atomic<int> joined{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      service.joinChatroom(
          "room-" + std::to_string(i), [&] { joined++; },
          [&](int code) {
            if (code == -100002) refused++;
          });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(core.count("JoinChatroom"), 1);
  ASSERT_TRUE(core.finishGeneral());
  main.RunUntilIdle();
  EXPECT_EQ(joined.load(), 1);
  EXPECT_EQ(refused.load(), 7);
  service.quitChatroom(core.joinedChatroom(), nullptr, nullptr);
  ASSERT_TRUE(core.finishGeneral());
  main.RunUntilIdle();
}

}  // namespace
