/*
 * Drives the screen with taps and typing on a session of fakes and checks its lists, its result
 * count and the navigation stack. open() fills the contacts, reloads the store and pushes the
 * screen above a plain one; a test then acts and lets the queued work run with pump() or settle()
 * before it looks. Comparing filteredContacts with shownContacts tells the filter from the table,
 * and the placeholder on top tells which screen was opened.
 */
#include "Quorvel/ConversationList/StartConversationViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/ConversationList/ConversationListTestSession.h"
#include "Quorvel/ConversationList/StartConversationContactCell.h"
#include "gtest/gtest.h"

namespace {

using namespace platform::uikit;
using StartConversationScreen = StartConversationViewController;

class StartConversationTest : public ConversationListTestSession {
 protected:
  // The list at the top of [conversation list stand-in, this screen].
  void open(std::vector<QuorvelContactItem> contacts) {
    // The contacts have to reach the store before the push, as the screen copies them from it
    // while its view loads.
    deps_.bridge->contacts = std::move(contacts);
    storeReloads();
    // With a screen below, the stack is two deep, so replacing this screen keeps the size at two
    // while a push would make it three.
    auto below = std::make_shared<UIViewController>();
    below->setTitle("消息");
    show(below);
    screen_ = std::make_shared<StartConversationScreen>(store_, screens());
    push(screen_);
  }
  std::vector<std::string> shownIds() const {
    std::vector<std::string> ids;
    for (const auto& contact : screen_->shownContacts()) ids.push_back(contact.userId);
    return ids;
  }
  // Null when the table hands back something other than a contact cell, such as the blank cell for
  // a row out of range.
  std::shared_ptr<StartConversationContactCell> cell(int row) const {
    return std::dynamic_pointer_cast<StartConversationContactCell>(
        screen_->tableView()->cellForRowAt({0, row}));
  }
  // The conversation on top of the stack, and what lies below it.
  std::optional<std::string> openedKey() const {
    // None unless a chat placeholder is on top. The key of a one-to-one chat is "0:" followed by
    // the user id, as in "0:carol".
    const Placeholder* shown = top();
    if (shown == nullptr || shown->screen() != Placeholder::Screen::chat) return std::nullopt;
    return shown->conversation()->id();
  }

  // The names share a beginning, so one filter can match them all. With up to ten contacts "u1"
  // matches a single id; an eleventh, "u10", would match too.
  static std::vector<QuorvelContactItem> Contacts(int count) {
    std::vector<QuorvelContactItem> contacts;
    for (int i = 0; i < count; ++i) {
      contacts.push_back(Contact("u" + std::to_string(i), "联系人" + std::to_string(i)));
    }
    return contacts;
  }

  std::shared_ptr<StartConversationScreen> screen_;
};

TEST_F(StartConversationTest, WithoutFilterTheFirstEightContactsAreListedAndCounted) {
  open(Contacts(10));
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7"}));
  EXPECT_EQ(screen_->headerView()->resultCountLabel()->text(), "找到 8 位联系人");
  ASSERT_NE(cell(1), nullptr);
  EXPECT_EQ(cell(1)->titleLabel()->text(), "联系人1");
  EXPECT_EQ(cell(1)->subtitleLabel()->text(), "u1");
  EXPECT_EQ(cell(1)->accessibilityIdentifier(), "startConversation.contact.u1");
  EXPECT_EQ(cell(1)->accessibilityLabel(), "联系人1，u1");
  EXPECT_TRUE(cell(1)->presenceDotView()->isHidden());
  EXPECT_TRUE(driver_.exists("startConversation.addFriendButton"));
  EXPECT_TRUE(driver_.exists("startConversation.createGroupButton"));

  // In turn: blanks and case are ignored, a filtered list goes past eight, and no match has a text
  // of its own.
  const std::vector<std::pair<std::string, std::string>> filters = {
      {"  U1 ", "找到 1 位联系人"}, {"联系人", "找到 10 位联系人"}, {"nobody", "暂无匹配结果"}};
  for (const auto& [text, count] : filters) {
    SCOPED_TRACE(text);
    screen_->applyFilter(text);
    EXPECT_EQ(screen_->headerView()->resultCountLabel()->text(), count);
    // The field does not have the focus here, so applyFilter reloads at once and the two lists
    // agree.
    EXPECT_EQ(screen_->shownContacts().size(), screen_->filteredContacts().size());
  }
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(StartConversationTest, WhileTypingTheTableKeepsTheRowsItShowsAndTapsOpenThoseRows) {
  open({Contact("alice", "Alice"), Contact("bob", "Bob"), Contact("carol", "Carol")});
  // Typing leaves the field focused, which is what holds the table's reload back.
  ASSERT_TRUE(driver_.typeText("newConversationUserId", "car"));
  driver_.pump();
  // The count follows the keystrokes, the rows on screen do not.
  EXPECT_EQ(screen_->headerView()->resultCountLabel()->text(), "找到 1 位联系人");
  EXPECT_EQ(screen_->filteredContacts().size(), 1u);
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"alice", "bob", "carol"}));
  EXPECT_EQ(driver_.visibleRows(StartConversationScreen::kTableIdentifier).size(), 3u);

  // The third row still shows Carol, beyond the filtered list's end.
  ASSERT_TRUE(driver_.tapRow(StartConversationScreen::kTableIdentifier, {0, 2}));
  settle();
  EXPECT_EQ(openedKey(), "0:carol");
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(StartConversationTest, AStoreChangeWhileTypingReloadsWithTheCurrentFilter) {
  open({Contact("alice", "Alice"), Contact("bob", "Bob")});
  ASSERT_TRUE(driver_.typeText("newConversationUserId", "bo"));
  driver_.pump();
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"alice", "bob"}));
  // "bo" stays in force: the reload takes in "bobby", keeps "bob" and drops "alice", which had
  // stayed on screen while typing.
  deps_.bridge->contacts.push_back(Contact("bobby", "Bobby"));
  storeReloads();
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"bob", "bobby"}));
  EXPECT_EQ(screen_->headerView()->resultCountLabel()->text(), "找到 2 位联系人");
  EXPECT_EQ(driver_.visibleRows(StartConversationScreen::kTableIdentifier).size(), 2u);
}

TEST_F(StartConversationTest, ATypedIdOpensItsConversationInPlaceOfThisScreen) {
  open({});
  EXPECT_EQ(screen_->headerView()->resultCountLabel()->text(), "暂无匹配结果");
  // Three blanks trim to nothing, so the button brings the toast and the stack stays two deep.
  ASSERT_TRUE(driver_.typeText("newConversationUserId", "   "));
  ASSERT_TRUE(driver_.tap("startConversationButton"));
  driver_.pump();
  EXPECT_TRUE(toasted("请输入用户 ID 或选择联系人"));
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);

  // The contact list is empty, so the chat's title and picture have to come from these lookups by
  // id.
  deps_.bridge->displayNames["stranger"] = "陌生人";
  deps_.bridge->avatarURLs["stranger"] = "https://cdn.example.test/s.png";
  // The Return key takes the same way as the button, and the blanks around the id are dropped.
  screen_->headerView()->userIdField()->setText(" stranger ");
  screen_->headerView()->userIdField()->pressReturn();
  settle();
  ASSERT_EQ(openedKey(), "0:stranger");
  EXPECT_EQ(top()->conversation()->title, "陌生人");
  EXPECT_EQ(top()->conversation()->avatarURL, "https://cdn.example.test/s.png");
  // Going back leads to the screen below this one.
  ASSERT_EQ(navigation_->viewControllers().size(), 2u);
  EXPECT_EQ(navigation_->viewControllers()[0]->title(), "消息");
}

TEST_F(StartConversationTest, AUserChosenInTheUserSearchEndsOnTopOfTheStack) {
  open({});
  ASSERT_TRUE(driver_.tap("startConversationSearchButton"));
  settle();
  ASSERT_NE(top(), nullptr);
  ASSERT_EQ(top()->screen(), Placeholder::Screen::userSearch);
  ASSERT_TRUE(onSelect_);

  // As the user search does: it tells its choice, then pops itself.
  QuorvelUserSearchItem found;
  found.userId = "found";
  // This only queues the opening; the pop below takes the search away first, and settle() then
  // runs the queued block with this screen on top.
  onSelect_(found);
  navigation_->popViewControllerAnimated(true);
  settle();
  EXPECT_EQ(openedKey(), "0:found");
  // Both the search and this screen are gone: the chat lies directly on the first screen.
  ASSERT_EQ(navigation_->viewControllers().size(), 2u);
  EXPECT_EQ(navigation_->viewControllers()[0]->title(), "消息");
}

TEST_F(StartConversationTest, TheShortcutsOpenAddFriendAndGroupCreation) {
  open({});
  ASSERT_TRUE(driver_.tap("startConversation.addFriendButton"));
  settle();
  EXPECT_EQ(navigation_->topViewController()->title(), "添加好友");
  // The shortcut was pushed above this screen, so it has to go before the next button can be
  // tapped.
  navigation_->popViewControllerAnimated(false);
  settle();
  ASSERT_TRUE(driver_.tap("startConversation.createGroupButton"));
  settle();
  ASSERT_NE(top(), nullptr);
  EXPECT_EQ(top()->screen(), Placeholder::Screen::createGroupChat);
}

TEST_F(StartConversationTest, Screenshot) {
  std::vector<QuorvelContactItem> contacts = {Contact("zhangsan", "张三"), Contact("lisi", "李四"),
                                              Contact("wangwu", "王五 🌟"),
                                              Contact("amy", "Amy Chen")};
  // Three cases for the picture: one contact online, one offline, and two without a known state.
  store_->onlineStatusByUserId.set({{"zhangsan", true}, {"lisi", false}});
  open(contacts);
  driver_.resizeWindow(390, 760);
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("start-conversation").empty());
}

}  // namespace
