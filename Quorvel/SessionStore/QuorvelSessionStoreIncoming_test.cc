/*
 * Drives the store with batches of received messages, recalls and deletes through a fake bridge,
 * then checks what the store read, kept and posted. A test sets the rows and pages the bridge will
 * return, and seeds the store's own lists where it needs a known start. The queued work is run
 * before the checks, and recorded posts and call counts add up over a test. The preview text is
 * checked on its own, without a store.
 */
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"
#include "gtest/gtest.h"
#include "tests/support/session_store/session_store_harness.h"

namespace {

using Strings = std::vector<std::string>;
using Kind = QuorvelMessageContentKind::Case;

class IncomingMessagesTest : public SessionStoreHarness {
 protected:
  IncomingMessagesTest() {
    // Each message turns into a record named by its uid, with its uid as text.
    bridge().convertMessages = [](const std::vector<std::shared_ptr<QuorvelMessage>>& messages) {
      std::vector<QuorvelDisplayMessage> out;
      for (const auto& m : messages) {
        // Named by uid, so a converted message and the page's copy of it share an id, by which
        // refreshOpenConversation matches them.
        QuorvelDisplayMessage d =
            Display("uid:" + std::to_string(m->messageUid), m->serverTime, m->messageUid);
        d.text = "text " + std::to_string(m->messageUid);
        out.push_back(d);
      }
      return out;
    };
  }
  std::vector<Post> incoming() const {
    std::vector<Post> out;
    for (const Post& p : posts_) {
      if (p.name == QuorvelSessionStore::kIncomingMessage) out.push_back(p);
    }
    return out;
  }
  void receive(std::vector<std::shared_ptr<QuorvelMessage>> messages) {
    bridge().onMessagesReceived(std::move(messages));
    run();
  }
};

TEST_F(IncomingMessagesTest, OneAnnouncementPerConversationForItsLatestMessage) {
  bridge().conversations = {Conversation(1, "g", "Team"), Conversation(0, "peer", "")};
  bridge().displayNames = {{"peer", "Peer"}};
  // An observer that changes the lists while the announcements go out.
  auto token = deps_.notificationCenter.AddObserver(
      QuorvelSessionStore::kIncomingMessage, nullptr,
      [this](const platform::foundation::Notification&) { store().conversations.set({}); });
  // For 1:g the server times are 5, 9 and 9: 9 beats 5, and the tie goes to the larger uid, so 90
  // wins although 80 comes later in the batch. The observer empties the lists at the first post;
  // the second announcement still arrives because both were built beforehand.
  receive({Received(1, "g", 5, 50), Received(1, "g", 9, 90), Received(1, "g", 9, 80),
           Received(0, "peer", 3, 30), Received(0, "stranger", 4, 40)});

  std::vector<Post> posts = incoming();
  ASSERT_EQ(posts.size(), 2u) << "no row, no announcement";
  std::map<std::string, Post> byKey;
  for (const Post& p : posts) byKey[info<std::string>(p, "conversationId")] = p;
  EXPECT_EQ(info<int64_t>(byKey["1:g"], "messageUid"), 90);
  EXPECT_EQ(info<std::string>(byKey["1:g"], "conversationTitle"), "Team");
  EXPECT_EQ(info<std::string>(byKey["1:g"], "messageBody"), "text 90");
  EXPECT_EQ(info<std::string>(byKey["0:peer"], "conversationTitle"), "Peer")
      << "the title of the rebuilt list";
  ASSERT_FALSE(postNames().empty());
  EXPECT_EQ(postNames().back(), QuorvelSessionStore::kStateDidChange);
  EXPECT_EQ(stateChanges(), 1u) << "the lists changed: posted once, after the announcements";
  // The observer captures the test object, so it must be gone before the test ends.
  deps_.notificationCenter.RemoveObserver(token);
}

TEST_F(IncomingMessagesTest, OwnSendsVotesAndBatchesWithoutTargetAreNotAnnounced) {
  bridge().conversations = {Conversation(1, "g", "Team")};
  // The store starts with the rows the bridge will return, so rebuilding the lists finds no
  // difference to post.
  store().conversations.set(bridge().conversations);
  store().groupChats.set(bridge().conversations);

  receive({});
  EXPECT_TRUE(posts_.empty());
  EXPECT_TRUE(bridge().log.calls().empty()) << "an empty batch reads nothing";

  auto unknownVote = std::make_shared<QuorvelUnknownMessageContent>();
  unknownVote->originalType = 504;
  // Three reasons to stay silent: direction 0 is an own send, the second content is a typed vote,
  // and the third is unknown content whose original type equals the vote type.
  receive({Received(1, "g", 1, 1, 0),
           Received(1, "g", 2, 2, 1, std::make_shared<QuorvelPollVoteMessageContent>()),
           Received(1, "g", 3, 3, 1, unknownVote)});
  EXPECT_TRUE(incoming().empty());
  EXPECT_EQ(stateChanges(), 0u) << "nothing shown changed";

  // Neither message yields a conversation key, so the handler leaves before rebuilding the lists
  // and calls reloadSocialState, which accounts for the one state change.
  receive({Received(1, std::nullopt, 1, 1), Received(1, "", 2, 2)});
  EXPECT_TRUE(incoming().empty());
  EXPECT_EQ(bridge().log.count("loadContacts"), 1u) << "a social reload instead";
  EXPECT_EQ(stateChanges(), 1u);

  auto otherUnknown = std::make_shared<QuorvelUnknownMessageContent>();
  otherUnknown->originalType = 1234;
  bridge().convertMessages = nullptr;  // the conversion knows nothing of it
  receive({Received(1, "g", 4, 4, 1, otherUnknown)});
  ASSERT_EQ(incoming().size(), 1u);
  EXPECT_EQ(info<std::string>(incoming().at(0), "messageBody"), "你收到一条新消息");
}

TEST_F(IncomingMessagesTest, OpenConversationTakesTheFreshPageAndKeepsFailedSends) {
  QuorvelSessionStore& s = store();
  const QuorvelConversationItem chat = Conversation(1, "g", "Team");
  bridge().conversations = {chat};
  s.conversations.set({chat});
  s.groupChats.set({chat});
  s.activeConversation.set(chat);
  s.activeConversationId.set("1:g");
  // Time 25 lies between uid:2 at 20 and the received uid:3 at 30, which is where the merge must
  // keep this local record though the page does not hold it.
  QuorvelDisplayMessage failed = Display("local:f", 25, 0, 0, true, 2);
  s.messagesByConversation.set({{"1:g", {Display("uid:1", 10, 1), failed}}});
  // The page lacks the received message still: it is added from the batch.
  bridge().messagesByConversation["1:g"] = {Display("uid:1", 10, 1), Display("uid:2", 20, 2)};

  receive({Received(1, "g", 30, 3)});
  EXPECT_EQ(Ids(s.messagesByConversation.get().at("1:g")),
            (Strings{"uid:1", "uid:2", "local:f", "uid:3"}));
  EXPECT_EQ(s.messagesByConversation.get().at("1:g").back().text, "text 3");
  EXPECT_EQ(bridge().log.count("loadMessages"), 1u) << "one read of the page";
  EXPECT_EQ(stateChanges(), 1u);

  // The same batch again changes nothing: no post.
  bridge().messagesByConversation["1:g"] = {Display("uid:1", 10, 1), Display("uid:2", 20, 2),
                                            Display("uid:3", 30, 3)};
  // The page now holds uid:3 with the text the conversion gives, so the merged list equals the
  // cached one and refreshOpenConversation returns false.
  bridge().messagesByConversation["1:g"].back().text = "text 3";
  receive({Received(1, "g", 30, 3)});
  EXPECT_EQ(stateChanges(), 1u);
  EXPECT_EQ(incoming().size(), 2u) << "announced each time all the same";
}

TEST_F(IncomingMessagesTest, ChangedListsOfAnotherConversationPostOnce) {
  QuorvelSessionStore& s = store();
  s.activeConversation.set(Conversation(0, "peer"));
  s.activeConversationId.set("0:peer");
  QuorvelConversationItem updated = Conversation(1, "g", "Team");
  updated.preview = "new";
  bridge().conversations = {updated};
  // An own send, so nothing is announced, yet the rebuilt conversation and group lists both
  // differ, and the single post at the end covers them. The open 0:peer is not in the batch, so
  // its page is not read.
  receive({Received(1, "g", 1, 1, 0)});
  EXPECT_EQ(stateChanges(), 1u);
  EXPECT_EQ(bridge().log.count("loadMessages"), 0u);
  EXPECT_EQ(s.groupChats.get(), (std::vector<QuorvelConversationItem>{updated}));
}

TEST_F(IncomingMessagesTest, RemovedMessageReloadsTheOpenConversationOnlyWhenItShowsIt) {
  QuorvelSessionStore& s = store();
  const QuorvelConversationItem chat = Conversation(0, "peer");
  s.activeConversation.set(chat);
  s.messagesByConversation.set({{"0:peer", {Display("uid:7", 10, 7)}}});

  // Uid 7 is in the cached list of the open conversation, so that page is loaded again; the bridge
  // was given no page for it, which leaves the list empty.
  bridge().onMessageRecalled(7);
  run();
  EXPECT_EQ(bridge().log.count("loadMessages"), 1u);
  EXPECT_EQ(bridge().log.count("loadContacts"), 0u);
  EXPECT_EQ(stateChanges(), 1u);
  EXPECT_TRUE(s.messagesByConversation.get().at("0:peer").empty());

  // Uid 8 is not in the cached list, so the social state is reloaded instead. The counts run on
  // from the recall: still one page load, and a second state change.
  bridge().onMessageDeleted(8);
  run();
  EXPECT_EQ(bridge().log.count("loadMessages"), 1u);
  EXPECT_EQ(bridge().log.count("loadContacts"), 1u);
  EXPECT_EQ(stateChanges(), 2u);
}

TEST(IncomingPreviewTextTest, TextThenKindLabelThenTitle) {
  EXPECT_EQ(QuorvelSessionStore::incomingMessagePreviewText(std::nullopt), "你收到一条新消息");
  struct Case {
    QuorvelMessageContentKind kind;
    std::string text, title, expected;
  };
  // The first image row has a title too, which shows that the kind label goes before it. Recalled
  // and custom have no label: the first shows its trimmed title, the second has no title either
  // and gets the general phrase.
  const std::vector<Case> cases = {
      {Kind::text, "  hi \n", "", "hi"},
      {Kind::image, " ", "ignored", "图片"},
      {Kind::multiImage, "", "", "图片"},
      {Kind::streamingTextGenerated, "", "", "AI 回复"},
      {Kind::sticker, "", "", "表情"},
      {Kind::text, "   ", "", "你收到一条新消息"},
      {Kind::recalled, "", " 撤回了一条消息 ", "撤回了一条消息"},
      {QuorvelMessageContentKind::custom("Acme.Thing"), "", "", "你收到一条新消息"},
  };
  for (const Case& c : cases) {
    QuorvelDisplayMessage display;
    display.contentKind = c.kind;
    display.text = c.text;
    display.contentTitle = c.title;
    EXPECT_EQ(QuorvelSessionStore::incomingMessagePreviewText(display), c.expected) << c.expected;
  }
}

}  // namespace
