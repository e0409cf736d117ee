/*
 * Runs the contacts screen inside a tab bar and navigation controller and checks what it shows and
 * where its taps lead. Most tests fill the store or the bridge first and then open the screen, so
 * that the first render already has the data; later edits go through the store and its change
 * notification. Screen work is queued, so each step is followed by a pump or settle before
 * anything is read. How the table was updated is not visible in its cells, so that is read from
 * the screen's log lines instead.
 */
#include "Quorvel/Contacts/ContactsViewController.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Quorvel/Contacts/ContactsTestSession.h"
#include "platform/uikit/tab_bar_controller.h"
#include "tests/support/log_capture.h"

namespace {

using namespace platform::uikit;

// Adds the tab setup and the reading helpers to the shared session. The screen is built by open()
// from whatever store_ holds then, so a test that needs another store must replace it before the
// screen is made.
class ContactsScreenTest : public ContactsTestSession {
 protected:
  // The contacts tab as the second of two, as in the app.
  void open() {
    screen_ = std::make_shared<ContactsViewController>(store_, makers());
    navigation_ = std::make_shared<UINavigationController>(screen_);
    tabs_ = std::make_shared<UITabBarController>();
    // The first tab is a blank controller, so the contacts tab has to be selected by index before
    // it appears.
    tabs_->setViewControllers({std::make_shared<UIViewController>(), navigation_});
    tabs_->setSelectedIndex(1);
    driver_.show(tabs_);
    // Runs the work queued by the appearance, so a test can check the first render as soon as
    // open() returns.
    driver_.pump();
  }
  // The store's lists change as after a reload.
  void change(std::function<void(QuorvelSessionStore&)> edit) {
    // The notification goes out after the edit, so whoever it reaches reads the new lists. The
    // caller still has to pump before looking at the screen.
    edit(*store_);
    store_->postStateDidChange();
  }
  // Gives an empty string both when no view has the identifier and when the view is not a contact
  // cell, so a match with a real name also proves that the cell is on screen.
  std::string name(const std::string& identifier) {
    auto cell = std::dynamic_pointer_cast<QuorvelContactCell>(driver_.find(identifier));
    return cell ? cell->nameLabel()->text() : "";
  }
  // Collects, in order, what the screen logged about its table updates. The prefix is 15
  // characters long, so "Contacts list: reloaded" yields "reloaded"; lines without the prefix are
  // skipped.
  std::vector<std::string> tableChanges(LogCapture& log) {
    std::vector<std::string> changes;
    for (const CapturedLine& line : log.lines()) {
      const auto at = line.text.find("Contacts list: ");
      if (at != std::string::npos) changes.push_back(line.text.substr(at + 15));
    }
    return changes;
  }
  // Flattens the sections into one list of ids in display order. It reads the screen's model and
  // not its cells, so rows scrolled out of view count too.
  std::vector<std::string> rowIds() {
    std::vector<std::string> ids;
    for (const auto& section : screen_->sections()) {
      for (const auto& row : section.rows) ids.push_back(ContactsList::rowId(row));
    }
    return ids;
  }

  std::shared_ptr<ContactsViewController> screen_;
  std::shared_ptr<UITabBarController> tabs_;
};

TEST_F(ContactsScreenTest, NothingListedShowsTheEmptyStateAndNoIndex) {
  open();
  EXPECT_TRUE(screen_->sections().empty());
  EXPECT_EQ(driver_.text("contacts.emptyStateTitle"), "还没有好友");
  EXPECT_EQ(driver_.text("contacts.emptyStateSubtitle"), "添加好友后，他们会出现在这里");
  EXPECT_TRUE(driver_.exists("contacts.emptyAddFriendButton"));
  // The titles are absent altogether, not an empty list.
  EXPECT_EQ(screen_->sectionIndexTitles(), std::nullopt);
  EXPECT_FALSE(driver_.exists("contacts.index.A"));
  EXPECT_EQ(screen_->tableView()->accessibilityValue(), "暂无联系人索引");
  // With nothing to count, each shortcut explains itself instead of showing a zero.
  EXPECT_EQ(screen_->headerView()->friendRequestButton()->subtitleLabelView()->text(),
            "暂无待处理申请");
  EXPECT_EQ(screen_->headerView()->groupChatButton()->subtitleLabelView()->text(),
            "查看群聊或发起群聊");
  EXPECT_EQ(screen_->headerView()->addFriendButton()->subtitleLabelView()->text(),
            "从这里开始添加联系人");
  EXPECT_EQ(deps_.bridge->log.count("loadChannels"), 1u) << "the channels are read once, fresh";

  ASSERT_TRUE(driver_.tap("contacts.emptyAddFriendButton"));
  settle();
  EXPECT_EQ(navigation_->topViewController()->title(), "添加好友");
}

TEST_F(ContactsScreenTest, TheListIsFiledByKindAndLetterWithChineseNames) {
  // The flag that ends r1's contact makes it a robot, so it leaves the users' section, which keeps
  // the other four.
  store_->contacts.set({Contact("u1", "张伟", "Z"), Contact("u2", "李娜", "L"),
                        Contact("u3", "Émile", "E"), Contact("u4", "9lives", "#"),
                        Contact("r1", "小助手", "X", true)});
  QuorvelConversationItem room;
  room.conversationType = 2;
  room.targetId = "room1";
  room.title = "周末聊天室";
  store_->conversations.set({room});
  QuorvelConversationItem group;
  group.conversationType = 1;
  group.targetId = "g1";
  group.title = "项目组";
  store_->groupChats.set({group});
  QuorvelChannelItem channel;
  channel.channelId = "c1";
  channel.name = "Quorvel 新闻";
  // The channels go into the bridge and not the store, because opening the screen loads them from
  // there.
  deps_.bridge->channels = {channel};
  store_->friendRequestUnreadCount.set(3);
  user("r1", 1, true);
  open();

  std::vector<std::string> titles;
  for (const auto& section : screen_->sections()) titles.push_back(section.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"用户", "机器人", "聊天室", "频道"}));
  EXPECT_TRUE(driver_.exists("contacts.section.用户"));
  EXPECT_FALSE(driver_.exists("contacts.conversation.1:g1")) << "groups are not listed";
  // The index merges the letters of all sections: E, L, Z and # come from the users, X from the
  // robot and Q from the channel's name. The chatroom adds no new letter, and # sorts last.
  EXPECT_EQ(screen_->sectionIndexTitles(),
            (std::vector<std::string>{"E", "L", "Q", "X", "Z", "#"}));
  EXPECT_TRUE(driver_.exists("contacts.index.#"));
  EXPECT_EQ(screen_->tableView()->accessibilityValue(), "可用字母索引：E、L、Q、X、Z、#");
  EXPECT_EQ(name("contacts.contact.u1"), "张伟");
  EXPECT_FALSE(driver_.keepScreenshot("contacts_tab").empty());
  // A table holds cells only for rows in view, so the robots' section is scrolled up before its
  // cell is looked for.
  screen_->tableView()->scrollToRowAt({1, 0}, UITableViewScrollPosition::top, false);
  driver_.pump();
  ASSERT_TRUE(driver_.exists("contacts.contact.r1"));
  EXPECT_EQ(driver_.find("contacts.contact.r1")->accessibilityLabel(), "机器人，小助手，已认证");
  EXPECT_EQ(driver_.find("contacts.conversation.2:room1")->accessibilityLabel(),
            "聊天室，周末聊天室");
  EXPECT_EQ(screen_->makeSectionHeaderView(0)->accessibilityLabel(), "用户，4 项");
  EXPECT_EQ(screen_->headerView()->friendRequestButton()->subtitleLabelView()->text(),
            "3 条待处理");
  // The group is counted here although the list leaves it out.
  EXPECT_EQ(screen_->headerView()->groupChatButton()->subtitleLabelView()->text(),
            "1 个群聊，可继续发起群聊");
  EXPECT_EQ(navigation_->tabBarItem()->badgeValue(), "3");
  EXPECT_TRUE(driver_.find("contacts.emptyStateTitle") == nullptr);

  // At zero the badge is removed, not set to "0".
  change([](QuorvelSessionStore& s) { s.friendRequestUnreadCount.set(0); });
  driver_.pump();
  EXPECT_EQ(navigation_->tabBarItem()->badgeValue(), std::nullopt);

  // A tap on a letter without rows goes to the next one listed.
  EXPECT_EQ(screen_->sectionForIndexTitle("M", 0), 3) << "Q, the channel's";
  // Both calls pass position 0 and yet get different sections, so it is the title that decides.
  EXPECT_EQ(screen_->sectionForIndexTitle("Z", 0), 0) << "the first row filed under Z";
}

// The first reloads come while the transliteration the contacts are filed by
// is still being made, and leave the contacts for later. The tab, made but
// not shown, waits for neither; shown, it has every contact in its section
// and letter at once, and they stay so once the transliteration is made.
TEST_F(ContactsScreenTest, ContactsLeftForLaterAreReadWhenTheScreenIsShown) {
  // Both locals are captured by reference below, so clearing the flag later changes the answer the
  // store gets the next time it asks.
  bool preparing = true;
  std::vector<std::function<void()>> waiting;
  QuorvelSessionStoreDependencies d = deps_.dependencies();
  d.notificationCenter = &platform::foundation::NotificationCenter::Default();
  // True means the transliteration is still being made, and the callback is kept to be run by
  // hand. False means it is ready, and the callback is dropped without being run.
  d.whenLatinTransformPrepared = [&](std::function<void()> prepared) {
    if (preparing) waiting.push_back(std::move(prepared));
    return preparing;
  };
  // The dependencies are handed over at creation, so the fixture's store is replaced before the
  // screen is built on it.
  store_ = QuorvelSessionStore::create(std::move(d));
  store_->loginSession.set(
      QuorvelLoginSession{"me", "tok", false, "im.example.test", 1883, std::nullopt});
  deps_.bridge->contacts = {Contact("u1", "张伟", ""), Contact("u2", "Amy", "")};
  QuorvelConversationItem room;
  room.conversationType = 2;
  room.targetId = "room1";
  room.title = "周末聊天室";
  deps_.bridge->conversations = {room};

  // This repeats open() without selecting the second tab, so the blank one stays in front and the
  // contacts view is not loaded.
  screen_ = std::make_shared<ContactsViewController>(store_, makers());
  navigation_ = std::make_shared<UINavigationController>(screen_);
  tabs_ = std::make_shared<UITabBarController>();
  tabs_->setViewControllers({std::make_shared<UIViewController>(), navigation_});
  driver_.show(tabs_);
  store_->reloadSocialState(false, false);
  driver_.pump();
  EXPECT_FALSE(screen_->isViewLoaded());
  EXPECT_EQ(deps_.bridge->log.count("loadContacts"), 0u);
  EXPECT_TRUE(store_->contacts.get().empty());
  // Exactly one callback waits, which is what lets the test run the preparation's end with a
  // single call below.
  ASSERT_EQ(waiting.size(), 1u);

  // The preparation is still going on here, so it is the appearance alone that gets the contacts
  // read.
  tabs_->setSelectedIndex(1);
  driver_.pump();
  // Takes the rows, the index titles and the spoken index together, so one comparison before and
  // one after the preparation shows that nothing shifted.
  const auto shown = [this] {
    return std::make_tuple(rowIds(), screen_->sectionIndexTitles(),
                           screen_->tableView()->accessibilityValue());
  };
  // Amy comes before 张伟 although the bridge lists them the other way round: rows follow their
  // letters, A before Z.
  const auto expected = std::make_tuple(
      std::vector<std::string>{"contact:u2", "contact:u1", "conversation:2:room1"},
      std::optional<std::vector<std::string>>({"A", "Z"}), std::string("可用字母索引：A、Z"));
  EXPECT_EQ(shown(), expected);
  EXPECT_EQ(deps_.bridge->log.count("loadContacts"), 1u);

  // The flag is cleared before the callback runs, so a store that asks again from inside it hears
  // that the transliteration is ready.
  preparing = false;
  waiting.front()();
  driver_.pump();
  EXPECT_EQ(shown(), expected);
  EXPECT_EQ(deps_.bridge->log.count("loadContacts"), 1u);
}

TEST_F(ContactsScreenTest, TypingThatDropsOneMatchDeletesOneRowAndReloadsNothing) {
  store_->contacts.set(
      {Contact("u1", "Amy", "A"), Contact("u2", "Amanda", "A"), Contact("u3", "Bob", "B")});
  open();
  ASSERT_TRUE(driver_.typeText("contacts.searchBar.field", "am"));
  driver_.pump();
  ASSERT_EQ(screen_->sections().size(), 1u);
  EXPECT_EQ(screen_->sections()[0].title, "搜索结果");
  EXPECT_EQ(rowIds(), (std::vector<std::string>{"contact:u1", "contact:u2"}));
  EXPECT_EQ(screen_->sectionIndexTitles(), std::nullopt) << "no index while searching";

  // Capturing starts only now, so the updates made by opening the screen and entering the search
  // are not counted.
  LogCapture log;
  // Typing appends, so the query goes from "am" to "ama". Amanda still matches and Amy does not,
  // which makes one deletion.
  ASSERT_TRUE(driver_.typeText("contacts.searchBar.field", "a"));
  driver_.pump();
  EXPECT_EQ(rowIds(), std::vector<std::string>{"contact:u2"});
  EXPECT_EQ(tableChanges(log), std::vector<std::string>{"0 moved, 1 deleted, 0 inserted"});
  EXPECT_TRUE(driver_.faults().empty());
  EXPECT_EQ(name("contacts.contact.u2"), "Amanda");

  log.Clear();
  // The query is "am" again, so Amy's row returns as one insertion and Amanda's stays put.
  ASSERT_TRUE(driver_.deleteBackward("contacts.searchBar.field"));
  driver_.pump();
  EXPECT_EQ(tableChanges(log), std::vector<std::string>{"0 moved, 0 deleted, 1 inserted"});
  EXPECT_EQ(name("contacts.contact.u1"), "Amy");

  log.Clear();
  // The query becomes "amzzz", which nobody matches. The empty state then speaks of the search and
  // offers no button to add a friend.
  ASSERT_TRUE(driver_.typeText("contacts.searchBar.field", "zzz"));
  driver_.pump();
  EXPECT_EQ(driver_.text("contacts.emptyStateTitle"), "没有匹配的联系人");
  EXPECT_EQ(driver_.text("contacts.emptyStateSubtitle"), "换个关键词试试");
  EXPECT_FALSE(driver_.exists("contacts.emptyAddFriendButton"));
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(ContactsScreenTest, AUserWhoBecomesARobotReloadsAllDataAtOnce) {
  store_->contacts.set(
      {Contact("u1", "Amy", "A"), Contact("u2", "Bob", "B"), Contact("r1", "Helper", "H", true)});
  open();
  // A second pump lets work queued during the first finish, so it does not end up in the log
  // captured next.
  driver_.pump();

  LogCapture log;
  // Bob keeps his id but moves from the users to the robots. A row that crosses sections is not
  // handled as a row move; it reloads the table.
  change([](QuorvelSessionStore& s) {
    s.contacts.set({Contact("u1", "Amy", "A"), Contact("u2", "Bob", "B", true),
                    Contact("r1", "Helper", "H", true)});
  });
  driver_.pump();
  std::vector<std::string> changes = tableChanges(log);
  // Stops the test here if nothing was logged, since front() on an empty vector is undefined.
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front(), "reloaded, a row changed its section");
  EXPECT_EQ(driver_.find("contacts.contact.u2")->accessibilityLabel(), "机器人，Bob");

  // A rename in place refills the cell before the full pass that follows.
  log.Clear();
  // Only Amy's name changes; ids, order and sections stay as they were. Refilling her cell logs
  // nothing, so the one line expected comes from the pass that follows.
  change([](QuorvelSessionStore& s) {
    s.contacts.set({Contact("u1", "Amy Lee", "A"), Contact("u2", "Bob", "B", true),
                    Contact("r1", "Helper", "H", true)});
  });
  driver_.pump();
  changes = tableChanges(log);
  EXPECT_EQ(changes, std::vector<std::string>{"reloaded"}) << "only the window's second pass";
  EXPECT_EQ(name("contacts.contact.u1"), "Amy Lee");
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(ContactsScreenTest, RowsAndShortcutsOpenTheirScreens) {
  store_->contacts.set({Contact("u1", "Amy", "A")});
  QuorvelConversationItem room;
  room.conversationType = 2;
  room.targetId = "room1";
  room.title = "Room";
  store_->conversations.set({room});
  open();

  ASSERT_TRUE(driver_.tapRow("contactsList", {0, 0}));
  settle();
  EXPECT_EQ(navigation_->topViewController()->title(), "好友详情");
  navigation_->popToRootViewControllerAnimated(false);
  driver_.pump();

  // Pairs each shortcut with the screen it must open, so one loop covers them all.
  const struct {
    const char* button;
    Placeholder::Screen screen;
  } shortcuts[] = {{"contacts.friendRequestsButton", Placeholder::Screen::friendRequests},
                   {"contacts.groupChatsButton", Placeholder::Screen::groupChats},
                   {"contacts.channelsButton", Placeholder::Screen::channelList}};
  for (const auto& s : shortcuts) {
    SCOPED_TRACE(s.button);
    ASSERT_TRUE(driver_.tap(s.button));
    settle();
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->screen(), s.screen);
    // Goes back to the list, so the next shortcut is there to be tapped.
    navigation_->popToRootViewControllerAnimated(false);
    driver_.pump();
  }

  // A chatroom whose conversation is already open is gone back to.
  ASSERT_TRUE(driver_.tapRow("contactsList", {1, 0}));
  settle();
  // Kept so that the end of the test can tell this very controller from a new one for the same
  // chatroom.
  auto chat = navigation_->topViewController();
  ASSERT_NE(top(), nullptr);
  EXPECT_EQ(top()->conversation()->id(), "2:room1");
  // Covers the chat, leaving three controllers on the stack: the contacts, the chat and the blank
  // one.
  navigation_->pushViewController(std::make_shared<UIViewController>(), false);
  driver_.pump();
  // The list is now buried under two screens, so the delegate is called directly instead of
  // tapping a row. With no robots listed, the chatrooms are section 1.
  screen_->didSelectRowAt(*screen_->tableView(), {1, 0});
  settle();
  EXPECT_EQ(navigation_->topViewController(), chat);
  // Going back to the chat drops the blank controller and leaves two. Pushing a second chat would
  // have made four.
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
}

}  // namespace
