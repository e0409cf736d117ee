/*
 * Checks how message lists are merged, paged, searched and marked read, with a harness whose
 * bridge returns prepared pages and logs each call. Tests fill the store's lists or the bridge's
 * pages, call one method, then compare ids in order along with the logged arguments and the number
 * of state changes. The merge, paging, search and read mark take effect within the call; pinning
 * and muting answer in a task, so run() has to come before their results are checked.
 */
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/session_store/session_store_harness.h"

namespace {

using Strings = std::vector<std::string>;

class MessageListTest : public SessionStoreHarness {
 protected:
  // The two zeros are the server uid and the local id, so such a message can be recognised only by
  // its display id. Outgoing with status 2 is what makes the merge retain it.
  static QuorvelDisplayMessage Failed(const std::string& id, int64_t sentAt) {
    return Display(id, sentAt, 0, 0, true, 2);
  }
  // Ids come in the map's key order, not by time. The list is empty for a missing entry as well as
  // for an empty one.
  Strings failedIds(const std::string& key) {
    Strings ids;
    const auto& all = store().failedMessagesByConversation.get();
    if (auto it = all.find(key); it != all.end()) {
      for (const auto& [id, message] : it->second) ids.push_back(id);
    }
    return ids;
  }
  Strings cachedIds(const std::string& key) {
    const auto& all = store().messagesByConversation.get();
    auto it = all.find(key);
    return it == all.end() ? Strings{} : Ids(it->second);
  }

  const QuorvelConversationItem chat_ = Conversation(0, "peer");
  // Has to equal chat_.id(), type 0 and target "peer" joined by a colon, because the store and the
  // prepared bridge pages are looked up by it.
  const std::string key_ = "0:peer";
};

TEST_F(MessageListTest, MergeKeepsFailedOutgoingMessagesUntilTheLoadedListShowsThemSent) {
  QuorvelSessionStore& s = store();
  std::vector<QuorvelDisplayMessage> merged =
      s.mergeMessages({Failed("a", 100)}, {Display("b", 50), Display("c", 150)}, key_);
  // The times 50, 100 and 150 place the failed message between the two loaded ones.
  EXPECT_EQ(Ids(merged), (Strings{"b", "a", "c"}));
  EXPECT_EQ(failedIds(key_), (Strings{"a"}));

  // An empty load removes none of them.
  EXPECT_EQ(Ids(s.mergeMessages(merged, {}, key_)), (Strings{"a"}));
  EXPECT_EQ(failedIds(key_), (Strings{"a"}));

  // Failed again with other fields: the newer record is kept.
  QuorvelDisplayMessage again = Failed("a", 120);
  again.text = "retry";
  s.mergeMessages({}, {again}, key_);
  EXPECT_EQ(s.failedMessagesByConversation.get().at(key_).at("a").text, "retry");

  // Sent by now: the loaded record stands for it and the failed entry goes.
  QuorvelDisplayMessage sent = Display("a", 120, 77, 5, true, 1);
  // The existing list still holds the failed copy of a, which is first collected again and then
  // removed because the loaded record has status 1.
  merged = s.mergeMessages(merged, {Display("b", 50), sent}, key_);
  EXPECT_EQ(Ids(merged), (Strings{"b", "a"}));
  EXPECT_EQ(merged[1].status, 1);
  EXPECT_TRUE(failedIds(key_).empty());
  // failedIds cannot tell an empty entry from a missing one, so the key is checked separately.
  EXPECT_EQ(s.failedMessagesByConversation.get().count(key_), 1u) << "the entry stays, empty";

  // Repeated ids of the load both stay; equal times order by uid, stably.
  merged =
      s.mergeMessages({}, {Display("x", 10, 9), Display("x", 10, 3), Display("y", 10, 3)}, "1:g");
  // All three share the time 10, so the uid decides: the two with uid 3 keep their load order, x
  // then y, and the x with uid 9 goes last.
  EXPECT_EQ(merged[0].messageUid, 3);
  EXPECT_EQ(Ids(merged), (Strings{"x", "y", "x"}));
}

TEST_F(MessageListTest, OlderPageMergeMatchesByLocalIdThenServerUid) {
  // The page's copy of a cached message is replaced by the cached one.
  QuorvelDisplayMessage cachedCopy = Display("message:2", 20, 200, 2);
  cachedCopy.text = "cached";
  QuorvelDisplayMessage byUid = Display("uid:300", 30, 300, 0);
  byUid.text = "by uid";
  std::vector<QuorvelDisplayMessage> merged = QuorvelSessionStore::mergeMessageLists(
      {Display("message:1", 10, 100, 1), Display("message:2", 20, 200, 2),
       Display("message:3", 30, 300, 3)},
      {Display("local:x", 15), cachedCopy, byUid, Display("message:9", 5, 300, 9)});
  // message:9 shares uid 300 with message:3 but has a local id of its own, so it stays separate
  // and its time of 5 puts it first. local:x has neither id and is simply added, landing between
  // 10 and 20.
  EXPECT_EQ(Ids(merged), (Strings{"message:9", "message:1", "local:x", "message:2", "uid:300"}));
  EXPECT_EQ(merged[3].text, "cached");
  EXPECT_EQ(merged[4].text, "by uid") << "no local id: matched by the server uid";
}

TEST_F(MessageListTest, LoadMessagesReplacesOlderPagesAndKeepsFailedOnes) {
  QuorvelSessionStore& s = store();
  // old is neither in the new page nor failed, so it must vanish. f failed at 25 and has to end up
  // between n1 at 10 and n2 at 30.
  s.messagesByConversation.set(
      {{key_, {Display("old", 1, 1, 1), Failed("f", 25), Display("n1", 10, 2, 2)}}});
  bridge().messagesByConversation[key_] = {Display("n1", 10, 2, 2), Display("n2", 30, 3, 3)};
  bridge().conversations = {chat_};
  bridge().displayNames = {{"peer", "Peer"}};

  s.loadMessages(chat_, 42, true, false);
  EXPECT_EQ(cachedIds(key_), (Strings{"n1", "f", "n2"}));
  EXPECT_EQ(bridge().log.last("loadMessages")->arg<std::optional<int64_t>>(1), 42);
  EXPECT_EQ(bridge().log.count("clearUnreadStatus"), 1u);
  EXPECT_EQ(bridge().log.last("syncConversationReadStatus")->arg<std::optional<int64_t>>(1), 30)
      << "the last loaded message's time, not the failed one's";
  // The conversation list is refreshed even with notify off; only the notification is left out.
  EXPECT_EQ(s.conversations.get().at(0).title, "Peer");
  EXPECT_EQ(stateChanges(), 0u);

  bridge().messagesByConversation[key_] = {};
  bridge().log.clear();
  s.loadMessages(chat_, std::nullopt, false, true);
  // An empty page clears the loaded messages but not the failed one, which the bridge knows
  // nothing about.
  EXPECT_EQ(cachedIds(key_), (Strings{"f"}));
  EXPECT_EQ(bridge().log.count("syncConversationReadStatus"), 0u);
  EXPECT_EQ(stateChanges(), 1u);

  bridge().log.clear();
  // The cached list still holds f with time 25, so a read time taken from the cache would show up
  // here.
  s.loadMessages(chat_, std::nullopt, true, false);
  EXPECT_EQ(bridge().log.last("syncConversationReadStatus")->arg<std::optional<int64_t>>(1),
            std::nullopt)
      << "an empty page sends no time; the bridge sends now";
}

TEST_F(MessageListTest, LoadEarlierMessagesReportsWhatItAddedAndOneLoadAtATime) {
  QuorvelSessionStore& s = store();
  std::vector<int64_t> reported;
  auto record = [&reported](int64_t added) { reported.push_back(added); };
  s.messagesByConversation.set({{key_, {Display("m5", 50, 5, 5)}}});

  // One call with an unusable message id and one with an unusable count; each must still answer
  // with 0.
  s.loadEarlierMessages(chat_, 0, 100, record);
  s.loadEarlierMessages(chat_, 5, 0, record);
  EXPECT_EQ(reported, (std::vector<int64_t>{0, 0}));
  // Counts changes announced for the loading set: refused calls must not even mark the
  // conversation as loading.
  EXPECT_EQ(
      deps_.registrar.count(platform::observation::RecordingObservationRegistrar::Kind::kWillSet,
                            "loadingEarlierMessagesConversationIds"),
      0u);
  EXPECT_EQ(bridge().log.count("loadOlderMessages"), 0u);

  // The page holds just the message already cached, so the merged list is equal and nothing is
  // gained or posted.
  bridge().olderMessagesByConversation[key_] = {Display("m5", 50, 5, 5)};
  s.loadEarlierMessages(chat_, 5, 100, record);
  EXPECT_EQ(reported.back(), 0) << "only repeats";
  EXPECT_EQ(stateChanges(), 0u);

  bridge().olderMessagesByConversation[key_] = {Display("m1", 10, 1, 1), Display("m2", 20, 2, 2)};
  s.loadEarlierMessages(chat_, 5, 100, record);
  EXPECT_EQ(reported.back(), 2);
  EXPECT_EQ(cachedIds(key_), (Strings{"m1", "m2", "m5"}));
  EXPECT_EQ(stateChanges(), 1u);
  // The mark has to be gone after a finished load, or the next one would be turned away.
  EXPECT_TRUE(s.loadingEarlierMessagesConversationIds.get().empty());

  // A load already under way for the conversation: nothing is loaded.
  s.loadingEarlierMessagesConversationIds.set({key_});
  bridge().log.clear();
  s.loadEarlierMessages(chat_, 1, 100, record);
  EXPECT_EQ(reported.back(), 0);
  EXPECT_EQ(bridge().log.count("loadOlderMessages"), 0u);
}

TEST_F(MessageListTest, LoadLaterMessagesAddsThePageAfterTheNewestShown) {
  QuorvelSessionStore& s = store();
  std::vector<int64_t> reported;
  auto record = [&reported](int64_t added) { reported.push_back(added); };
  // Opened at the first unread message: it and the ones after it.
  s.messagesByConversation.set({{key_, {Display("m5", 50, 5, 5), Display("m6", 60, 6, 6)}}});

  s.loadLaterMessages(chat_, 0, 100, record);
  EXPECT_EQ(reported, (std::vector<int64_t>{0}));
  EXPECT_EQ(bridge().log.count("loadNewerMessages"), 0u);

  bridge().newerMessagesByConversation[key_] = {Display("m7", 70, 7, 7), Display("m8", 80, 8, 8)};
  s.loadLaterMessages(chat_, 6, 100, record);
  EXPECT_EQ(reported.back(), 2);
  RecordedCall* asked = bridge().log.last("loadNewerMessages");
  ASSERT_NE(asked, nullptr);
  // The anchor and the count must reach the bridge unchanged.
  EXPECT_EQ(asked->arg<int64_t>(1), 6);
  EXPECT_EQ(asked->arg<int64_t>(2), 100);
  EXPECT_EQ(cachedIds(key_), (Strings{"m5", "m6", "m7", "m8"}));
  EXPECT_EQ(stateChanges(), 1u);

  // At the newest end the next page only repeats or is empty: 0, no post.
  bridge().newerMessagesByConversation[key_] = {Display("m8", 80, 8, 8)};
  s.loadLaterMessages(chat_, 8, 100, record);
  EXPECT_EQ(reported.back(), 0);
  // Still one from the page that added two messages; the repeat of m8 posts nothing.
  EXPECT_EQ(stateChanges(), 1u);
}

TEST_F(MessageListTest, SearchJoinsTheIMSearchWithCachedMatchesNewestFirst) {
  QuorvelSessionStore& s = store();
  // The keyword is blank after trimming, so the bridge must not be asked at all.
  EXPECT_TRUE(s.searchMessages(chat_, "  \n").empty());
  EXPECT_EQ(bridge().log.count("searchMessages"), 0u);

  QuorvelDisplayMessage imCopy = Display("message:1", 10, 1, 1);
  imCopy.text = "Hello from the server";
  // Same id as the bridge's hit but different text, so the result shows which copy was kept.
  QuorvelDisplayMessage cached = imCopy;
  cached.text = "hello, cached";
  QuorvelDisplayMessage titled = Display("message:2", 30, 2, 2);
  titled.contentTitle = "HELLO.pdf";
  QuorvelDisplayMessage subtitled = Display("message:4", 30, 4, 4);
  subtitled.contentSubtitle = "say hello";
  QuorvelDisplayMessage unrelated = Display("message:3", 40, 3, 3);
  unrelated.text = "bye";
  // message:0 is known to the bridge alone and contains no keyword here; the store takes the
  // bridge's hits without matching them again.
  bridge().searchResultsByConversation[key_] = {imCopy, Display("message:0", 5)};
  s.messagesByConversation.set({{key_, {cached, titled, unrelated, subtitled}}});

  std::vector<QuorvelDisplayMessage> found = s.searchMessages(chat_, "  Hello ");
  EXPECT_EQ(bridge().log.last("searchMessages")->arg<std::string>(1), "Hello");
  // message:4 and message:2 share the time 30, so the higher uid comes first. message:3 at 40
  // would lead the list if it matched.
  EXPECT_EQ(Ids(found), (Strings{"message:4", "message:2", "message:1", "message:0"}));
  EXPECT_EQ(found[2].text, "hello, cached") << "the cached copy wins";
}

TEST_F(MessageListTest, MarkReadSendsTheLastCachedTime) {
  QuorvelSessionStore& s = store();
  // Nothing is cached yet, so the bridge gets no time; the conversation is still cleared and a
  // change posted.
  s.markConversationRead(chat_);
  EXPECT_EQ(bridge().log.last("syncConversationReadStatus")->arg<std::optional<int64_t>>(1),
            std::nullopt);
  s.messagesByConversation.set({{key_, {Display("a", 10), Display("b", 20)}}});
  s.markConversationRead(chat_);
  EXPECT_EQ(bridge().log.last("syncConversationReadStatus")->arg<std::optional<int64_t>>(1), 20);
  EXPECT_EQ(bridge().log.count("clearUnreadStatus"), 2u);
  EXPECT_EQ(stateChanges(), 2u);
}

TEST_F(MessageListTest, PinAndMuteAnswerInATaskAndReloadOnlyOnSuccess) {
  QuorvelSessionStore& s = store();
  std::vector<std::pair<int64_t, bool>> results;
  auto record = [&results](int64_t code, bool failed) { results.emplace_back(code, failed); };

  s.setConversationPinned(Conversation(1, "g"), true, record);
  RecordedCall* top = deps_.im.log.last("setConversationTop");
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->arg<bool>(1));
  EXPECT_EQ(*top->arg<std::shared_ptr<QuorvelConversation>>(0)->targetId, "g");
  top->succeed({});
  EXPECT_TRUE(results.empty()) << "never inside the IM callback";
  run();
  EXPECT_EQ(results, (std::vector<std::pair<int64_t, bool>>{{0, false}}));
  // loadContacts stands for the whole social reload. The count must stay at 1 through the failed
  // calls below.
  EXPECT_EQ(bridge().log.count("loadContacts"), 1u) << "a social reload";

  s.setConversationSilent(chat_, false, record);
  deps_.im.log.last("setConversationSilent")->fail(31);
  run();
  EXPECT_EQ(results.back(), (std::pair<int64_t, bool>{31, true}));
  EXPECT_EQ(bridge().log.count("loadContacts"), 1u);

  bridge().im = nullptr;
  s.setConversationPinned(chat_, false, record);
  // Still two results: even without a service the answer waits for the task.
  EXPECT_EQ(results.size(), 2u);
  run();
  EXPECT_EQ(results.back(), (std::pair<int64_t, bool>{-1, true}));
  EXPECT_EQ(bridge().log.count("loadContacts"), 1u);

  // The store gone before the answer is applied: the completion is not called.
  bridge().im = &deps_.im;
  s.setConversationPinned(chat_, true, record);
  deps_.im.log.last("setConversationTop")->succeed({});
  // The IM service has already answered, but the task applying the result has not run when the
  // store goes away.
  store_.reset();
  run();
  // The three earlier results are 0, 31 and -1; a fourth would mean the completion ran without its
  // store.
  EXPECT_EQ(results.size(), 3u);
}

}  // namespace
