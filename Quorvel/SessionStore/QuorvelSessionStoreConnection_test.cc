/*
 * Feeds connection status codes to a session store through its bridge and checks the state text,
 * error message, reconnect back-off, reloads, online marks, clock-skew warning and the app's moves
 * to foreground and background. A status goes in through the bridge's callback and run() lets the
 * store handle it, while advance() moves a virtual clock so that waits of minutes can be checked
 * second by second. Results are read from the store's fields, the bridge's call log and posts_,
 * which tests set to zero just before the steps they measure. Tests that expect reconnecting sign
 * in first, because a loss without a session starts no wait.
 */
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "tests/support/session_store/store_on_virtual_clock.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Compared whole with the store's errorMessage and also set by hand below, so a change to the
// store's wording has to be made here as well.
constexpr const char* kSkewWarning = "设备时间与服务器时间相差较大，请检查系统时间设置后重新登录。";

class SessionStoreConnectionTest : public StoreOnVirtualClockTest {
 protected:
  // A status as the bridge reports it: handled in a task of its own.
  void status(int64_t code) {
    // The callback alone changes nothing the tests can rely on yet; run() lets the store's task
    // finish first. One test below calls the callback directly, to queue two statuses before
    // either is handled.
    deps_.bridge->onStatusChange(code);
    run();
  }
  // The count runs over the whole test, so tests either compare it with an earlier reading or
  // expect the running total.
  size_t connects() const { return deps_.bridge->log.count("connect"); }
};

TEST_F(SessionStoreConnectionTest, EachStatusSetsItsTextAndMessageAndPostsOnce) {
  signIn();
  // The message is preset to "earlier", so a row expecting "earlier" proves the status leaves the
  // message alone, one with a text that it is replaced, and one with nullopt that it is cleared.
  // Codes 3 and -7 share one text, the state for codes with no text of their own in this table.
  struct Case {
    int64_t code;
    const char* state;
    std::optional<std::string> message;
  } cases[] = {
      {0, "尝试连接", "earlier"},
      {-2, "未连接", "earlier"},
      {-3, "断线", "IM 服务拒绝了当前连接"},
      {-6, "断线", "IM 服务密钥不匹配"},
      {3, "连接状态异常", "earlier"},
      {-7, "连接状态异常", "earlier"},
      {-1, "断线", std::nullopt},
      {-4, "断线", std::nullopt},
  };
  for (const Case& c : cases) {
    store().errorMessage.set("earlier");
    posts_ = 0;
    status(c.code);
    EXPECT_EQ(store().connectionState.get(), c.state) << c.code;
    EXPECT_EQ(store().errorMessage.get(), c.message) << c.code;
    EXPECT_EQ(posts_, 1) << c.code;
  }
}

// The gaps between attempts are 1, 2, 4, 8 and 16 s, then 30 s each time. The wait fits the
// counter's value before it is raised: the loss finds 0, waits 1 s and leaves 1; the attempt at 1
// s finds 1, waits 2 s and leaves 2, so the next comes at 3 s. The counter stops at 5, which gives
// the steady 30 s.
TEST_F(SessionStoreConnectionTest, BackOffAgainstARefusingBridge) {
  signIn();
  deps_.bridge->connectAnswer = false;
  status(-1);
  EXPECT_EQ(store().reconnectAttempt.get(), 1);
  std::vector<int> attemptsAt;
  std::vector<int64_t> counters;
  for (int t = 1; t <= 121; ++t) {
    // One-second steps pin each attempt to its exact second; a single long advance would show only
    // how many there were.
    const size_t before = connects();
    advance(seconds(1));
    if (connects() != before) {
      attemptsAt.push_back(t);
      counters.push_back(store().reconnectAttempt.get());
      EXPECT_EQ(store().connectionState.get(), "断线");
    }
  }
  EXPECT_EQ(attemptsAt, (std::vector<int>{1, 3, 7, 15, 31, 61, 91, 121}));
  EXPECT_EQ(counters, (std::vector<int64_t>{2, 3, 4, 5, 5, 5, 5, 5}));
  // Even the last retry still passes the signed-in user's session to the bridge.
  EXPECT_EQ(deps_.bridge->log.last("connect")->arg<QuorvelLoginSession>(0), SessionOf("u1"));
}

TEST_F(SessionStoreConnectionTest, AnAttemptShowsReconnectingAndPostsBeforeAndAfter) {
  signIn();
  deps_.bridge->connectAnswer = false;
  status(-1);
  std::vector<std::string> states;
  // Records the state text at the moment of each post, which a check after the advance would miss,
  // since by then only the final text is left.
  auto observer = deps_.notificationCenter.AddObserver(
      QuorvelSessionStore::kStateDidChange, nullptr,
      [this, &states](const platform::foundation::Notification&) {
        states.push_back(store().connectionState.get());
      });
  advance(seconds(1));
  deps_.notificationCenter.RemoveObserver(observer);
  EXPECT_EQ(states, (std::vector<std::string>{"正在重连", "断线"}));

  // An accepted start ends the chain; the statuses that follow reset it.
  deps_.bridge->connectAnswer = true;
  // The refused attempt at 1 s left a 2 s wait, so this reaches the second attempt at 3 s. Being
  // accepted, it schedules no further wait and leaves the counter at 2 until a status arrives.
  advance(seconds(2));
  EXPECT_EQ(store().connectionState.get(), "正在重连");
  EXPECT_FALSE(store().reconnectTask.get().has_value());
  EXPECT_EQ(store().reconnectAttempt.get(), 2);
  advance(seconds(60));
  EXPECT_EQ(connects(), 2u);
}

TEST_F(SessionStoreConnectionTest, RepeatedLossKeepsTheOneWaitAndBacksOffFurther) {
  signIn();
  deps_.bridge->connectAnswer = false;
  posts_ = 0;
  status(-1);
  status(-1);
  // Both losses post, but the second finds a wait already pending and neither adds another nor
  // raises the counter.
  EXPECT_EQ(posts_, 2);
  EXPECT_EQ(store().reconnectAttempt.get(), 1);
  advance(seconds(1));
  EXPECT_EQ(connects(), 1u);
  // A drop right after a failed attempt does not restart the series.
  status(-4);
  // The attempt at 1 s left a 2 s wait that ends at 3 s. Had the drop restarted the series, an
  // attempt would show up here, at 2 s.
  advance(seconds(1));
  EXPECT_EQ(connects(), 1u);
  advance(seconds(1));
  EXPECT_EQ(connects(), 2u);
}

TEST_F(SessionStoreConnectionTest, ConnectingCancelsTheWaitAndResetsTheSeries) {
  signIn();
  status(-1);
  // Half of the 1 s wait has passed, so the status has a live wait to cancel rather than one that
  // has already ended.
  advance(milliseconds(500));
  status(1);
  EXPECT_FALSE(store().reconnectTask.get().has_value());
  EXPECT_EQ(store().reconnectAttempt.get(), 0);
  advance(seconds(60));
  EXPECT_EQ(connects(), 0u);
  status(-1);
  advance(seconds(1));
  EXPECT_EQ(connects(), 1u) << "the series starts again at 1 s";
}

// Guards the hand-over between two waits: a cancelled wait still has to wake and end, and by then
// the field may hold its successor. If the old one cleared the field on its way out, the new wait
// would run on with nothing left to cancel it.
TEST_F(SessionStoreConnectionTest, ConnectedThenLostAtOnceLeavesOneCancellableChain) {
  signIn();
  deps_.bridge->connectAnswer = false;
  status(-1);
  // A copy of the handle, because the field is about to be given another task and the old one is
  // examined afterwards.
  const std::optional<QuorvelSessionStore::Task> first = store().reconnectTask.get();
  // Both statuses are handled before the cancelled wait ends.
  deps_.bridge->onStatusChange(1);
  deps_.bridge->onStatusChange(-1);
  run();
  const std::optional<QuorvelSessionStore::Task> second = store().reconnectTask.get();
  ASSERT_TRUE(second.has_value()) << "the ended wait must not clear its successor";
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->isFinished());

  std::vector<int> attemptsAt;
  for (int t = 1; t <= 15; ++t) {
    const size_t before = connects();
    advance(seconds(1));
    if (connects() != before) attemptsAt.push_back(t);
  }
  // A second live chain would add its own attempts to this list. The new series starts at 1 s
  // because the connected status reset the counter before the loss was handled.
  EXPECT_EQ(attemptsAt, (std::vector<int>{1, 3, 7, 15})) << "one chain, not two";

  status(2);
  advance(seconds(60));
  EXPECT_EQ(connects(), 4u) << "the surviving chain could still be cancelled";
}

TEST_F(SessionStoreConnectionTest, RejectionsAndExpiryStopReconnecting) {
  // -5 has to stay last: it ends the session, and the checks after the loop read the state it
  // leaves behind.
  for (int64_t code : {-2, -3, -6, -5}) {
    signIn();
    status(-1);
    advance(seconds(1));
    // One attempt and a second loss bring the counter to 2, so the reset to 0 below is a visible
    // change.
    status(-1);
    ASSERT_EQ(store().reconnectAttempt.get(), 2) << code;
    // Read anew in each round, so attempts from earlier rounds do not count against this code.
    const size_t before = connects();
    status(code);
    EXPECT_EQ(store().reconnectAttempt.get(), 0) << code;
    EXPECT_FALSE(store().reconnectTask.get().has_value()) << code;
    advance(seconds(120));
    EXPECT_EQ(connects(), before) << code;
  }
  EXPECT_EQ(store().connectionState.get(), "登录已失效");
  EXPECT_FALSE(store().isLoggedIn());
}

TEST_F(SessionStoreConnectionTest, ExpiryWithoutASessionOnlyResetsTheSeries) {
  // Set by hand, since without a session no loss would raise the counter. The state text stays as
  // it was and nothing is posted.
  store().reconnectAttempt.set(3);
  posts_ = 0;
  status(-5);
  EXPECT_EQ(store().reconnectAttempt.get(), 0);
  EXPECT_EQ(store().connectionState.get(), "未连接");
  EXPECT_EQ(posts_, 0);
}

TEST_F(SessionStoreConnectionTest, NoReconnectOutsideASessionOrAfterItEnded) {
  status(-1);
  EXPECT_FALSE(store().reconnectTask.get().has_value());
  EXPECT_EQ(store().reconnectAttempt.get(), 0);

  signIn();
  status(-1);
  // The 1 s wait is still pending here, so logging out has to cancel it; otherwise an attempt
  // would follow within the minute.
  store().logout();
  advance(seconds(60));
  EXPECT_EQ(connects(), 0u);
  EXPECT_FALSE(store().reconnectTask.get().has_value());
}

TEST_F(SessionStoreConnectionTest, ManualReconnect) {
  posts_ = 0;
  store().reconnectIM();
  EXPECT_EQ(store().connectionState.get(), "未连接");
  EXPECT_EQ(store().errorMessage.get(), "请先登录后再连接 IM 服务");
  EXPECT_EQ(posts_, 1);
  EXPECT_EQ(connects(), 0u);

  // A refused start waits 1 s, even in the middle of a long back-off.
  signIn();
  deps_.bridge->connectAnswer = false;
  // A counter of 5 would mean a 30 s wait. The manual start drops it first, so the refusal counts
  // as the first of a new series: counter 1, wait 1 s.
  store().reconnectAttempt.set(5);
  posts_ = 0;
  store().reconnectIM();
  run();
  EXPECT_EQ(connects(), 1u);
  EXPECT_EQ(store().connectionState.get(), "断线");
  EXPECT_EQ(store().errorMessage.get(), "IM 网关配置无效或 Core 初始化失败");
  EXPECT_EQ(store().reconnectAttempt.get(), 1);
  // One post when the attempt starts and one when it is refused.
  EXPECT_EQ(posts_, 2);
  advance(seconds(1));
  EXPECT_EQ(connects(), 2u);

  // An accepted start replaces the pending wait.
  deps_.bridge->connectAnswer = true;
  // The refused attempt at 1 s left a 2 s wait pending. No run() follows, so the new state, the
  // cleared message and the cancelled wait must all be in place when the call returns.
  store().reconnectIM();
  EXPECT_EQ(store().connectionState.get(), "正在重连");
  EXPECT_EQ(store().errorMessage.get(), std::nullopt);
  EXPECT_FALSE(store().reconnectTask.get().has_value());
  advance(seconds(60));
  EXPECT_EQ(connects(), 3u);
  const std::vector<std::string>& lines = deps_.network.logLines;
  // Two starts were refused, the manual one and the retry a second later, but only the manual one
  // writes this line.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.ends_with(" Manual IM reconnect failed to start Core IM");
                          }),
            1);
}

TEST_F(SessionStoreConnectionTest, ConnectionStepsRunTheFullReloadOncePerSession) {
  signIn();
  store().errorMessage.set("earlier");
  posts_ = 0;
  // The first connected status of the session asks the server for friends and sets the flag; the
  // next one finds the flag set and reloads without asking. Logging out clears it, so the next
  // session gets its own full reload.
  status(2);
  EXPECT_EQ(store().connectionState.get(), "正常连接");
  EXPECT_EQ(store().errorMessage.get(), std::nullopt);
  EXPECT_TRUE(store().didPerformInitialFullRefresh.get());
  EXPECT_TRUE(deps_.bridge->log.last("loadContacts")->arg<bool>(0))
      << "friends asked of the server";
  status(1);
  EXPECT_TRUE(store().didPerformInitialFullRefresh.get());
  EXPECT_FALSE(deps_.bridge->log.last("loadContacts")->arg<bool>(0));
  // Each status: the social reload's post, then the connection step's own.
  EXPECT_EQ(posts_, 4);
  store().logout();
  EXPECT_FALSE(store().didPerformInitialFullRefresh.get());
}

TEST_F(SessionStoreConnectionTest, ALostLinkForgetsWhoIsOnlineAndTheReconnectionAsksAgain) {
  RecordingAPIClient& client = signIn();
  QuorvelConversationItem peer;
  peer.conversationType = 0;
  peer.targetId = "p1";
  deps_.bridge->conversations = {peer};
  const auto asked = [&] { return client.log.count("fetchOnlineStatuses"); };
  status(2);
  status(1);
  // Logging in asks too, so later counts are measured from here.
  const size_t atLogin = asked();
  // Put in by hand so that the loss has an entry to forget. Afterwards the user reads as unknown,
  // not as offline.
  store().onlineStatusByUserId.set({{"p1", true}});

  posts_ = 0;
  status(-1);
  EXPECT_TRUE(store().onlineStatusByUserId.get().empty());
  EXPECT_EQ(store().isUserOnline("p1"), QuorvelSessionStore::OnlineState::unknown);
  EXPECT_EQ(posts_, 1);

  // Back: asked at once, and once more a few seconds on for a peer who came
  // back just after; the second connection report of the same connection
  // asks nothing.
  status(2);
  EXPECT_EQ(asked(), atLogin + 1);
  status(1);
  EXPECT_EQ(asked(), atLogin + 1);
  advance(seconds(4));
  EXPECT_EQ(asked(), atLogin + 1);
  // Five seconds after the reconnection the single recheck asks, and not at four.
  advance(seconds(1));
  EXPECT_EQ(asked(), atLogin + 2);

  // A recheck that wakes after the link went again asks nothing.
  status(-1);
  status(2);
  EXPECT_EQ(asked(), atLogin + 3);
  status(-1);
  // The reconnect attempt due after 1 s falls in this stretch too; without a connected status it
  // asks nothing either.
  advance(seconds(5));
  EXPECT_EQ(asked(), atLogin + 3);
}

TEST_F(SessionStoreConnectionTest, ClockSkewWarningLastsAsLongAsTheSkew) {
  signIn();
  // 300000 is the smallest offset that warns; 299999, used further down, is in range. The same
  // limit holds with a minus sign.
  deps_.network.serverDeltaTimeValue = 300000;
  status(2);
  EXPECT_EQ(store().errorMessage.get(), kSkewWarning);
  // A connected status otherwise clears the error message, so the warning has to survive that
  // clearing.
  status(1);
  EXPECT_EQ(store().errorMessage.get(), kSkewWarning) << "the second status keeps it shown";
  EXPECT_TRUE(store().didWarnAboutClockSkew.get());

  // Once dismissed it does not come back during the same stretch of skew.
  store().errorMessage.set(std::nullopt);
  status(1);
  EXPECT_EQ(store().errorMessage.get(), std::nullopt);

  // Clocks in range end the stretch and take the warning back.
  store().errorMessage.set(kSkewWarning);
  deps_.network.serverDeltaTimeValue = 299999;
  status(1);
  EXPECT_EQ(store().errorMessage.get(), std::nullopt);
  EXPECT_FALSE(store().didWarnAboutClockSkew.get());

  // A skew the other way warns anew.
  deps_.network.serverDeltaTimeValue = -300000;
  status(1);
  EXPECT_EQ(store().errorMessage.get(), kSkewWarning);

  // Without a network service the clock counts as in range.
  deps_.bridge->network = nullptr;
  store().checkClockSkew();
  EXPECT_FALSE(store().didWarnAboutClockSkew.get());
}

TEST_F(SessionStoreConnectionTest, AnOffsetJustInRangeNeverWarns) {
  signIn();
  for (int64_t offset : {299999, -299999}) {
    // Starts each round as if a warning had been given, so the test also shows that an offset in
    // range clears the flag.
    store().didWarnAboutClockSkew.set(true);
    deps_.network.serverDeltaTimeValue = offset;
    status(2);
    status(1);
    EXPECT_EQ(store().errorMessage.get(), std::nullopt) << offset;
    EXPECT_FALSE(store().didWarnAboutClockSkew.get()) << offset;
  }
}

TEST_F(SessionStoreConnectionTest, ForegroundAndBackgroundWithoutASessionOnlyLog) {
  posts_ = 0;
  store().handleApplicationForeground();
  store().handleApplicationBackground();
  run();
  EXPECT_EQ(posts_, 0);
  const std::vector<std::string>& lines = deps_.network.logLines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(" Session store handled application foreground")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" Session store handled application background")) << lines[1];
}

TEST_F(SessionStoreConnectionTest, ForegroundLeavesTheConnectionAlone) {
  signIn();
  deps_.bridge->connectAnswer = false;
  status(-1);
  posts_ = 0;
  store().handleApplicationForeground();
  run();
  // A pending reconnect is neither hurried nor restarted by coming to the foreground: state,
  // counter and wait stay as the loss left them.
  EXPECT_EQ(posts_, 2) << "the social reload's post, then the foreground's own";
  EXPECT_EQ(store().connectionState.get(), "断线");
  EXPECT_EQ(store().reconnectAttempt.get(), 1);
  EXPECT_TRUE(store().reconnectTask.get().has_value());
}

TEST_F(SessionStoreConnectionTest, ForegroundReloadsTheOpenConversationsMessages) {
  signIn();
  QuorvelConversationItem open;
  open.conversationType = 0;
  open.targetId = "u2";
  store().activeConversation.set(open);
  // The message lists are keyed by the conversation's id(), so the stored id must match the item
  // set above.
  store().activeConversationId.set(open.id());
  QuorvelDisplayMessage arrived;
  arrived.id = "m1";
  arrived.messageId = 1;
  arrived.messageUid = 11;
  arrived.sentAt = 1000;
  deps_.bridge->messagesByConversation[open.id()] = {arrived};
  posts_ = 0;

  store().handleApplicationForeground();
  run();
  const auto& lists = store().messagesByConversation.get();
  ASSERT_EQ(lists.count(open.id()), 1u) << "what came in while away is shown";
  ASSERT_EQ(lists.at(open.id()).size(), 1u);
  EXPECT_EQ(lists.at(open.id())[0].id, "m1");
  RecordedCall* load = deps_.bridge->log.last("loadMessages");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->arg<std::optional<int64_t>>(1), std::nullopt) << "the newest page";
  // Reloading the messages does not report the conversation as read.
  EXPECT_EQ(deps_.bridge->log.count("syncConversationReadStatus"), 0u);
  EXPECT_EQ(posts_, 2) << "the reload posts nothing of its own";
}

// Stands in for a background task of the session: sleeps until cancelled.
QuorvelSessionStore::Task SleepForever() {
  // Far longer than the 3 s the test advances, so such a task does not end by itself within it.
  co_await platform::dispatch::Sleep(std::chrono::hours(24));
}

TEST_F(SessionStoreConnectionTest, BackgroundStopsTheSessionsTasksAndTypingMarks) {
  signIn();
  status(-1);
  // Handles are kept here because going to the background empties the store's fields, and whether
  // the tasks were cancelled can then be asked only of these copies.
  std::vector<QuorvelSessionStore::Task> tasks{SleepForever(), SleepForever(), SleepForever()};
  store().versionEventTask.set(tasks[0]);
  store().discoveryConfigEventTask.set(tasks[1]);
  store().storiesRefreshTask.set(tasks[2]);
  const std::map<std::string, QuorvelSessionStore::Task> timers{{"0:u2", SleepForever()},
                                                                {"1:g1", SleepForever()}};
  store().typingExpiryTasks.set(timers);
  store().typingByConversation.set({{"0:u2", true}, {"1:g1", true}});
  run();

  posts_ = 0;
  store().handleApplicationBackground();
  // Checked without run(), so the cancelling, the clearing and the single post all happen inside
  // the call.
  EXPECT_EQ(posts_, 1);
  for (const QuorvelSessionStore::Task& task : tasks) EXPECT_TRUE(task.isCancelled());
  for (const auto& [key, timer] : timers) EXPECT_TRUE(timer.isCancelled()) << key;
  EXPECT_FALSE(store().versionEventTask.get().has_value());
  EXPECT_FALSE(store().discoveryConfigEventTask.get().has_value());
  EXPECT_FALSE(store().storiesRefreshTask.get().has_value());
  EXPECT_TRUE(store().typingExpiryTasks.get().empty());
  EXPECT_TRUE(store().typingByConversation.get().empty());
  EXPECT_TRUE(store().reconnectTask.get().has_value()) << "reconnection goes on";
  // The wait begun by the loss ends after 1 s, and its accepted attempt adds the one further post.
  advance(seconds(3));
  EXPECT_EQ(posts_, 2) << "only the reconnect attempt posts";
}

}  // namespace
