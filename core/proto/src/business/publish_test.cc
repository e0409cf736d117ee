/*
 * Sends publishes through a fake transport and checks the task that arrives there, the bytes it is
 * packed into and the one call its callback gets. FreshStateTest resets the process-wide business
 * state and raises the session generation; PublishTest adds a hub, a result recorder and a
 * transport. Tests address a task by its index in starting order, then drive its answer or its
 * end. The last three tests use the state and the publish functions from several threads at once.
 */
#include "core/proto/src/business/publish.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/general_operation_publish_callback.h"
#include "core/proto/src/business/general_result_test_env.h"
#include "core/proto/src/business/mqtt_publish_task.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_logic.h"
#include "tests/support/fake_transport.h"

namespace core::stn {
namespace {

using qtest::FakeTransport;
using testing::GeneralResult;

// A publish callback that tells when it is gone, on top of the plain shape.
class TrackedCallback : public GeneralOperationPublishCallback {
 public:
  // |alive| is borrowed and must outlive the callback. It goes up here and down in the destructor,
  // so 0 after a publish shows that the callback has deleted itself.
  TrackedCallback(GeneralOperationCallback* result, int* alive, bool effect_succeeds = true)
      : GeneralOperationPublishCallback(result), alive_(alive), effect_succeeds_(effect_succeeds) {
    ++*alive_;
  }
  // The base call comes last because it ends with this object deleted.
  void onPublishCanceled() override {
    ++canceled_calls;
    GeneralOperationPublishCallback::onPublishCanceled();
  }

  static inline int canceled_calls = 0;
  static inline std::string answer;

 protected:
  // Protected, so a test cannot put one on the stack, where deleting itself would be invalid.
  ~TrackedCallback() override { --*alive_; }
  // Returning false plays a local effect that failed after a good answer, which the caller hears
  // as -100001. The answer is kept in a static so that a test can read it once the object is gone.
  bool ApplyAnswer(const unsigned char* data, size_t len) override {
    answer = len == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), len);
    return effect_succeeds_;
  }

 private:
  int* alive_;
  bool effect_succeeds_;
};

std::unique_ptr<PBBase> StringIdRequest(const std::string& id) {
  auto request = std::make_unique<IDBuf>();
  request->value = id;
  return request;
}

// The module state as at process start, past the first login of the process
// so that a later login makes a task's generation stale.
class FreshStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BusinessState::Instance().Reset();
    // A task stamped with generation 0 is exempt from cancelling, so without this step the cases
    // with a new login could report the answer instead of -100003.
    NextSessionGeneration();
    TrackedCallback::canceled_calls = 0;
    TrackedCallback::answer.clear();
  }
  void TearDown() override { BusinessState::Instance().Reset(); }
};

class PublishTest : public FreshStateTest {
 protected:
  // The password is what moves the publish functions to their logged-in branch; the host becomes
  // the default short-link host.
  void LogIn(const std::string& im_host) {
    BusinessState::Instance().setLongLinkPassword("secret");
    BusinessState::Instance().setImServerHost(im_host);
  }

  StnCallBack hub_;
  GeneralResult result_;
  int alive_ = 0;
  // Declared last, so it is destroyed first, while the hub, the result and the counter still
  // exist.
  FakeTransport transport_{hub_};
};

// Where each kind of publish may go, with and without a login.
TEST_F(PublishTest, ChannelAndPathFollowTheLoginAndTheFlags) {
  struct Case {
    const char* name;
    bool logged_in;
    bool raw;
    bool long_only;
    bool short_only;
    bool route;
    const char* host;
    // 1 is the short link, 2 the long link and 3 both.
    int channel_select;
    // 1 for a task that passed through the either-link branch, even if it was narrowed to the
    // short link afterwards.
    int channel_strategy;
    const char* cgi;
    std::vector<std::string> hosts;
    bool need_authed;
  };
  // Take the route row: longLinkOnly is false, so the channel becomes 3 and the strategy 1;
  // shortLinkOnly lowers the channel to 1; isRoute keeps it there, sets "/route" and drops
  // authentication; the given host "route.test" is used instead of "im.test".
  const std::vector<Case> cases = {
      {"either link before login", false, false, false, false, false, "", 2, 0, "", {}, true},
      {"raw either link before login", false, true, false, false, false, "", 2, 0, "", {}, true},
      {"raw short only before login", false, true, false, true, false, "", 2, 0, "", {}, true},
      {"either link", true, false, false, false, false, "", 3, 1, "/im", {"im.test"}, true},
      {"long link only", true, false, true, false, false, "", 2, 0, "/im", {"im.test"}, true},
      {"raw either link", true, true, false, false, false, "", 3, 1, "/im", {"im.test"}, true},
      {"raw long link only", true, true, true, false, false, "", 2, 0, "/im", {"im.test"}, true},
      {"raw short only", true, true, false, true, false, "", 1, 1, "/im", {"im.test"}, true},
      {"raw with its own host",
       true,
       true,
       false,
       false,
       false,
       "up.test",
       3,
       1,
       "/im",
       {"up.test"},
       true},
      {"route", true, true, false, true, true, "route.test", 1, 1, "/route", {"route.test"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusinessState::Instance().Reset();
    if (c.logged_in) LogIn("im.test");
    // The transport is shared by all cases, so the count before the publish is the index of the
    // new task.
    size_t index = transport_.started_count();
    if (c.raw) {
      PublishRawData("abc", nullptr, "GQ", c.long_only, c.short_only, c.route, c.host);
    } else {
      PublishTask(StringIdRequest("g1"), nullptr, "GQ", c.long_only);
    }
    ASSERT_EQ(transport_.started_count(), index + 1);
    Task task = transport_.task(index);
    EXPECT_EQ(task.cmdid, 11u);
    EXPECT_EQ(task.channel_select, c.channel_select);
    EXPECT_EQ(task.channel_strategy, c.channel_strategy);
    EXPECT_EQ(task.cgi, c.cgi);
    EXPECT_EQ(task.shortlink_host_list, c.hosts);
    EXPECT_EQ(task.need_authed, c.need_authed);
    EXPECT_EQ(task.route_request, c.route);
    EXPECT_FALSE(task.send_only);
    EXPECT_FALSE(task.limit_flow);
    EXPECT_FALSE(task.limit_frequency);
    // PublishTask passes its default here, while PublishRawData leaves the field as the task was
    // built.
    EXPECT_EQ(task.retry_count, -1);
    auto* publish = transport_.context<MQTTPublishTask>(index);
    ASSERT_NE(publish, nullptr);
    EXPECT_EQ(publish->user_context, publish);
    EXPECT_EQ(publish->topic, "GQ");
    EXPECT_EQ(publish->type, kMqttTypePublish);
    EXPECT_EQ(publish->session_generation, CurrentSessionGeneration());
    EXPECT_FALSE(publish->done);
    transport_.OnTaskEnd(index, kEctLocal, -8);
  }
}

TEST_F(PublishTest, ARouteRequestPointsTheShortLinkAtTheRouteServer) {
  LogIn("");
  // Only the port reaches the short-link address; the host travels as the last argument of the
  // publish.
  BusinessState::Instance().setRouteServer("route.test", 1880);
  PublishRawData("route", nullptr, kTopicRoute, false, true, true, "route.test");
  ASSERT_EQ(transport_.short_link_addresses().size(), 1u);
  EXPECT_EQ(transport_.short_link_addresses()[0].port, 1880);
  EXPECT_EQ(transport_.short_link_addresses()[0].debugip, "");

  // No other publish touches the short-link address.
  PublishRawData("x", nullptr, "MD", false, false, false, "");
  PublishTask(StringIdRequest("c"), nullptr, "CRJ", false);
  EXPECT_EQ(transport_.short_link_addresses().size(), 1u);
}

TEST_F(PublishTest, RequestGoesOutAsTopicAndEncodedBody) {
  PublishTask(StringIdRequest("group-7"), nullptr, kTopicQuitGroup, false);
  // The length is explicit because the second byte is zero: built from a plain C string, the body
  // would end after one byte.
  PublishRawData(std::string("\x01\x00\x02", 3), nullptr, kTopicDeleteMessage, true, false, false,
                 "");
  FakeTransport::Request object = transport_.Req2Buf(0);
  EXPECT_TRUE(object.ok);
  EXPECT_EQ(object.body, "GQ");
  IDBuf decoded;
  ASSERT_TRUE(decoded.unserializeFromPBData(object.extend.data(), object.extend.size()));
  EXPECT_EQ(decoded.value, "group-7");

  FakeTransport::Request raw = transport_.Req2Buf(1);
  EXPECT_TRUE(raw.ok);
  EXPECT_EQ(raw.body, "MD");
  EXPECT_EQ(raw.extend, std::string("\x01\x00\x02", 3));
}

TEST_F(PublishTest, DescriptionEndsWithTypeTopicAndBodySize) {
  PublishRawData(std::string(37, 'x'), nullptr, kTopicSendMessage, true, false, false, "");
  auto* publish = transport_.context<MQTTPublishTask>(0);
  ASSERT_NE(publish, nullptr);
  std::string text = publish->Description();
  // Copying into a plain Task drops the overrides, so this is the transport's own text; rfind from
  // position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(text.rfind(Task(*publish).Description(), 0), 0u) << text;
  // 48 is 0x30, the publish type, and no separator stands between it and "topic:".
  const std::string tail = "\ntype:48topic:MS\nbody size:37";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// However a publish ends, its callback has one call and is gone afterwards;
// the caller hears once, an older login's as cancelled.
TEST_F(FreshStateTest, EveryPublishEndCallsOneSlotOnceAndDeletesTheCallback) {
  struct Case {
    const char* name;
    // Drives the transport for task 0.
    void (*drive)(FakeTransport& transport);
    bool effect_succeeds;
    std::vector<std::string> reported;
    int canceled;
  };
  const std::vector<Case> cases = {
      {"answer, then the end",
       [](FakeTransport& t) { t.Answer(0, FakeTransport::SuccessAnswer("ok")); },
       true,
       {"success"},
       0},
      {"answer whose local effect fails",
       [](FakeTransport& t) { t.Answer(0, FakeTransport::SuccessAnswer("")); },
       false,
       {"failure -100001"},
       0},
      {"business failure code",
       [](FakeTransport& t) { t.Answer(0, FakeTransport::FailureAnswer(245)); },
       true,
       {"failure 245"},
       0},
      {"answer repeated before the end",
       [](FakeTransport& t) {
         // The first answer uses up the callback's one call with code 9, so neither the success
         // answer nor the good end after it may add a report.
         t.Buf2Resp(0, FakeTransport::FailureAnswer(9));
         t.Buf2Resp(0, FakeTransport::SuccessAnswer(""));
         t.OnTaskEnd(0, kEctOK, 0);
       },
       true,
       {"failure 9"},
       0},
      {"transport failure",
       [](FakeTransport& t) { t.OnTaskEnd(0, kEctSocket, -10088); },
       true,
       {"failure -10088"},
       0},
      {"cleared", [](FakeTransport&) { ClearTasks(); }, true, {"failure -8"}, 0},
      {"answer after a new login",
       [](FakeTransport& t) {
         // The task was stamped before this step, so even a success answer now belongs to an older
         // login and takes the cancel slot, which reports -100003.
         NextSessionGeneration();
         t.Answer(0, FakeTransport::SuccessAnswer("ok"));
       },
       true,
       {"failure -100003"},
       1},
      {"end after a new login",
       [](FakeTransport& t) {
         NextSessionGeneration();
         // The transport's own error is not passed on: the stale generation is what decides.
         t.OnTaskEnd(0, kEctSocket, -10088);
       },
       true,
       {"failure -100003"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own hub, result and counter. The generation needs no reset, since each
    // task is stamped with the value current when it is built.
    StnCallBack hub;
    GeneralResult result;
    int alive = 0;
    TrackedCallback::canceled_calls = 0;
    {
      // The inner scope destroys the transport before the final checks, so a late call or delete
      // would be counted too.
      FakeTransport transport(hub);
      PublishTask(StringIdRequest("g"), new TrackedCallback(&result, &alive, c.effect_succeeds),
                  kTopicAddGroupMember, false);
      ASSERT_EQ(alive, 1);
      c.drive(transport);
      EXPECT_FALSE(transport.is_open(0));
    }
    EXPECT_EQ(alive, 0);
    // Comparing the whole list also catches a second report, not just a wrong one.
    EXPECT_EQ(result.calls, c.reported);
    EXPECT_EQ(TrackedCallback::canceled_calls, c.canceled);
  }
}

TEST_F(PublishTest, SuccessHandsTheAnswerAfterItsCodeToTheCallback) {
  PublishTask(StringIdRequest("g"), new TrackedCallback(&result_, &alive_), kTopicCreateGroup,
              false);
  transport_.Answer(0, FakeTransport::SuccessAnswer("group-42"));
  EXPECT_EQ(TrackedCallback::answer, "group-42");
  EXPECT_EQ(result_.calls, std::vector<std::string>{"success"});
  EXPECT_EQ(alive_, 0);
}

TEST_F(PublishTest, ANullResultInterfaceIsSkipped) {
  PublishTask(StringIdRequest("t"), new TrackedCallback(nullptr, &alive_), kTopicUploadDeviceToken,
              false);
  PublishTask(StringIdRequest("t"), new TrackedCallback(nullptr, &alive_), kTopicUploadDeviceToken,
              false);
  // One task takes the success path and the other the failure path; the shared counter falls from
  // 2 to 0 only if both callbacks are deleted.
  transport_.Answer(0, FakeTransport::SuccessAnswer(""));
  transport_.Answer(1, FakeTransport::FailureAnswer(3));
  EXPECT_EQ(alive_, 0);
}

TEST_F(PublishTest, ATaskOfTheFirstSessionIsNotCanceledByALogin) {
  // A task that recorded generation 0 was built before any login.
  PublishTask(StringIdRequest("g"), new TrackedCallback(&result_, &alive_), kTopicQuitGroup, false);
  // Overwrites the stamp on the live task. It now differs from the current generation, so only the
  // exemption for 0 explains a success instead of -100003.
  transport_.context<MQTTPublishTask>(0)->session_generation = 0;
  NextSessionGeneration();
  transport_.Answer(0, FakeTransport::SuccessAnswer(""));
  EXPECT_EQ(result_.calls, std::vector<std::string>{"success"});
  EXPECT_EQ(alive_, 0);
}

TEST(BusinessStateThreads, LoginAndTransportThreadsShareTheState) {
  BusinessState& state = BusinessState::Instance();
  state.Reset();
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      std::string n = std::to_string(i);
      state.setCurrentUserId("user" + n);
      // Alternates between a password and none, so the reader meets both login states.
      state.setLongLinkPassword(i % 2 == 0 ? "password" + n : "");
      state.setImServerHost("im" + n + ".test");
      state.setRouteServer("route" + n + ".test", static_cast<uint16_t>(i));
      UserServerAddress route;
      route.host = "cached" + n;
      route.updateDt = i;
      state.setCachedRoute(route);
      state.setJoinedChatroomId("room" + n);
    }
  });
  std::thread reader([&] {
    for (int i = 0; i < 2000; ++i) {
      std::string user = state.currentUserId();
      // Empty is allowed because the reader may run before the first write. The results below are
      // dropped: those calls are there to overlap with the writer.
      EXPECT_TRUE(user.empty() || user.rfind("user", 0) == 0) << user;
      (void)state.hasLongLinkPassword();
      (void)state.imServerHost();
      (void)state.routeServerHost();
      (void)state.cachedRoute().host;
      (void)state.joinedChatroomId();
      // The winner clears the mark again so that later rounds can win too.
      if (state.markRouteRequested()) state.clearRouteRequested();
    }
  });
  writer.join();
  reader.join();
  state.Reset();
}

TEST(BusinessStateThreads, OnlyOneOfTwoRacingCallersRequestsTheRoute) {
  BusinessState& state = BusinessState::Instance();
  for (int round = 0; round < 50; ++round) {
    // Without clearing, the mark of the previous round would leave this one with no winner.
    state.clearRouteRequested();
    std::atomic<int> winners{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
      callers.emplace_back([&] {
        if (state.markRouteRequested()) winners.fetch_add(1);
      });
    }
    for (std::thread& caller : callers) caller.join();
    // Testing and setting the mark has to be one step: if two of the four callers could both find
    // it clear, the count would reach 2.
    ASSERT_EQ(winners.load(), 1);
  }
  state.Reset();
}

TEST(PublishThreads, PublishesFromSeveralThreadsWhileTheLoginChanges) {
  BusinessState::Instance().Reset();
  StnCallBack hub;
  FakeTransport transport(hub);
  std::atomic<bool> stop{false};
  std::thread login([&] {
    // Keeps flipping the login for as long as callers publish, so stop is set only after they are
    // joined, and before this thread is joined.
    for (int i = 0; !stop.load(); ++i) {
      BusinessState::Instance().setLongLinkPassword(i % 2 == 0 ? "p" : "");
      BusinessState::Instance().setImServerHost("im" + std::to_string(i % 3));
    }
  });
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t) {
    callers.emplace_back([] {
      for (int i = 0; i < 100; ++i) {
        PublishRawData("x", nullptr, kTopicQuitGroup, false, false, false, "");
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  stop.store(true);
  login.join();
  // 3 threads with 100 publishes each; the loop below relies on that count for its indexes.
  ASSERT_EQ(transport.started_count(), 300u);
  for (size_t i = 0; i < 300; ++i) {
    Task task = transport.task(i);
    // 2 when the publish found no password, 3 when it found one; the flags passed here rule out
    // the short link alone.
    EXPECT_TRUE(task.channel_select == 2 || task.channel_select == 3);
  }
  BusinessState::Instance().Reset();
}

}  // namespace
}  // namespace core::stn
