/*
 * Checks how the session store tracks who is typing and who is online, against a virtual clock and
 * recorded API calls. A test feeds an event or calls a refresh, then run() lets queued work
 * finish. It answers the recorded call by hand, runs again and reads the store's fields. Call
 * order in the client's log matters, since several tests pick the call to answer by its index.
 * posts_ counts change notifications, so tests reset it just before the step they measure.
 */
#include <any>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Quorvel/APIClient/QuorvelClientError.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "tests/support/session_store/store_on_virtual_clock.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Statuses = std::map<std::string, bool>;
using Answer = std::vector<QuorvelUserOnlineStatus>;

// Sets only the two fields that make up a conversation key, so type 0 with target "u2" matches the
// typing key "0:u2".
QuorvelConversationItem ConversationWith(int64_t type, const std::string& targetId) {
  QuorvelConversationItem item;
  item.conversationType = type;
  item.targetId = targetId;
  return item;
}

QuorvelUserOnlineStatus StatusOf(const std::string& userId, bool online) {
  return QuorvelUserOnlineStatus{userId, online, online ? 1 : 0};
}

class SessionStorePresenceTest : public StoreOnVirtualClockTest {
 protected:
  // The key has the form "type:targetId". The run() afterwards lets the store handle the event
  // before the test looks at it.
  void typing(const std::string& key) {
    deps_.bridge->onTypingChanged(key);
    run();
  }
  bool typingIn(int64_t type, const std::string& targetId) {
    return store().isTypingInConversation(ConversationWith(type, targetId));
  }
};

// ---- Typing ----

TEST_F(SessionStorePresenceTest, EveryEventRestartsTheTypingWindow) {
  // The window is 2.5 s and restarts with each event. Events at 0, 1 and 2 s move the end to 4.5
  // s: still typing at 4.499 s, ended one millisecond later.
  posts_ = 0;
  typing("0:u2");
  advance(seconds(1));
  typing("0:u2");
  advance(seconds(1));
  typing("0:u2");
  EXPECT_TRUE(typingIn(0, "u2"));
  EXPECT_FALSE(typingIn(1, "u2")) << "the key holds the conversation type";
  advance(milliseconds(2499));
  EXPECT_TRUE(typingIn(0, "u2")) << "4.499 s after the first event";
  EXPECT_EQ(posts_, 3);
  advance(milliseconds(1));
  EXPECT_FALSE(typingIn(0, "u2"));
  EXPECT_TRUE(store().typingByConversation.get().empty());
  // The expiry task has to go together with the mark, or the map would keep an entry for each
  // conversation that ever typed.
  EXPECT_TRUE(store().typingExpiryTasks.get().empty());
  EXPECT_EQ(posts_, 4) << "three events and one expiry";
  // Expiries left over from the events at 0 and 1 s would have shown up as extra posts; the count
  // stays at 4.
  advance(seconds(10));
  EXPECT_EQ(posts_, 4) << "the replaced expiries never fire";
}

TEST_F(SessionStorePresenceTest, ConversationsExpireIndependently) {
  typing("0:u2");
  advance(seconds(1));
  typing("1:g1");
  // The clock is now at 2.5 s: the mark set at 0 s has just ended, while the one set at 1 s lasts
  // until 3.5 s.
  advance(milliseconds(1500));
  EXPECT_FALSE(typingIn(0, "u2"));
  EXPECT_TRUE(typingIn(1, "g1"));
  advance(seconds(1));
  EXPECT_FALSE(typingIn(1, "g1"));
}

TEST_F(SessionStorePresenceTest, AResetEndsEveryTypingMark) {
  signIn();
  typing("0:u2");
  store().logout();
  EXPECT_FALSE(typingIn(0, "u2"));
  posts_ = 0;
  // Three seconds is past the 2.5 s window, so an expiry that survived the logout would have
  // posted by now.
  advance(seconds(3));
  EXPECT_EQ(posts_, 0);
}

// ---- One user's online status ----

TEST_F(SessionStorePresenceTest, OneUserIsAskedByTheTrimmedIdAndKeptUnderIt) {
  store().refreshOnlineStatus("u2");
  run();
  EXPECT_TRUE(deps_.apiClients->empty()) << "nothing is asked without a client";

  RecordingAPIClient& client = signIn();
  // An id of whitespace alone is empty once trimmed, and no request goes out for it.
  store().refreshOnlineStatus(" \n\t ");
  run();
  EXPECT_EQ(client.log.count("fetchOnlineStatus"), 0u);

  store().refreshOnlineStatus("  u2\n");
  run();
  RecordedCall* call = client.log.last("fetchOnlineStatus");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->arg<std::string>(0), "u2");
  posts_ = 0;
  // The answer names another user on purpose. The status is filed under the id that was asked, not
  // under the one in the answer.
  call->succeed(std::any(StatusOf("someone-else", true)));
  run();
  EXPECT_EQ(store().onlineStatusByUserId.get(), (Statuses{{"u2", true}}));
  EXPECT_EQ(posts_, 1);

  store().refreshOnlineStatus("u2");
  run();
  client.log.last("fetchOnlineStatus")->succeed(std::any(StatusOf("u2", false)));
  run();
  EXPECT_EQ(store().isUserOnline("u2"), QuorvelSessionStore::OnlineState::offline);

  store().refreshOnlineStatus("u2");
  run();
  // A failed request leaves the last known status in place: u2 stays offline rather than becoming
  // unknown.
  client.log.last("fetchOnlineStatus")->failWith(std::any(QuorvelClientError::serverStatus(503)));
  run();
  EXPECT_EQ(store().isUserOnline("u2"), QuorvelSessionStore::OnlineState::offline);
  EXPECT_EQ(posts_, 2) << "a failure posts nothing";
}

// ---- Peers of private conversations ----

class SessionStorePeersTest : public SessionStorePresenceTest {
 protected:
  // |count| private conversations with peers p0, p1, ...; a group and a
  // repeated peer in between.
  void conversationsWithPeers(int count) {
    // The group lands between p3 and p4, and the second p0 between p5 and p6. If either were
    // asked, the indexes checked in the first batch would shift.
    std::vector<QuorvelConversationItem> items;
    for (int i = 0; i < count; ++i) {
      items.push_back(ConversationWith(0, "p" + std::to_string(i)));
      if (i == 3) items.push_back(ConversationWith(1, "g1"));
      if (i == 5) items.push_back(ConversationWith(0, "p0"));
    }
    store().conversations.set(items);
  }
  // The index counts calls of every kind in the client's log, so it equals the batch number only
  // while batches are the sole calls made.
  std::vector<std::string> askedIn(size_t batch) {
    return client_->log.calls().at(batch).arg<std::vector<std::string>>(0);
  }
  size_t batches() const { return client_->log.count("fetchOnlineStatuses"); }

  // Null until a test signs in. askedIn and batches dereference it, so signIn has to come first.
  RecordingAPIClient* client_ = nullptr;
};

// 250 distinct peers make batches of 100, 100 and 50. Each is sent only after the one before was
// answered or failed, and the results are written with a single post at the end.
TEST_F(SessionStorePeersTest, PeersAreAskedOnceEachInBatchesOfAHundredOneAfterAnother) {
  client_ = &signIn();
  conversationsWithPeers(250);
  posts_ = 0;
  store().refreshConversationPeersOnlineStatus();
  run();
  ASSERT_EQ(batches(), 1u) << "the next batch waits for this answer";
  std::vector<std::string> first = askedIn(0);
  ASSERT_EQ(first.size(), 100u);
  EXPECT_EQ(first[0], "p0");
  EXPECT_EQ(first[5], "p5");
  EXPECT_EQ(first[6], "p6") << "a repeated peer is asked once";
  client_->log.calls().at(0).succeed(std::any(Answer{StatusOf("p0", true), StatusOf("p1", true)}));
  run();

  ASSERT_EQ(batches(), 2u);
  EXPECT_EQ(askedIn(1).size(), 100u);
  EXPECT_EQ(askedIn(1).front(), "p100");
  // The peers of this batch, p100 to p199, end up with no entry at all; a failure does not mark
  // them offline.
  client_->log.calls().at(1).failWith(std::any(QuorvelClientError::business(500, "busy")));
  run();

  ASSERT_EQ(batches(), 3u) << "a failed batch does not stop the refresh";
  EXPECT_EQ(askedIn(2).size(), 50u);
  EXPECT_EQ(askedIn(2).back(), "p249");
  // Two batches are done, yet nothing is announced before the last one is in.
  EXPECT_EQ(posts_, 0);
  // p200 comes twice and the later entry wins. An id that was not asked is stored as well.
  client_->log.calls().at(2).succeed(
      std::any(Answer{StatusOf("p200", true), StatusOf("p200", false), StatusOf("unasked", true)}));
  run();
  EXPECT_EQ(store().onlineStatusByUserId.get(),
            (Statuses{{"p0", true}, {"p1", true}, {"p200", false}, {"unasked", true}}));
  EXPECT_EQ(posts_, 1);
}

TEST_F(SessionStorePeersTest, NothingIsAskedWithoutAClientOrPrivatePeers) {
  conversationsWithPeers(3);
  store().refreshConversationPeersOnlineStatus();
  run();
  EXPECT_TRUE(deps_.apiClients->empty());

  client_ = &signIn();
  // Types 1 and 3 are not private conversations, so the peer list is empty and the refresh ends
  // without a request or a post.
  store().conversations.set({ConversationWith(1, "g1"), ConversationWith(3, "c1")});
  posts_ = 0;
  store().refreshConversationPeersOnlineStatus();
  run();
  EXPECT_EQ(batches(), 0u);
  EXPECT_EQ(posts_, 0);
}

TEST_F(SessionStorePeersTest, AnswersThatCameMeanwhileAreKept) {
  client_ = &signIn();
  // Both peers start offline, so a true value at the end must come from an answer received during
  // the test.
  store().onlineStatusByUserId.set({{"p0", false}, {"p1", false}});
  conversationsWithPeers(2);
  store().refreshConversationPeersOnlineStatus();
  run();
  // While the batch runs, one user's answer arrives for an asked id that
  // the batch will not answer, and another for an id it does not ask.
  store().refreshOnlineStatus("p1");
  store().refreshOnlineStatus("x");
  run();
  client_->log.calls().at(1).succeed(std::any(StatusOf("p1", true)));
  client_->log.calls().at(2).succeed(std::any(StatusOf("x", true)));
  run();
  // The batch answers last and leaves p1 out. Its result is merged into the map as it is now;
  // writing back a copy taken at the start would return p1 to false and lose x.
  client_->log.calls().at(0).succeed(std::any(Answer{StatusOf("p0", true)}));
  run();
  EXPECT_EQ(store().onlineStatusByUserId.get(),
            (Statuses{{"p0", true}, {"p1", true}, {"x", true}}));
}

// ---- Answers of an earlier session ----

TEST_F(SessionStorePeersTest, AnswersOfAnEarlierSessionAreDropped) {
  // 150 peers need two batches, so an unsent second one remains when the session ends. The second
  // sign-in uses the same user id, which shows that the id alone does not tell sessions apart.
  client_ = &signIn("u1");
  conversationsWithPeers(150);
  store().refreshConversationPeersOnlineStatus();
  store().refreshOnlineStatus("p7");
  run();
  // Taken before client_ is pointed at the new client, because the late answers must come through
  // the old one.
  RecordingAPIClient& old = *client_;
  store().logout();
  client_ = &signIn("u1");
  posts_ = 0;
  old.log.last("fetchOnlineStatus")->succeed(std::any(StatusOf("p7", true)));
  old.log.calls().at(0).succeed(std::any(Answer{StatusOf("p0", true)}));
  run();
  EXPECT_TRUE(store().onlineStatusByUserId.get().empty());
  EXPECT_EQ(posts_, 0);
  EXPECT_EQ(old.log.count("fetchOnlineStatuses"), 1u) << "the old session asks no further";
}

TEST_F(SessionStorePeersTest, ANewLoginOfTheSameUserDropsTheOldAnswers) {
  client_ = &signIn("u1");
  store().refreshOnlineStatus("p7");
  run();
  // Here no logout comes between the sessions; the second login alone must make the pending answer
  // stale.
  RecordingAPIClient& old = *client_;
  store().mobile.set("13800000000");
  store().verificationCode.set("4321");
  store().login();
  run();
  deps_.lastAPIClient()->log.last("login")->succeed(std::any(SessionOf("u1")));
  run();
  ASSERT_TRUE(store().isLoggedIn());
  old.log.last("fetchOnlineStatus")->succeed(std::any(StatusOf("p7", true)));
  run();
  EXPECT_TRUE(store().onlineStatusByUserId.get().empty());
}

// ---- Answers from another thread ----

// The App API client may complete on its own thread; the store still
// touches its fields only on the main queue.
class SessionStorePresenceThreads : public SessionStorePeersTest {};

TEST_F(SessionStorePresenceThreads, AnswersFromAWorkerThreadAreAppliedOnTheMainQueue) {
  client_ = &signIn();
  conversationsWithPeers(2);
  store().refreshConversationPeersOnlineStatus();
  store().refreshOnlineStatus("x");
  run();
  // Call 0 is the batch and call 1 the single user, in the order the refreshes were started.
  std::thread worker([this] {
    client_->log.calls().at(0).succeed(std::any(Answer{StatusOf("p0", true)}));
    client_->log.calls().at(1).succeed(std::any(StatusOf("x", false)));
  });
  // Joining first means both answers have been delivered, so the empty map below shows deferred
  // writes and not a slow thread.
  worker.join();
  EXPECT_TRUE(store().onlineStatusByUserId.get().empty()) << "nothing written off the main queue";
  run();
  EXPECT_EQ(store().onlineStatusByUserId.get(), (Statuses{{"p0", true}, {"x", false}}));
}

}  // namespace
