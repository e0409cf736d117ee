/*
 * Pushes the detail screen over a blank root, checks its title, back button and single row, then
 * taps the row and checks that the search opens for the same conversation.
 */
#include "Quorvel/Contacts/ConversationDetailViewController.h"

#include <memory>

#include "Quorvel/Contacts/ContactsTestSession.h"

namespace {

using namespace platform::uikit;

class ConversationDetailScreenTest : public ContactsTestSession {};

TEST_F(ConversationDetailScreenTest, TheOneRowOpensTheSearchOfThisConversation) {
  QuorvelConversationItem conversation;
  conversation.conversationType = 5;
  conversation.targetId = "bot-feed";
  conversation.title = "Feed";
  // The blank root gives the detail screen something to be pushed onto.
  show(std::make_shared<UIViewController>());
  auto screen = std::make_shared<ConversationDetailViewController>(store_, conversation, makers());
  push(screen);
  EXPECT_EQ(screen->title(), "会话详情");
  EXPECT_TRUE(driver_.exists("conversationDetailBackButton"));
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
  EXPECT_TRUE(driver_.exists("conversationDetail.messageSearch"));
  driver_.keepScreenshot("conversation_detail");

  ASSERT_TRUE(driver_.tapRow("conversationDetailTable", {0, 0}));
  settle();
  ASSERT_TRUE(top());
  EXPECT_EQ(top()->screen(), Placeholder::Screen::messageSearch);
  // Stops here if the opened screen carries no conversation, since the next line dereferences it.
  ASSERT_TRUE(top()->conversation());
  // Compares the whole item, so a search opened for another conversation would fail.
  EXPECT_EQ(*top()->conversation(), conversation);
}

}  // namespace
