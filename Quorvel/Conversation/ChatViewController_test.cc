// The conversation screen headless: a session store on the recording fakes
// posting on the default centre (as the app's does), connected and signed in
// as "me", the screen pushed on a navigation stack over a root screen, the
// main queue on the driver's virtual clock.
#include "Quorvel/Conversation/ChatViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/ChatViewControllerTestSession.h"
#include "Quorvel/MessageViews/QuorvelDateSeparatorCell.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/whitespace.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/closed_loopback_port.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"

namespace {

using platform::foundation::NotificationCenter;
using namespace platform::uikit;
using Kind = QuorvelMessageContentKind::Case;

// 2025-03-10 09:00 in Shanghai.
constexpr int64_t kChatMorning = 1741568400000;
constexpr int64_t kMinute = 60000;
// 2026-12-16: the day rows are read on it.
constexpr int64_t kLater = 1797400000000;

QuorvelDisplayMessage Message(int64_t messageId, int64_t sentAt, const std::string& sender = "bob",
                              bool outgoing = false, const std::string& text = "你好") {
  QuorvelDisplayMessage m;
  m.id = "message:" + std::to_string(messageId);
  m.messageId = messageId;
  m.messageUid = messageId > 0 ? 1000 + messageId : 0;
  m.senderUserId = sender;
  m.senderDisplayName = sender == "me" ? "我" : sender == "bob" ? "鲍勃" : sender;
  m.text = text;
  m.sentAt = sentAt;
  m.isOutgoing = outgoing;
  m.status = 1;
  m.contentKind = Kind::text;
  return m;
}

std::vector<std::string> Texts(const std::vector<ChatDisplayRow>& rows) {
  std::vector<std::string> out;
  for (const ChatDisplayRow& row : rows) {
    out.push_back(row.kind == ChatDisplayRow::Kind::date ? "[" + row.dateText + "]"
                                                         : std::to_string(row.display.messageId));
  }
  return out;
}

class ChatScreenTest : public ChatScreenSession {
 protected:
  // The rows' own message maker, before the fixture's.
  template <typename... Args>
  static QuorvelDisplayMessage Message(Args&&... args) {
    return ::Message(std::forward<Args>(args)...);
  }

  ChatScreens screens() override {
    ChatScreens screens;
    screens.friendDetail = [this](auto store, const std::string& userId) {
      friendDetailsOpened_.push_back(userId);
      return std::make_shared<BaseViewController>(std::move(store));
    };
    return screens;
  }
  // The store's list replaced, as a reload would, and the render run.
  void storeHolds(const std::vector<QuorvelDisplayMessage>& messages) {
    auto all = store_->messagesByConversation.get();
    all[screen_->conversation().id()] = messages;
    store_->messagesByConversation.set(all);
    store_->postStateDidChange();
    settle();
  }
  // The table's rows as the cells show them: day texts in brackets,
  // message rows by the local id their cell was configured with.
  std::vector<std::string> shownRows() const {
    std::vector<std::string> out;
    for (const NSIndexPath& path : screen_->tableView()->indexPathsForVisibleRows()) {
      auto cell = screen_->tableView()->cellForRowAt(path);
      if (auto* day = dynamic_cast<QuorvelDateSeparatorCell*>(cell.get())) {
        out.push_back("[" + day->pillLabel->text() + "]");
      } else if (auto* message = dynamic_cast<QuorvelMessageCell*>(cell.get())) {
        out.push_back(message->configuredMessage
                          ? std::to_string(message->configuredMessage->messageId)
                          : "?");
      }
    }
    return out;
  }
  size_t sends(const std::string& name) const { return deps_.im.log.count(name); }

  std::vector<std::string> friendDetailsOpened_;
};

// Rows ---------------------------------------------------------------------

TEST(ChatDisplayRowsTest, DayRowsAndTheUnreadMarker) {
  Theme::setTimeZoneID("Asia/Shanghai");
  const int64_t lateEvening = kChatMorning + 14 * 60 * kMinute + 59 * kMinute;  // 23:59
  struct Case {
    const char* name;
    std::vector<QuorvelDisplayMessage> messages;
    int64_t firstUnread;
    std::vector<std::string> rows;
  } cases[] = {
      {"empty", {}, 0, {}},
      {"one day, one day row",
       {Message(1, kChatMorning), Message(2, kChatMorning + kMinute)},
       0,
       {"[2025年03月10日]", "1", "2"}},
      {"just after midnight is a new day, though the two are one run",
       {Message(1, lateEvening), Message(2, lateEvening + 2 * kMinute)},
       0,
       {"[2025年03月10日]", "1", "[2025年03月11日]", "2"}},
      {"undated messages first: one empty day row, then the dated day",
       {Message(1, 0), Message(2, 0), Message(3, kChatMorning)},
       0,
       {"[]", "1", "2", "[2025年03月10日]", "3"}},
      {"the marker stands after the day row, before the first unread",
       {Message(1, kChatMorning), Message(2, kChatMorning + kMinute),
        Message(3, kChatMorning + 2 * kMinute)},
       2,
       {"[2025年03月10日]", "1", "[未读消息]", "2", "3"}},
      {"a first unread message that starts a day",
       {Message(1, kChatMorning), Message(2, lateEvening + 2 * kMinute)},
       2,
       {"[2025年03月10日]", "1", "[2025年03月11日]", "[未读消息]", "2"}},
      {"an unknown first unread message gives no marker",
       {Message(1, kChatMorning)},
       9,
       {"[2025年03月10日]", "1"}},
      {"a day coming back repeats its label",
       {Message(1, kChatMorning), Message(2, kChatMorning + 86400000), Message(3, kChatMorning)},
       0,
       {"[2025年03月10日]", "1", "[2025年03月11日]", "2", "[2025年03月10日]", "3"}},
  };
  for (const Case& c : cases) {
    const auto rows = ChatViewController::makeDisplayRows(c.messages, c.firstUnread, kLater);
    EXPECT_EQ(Texts(rows), c.rows) << c.name;
    for (const ChatDisplayRow& row : rows) {
      if (row.kind != ChatDisplayRow::Kind::message) continue;
      ASSERT_LT(row.index, c.messages.size()) << c.name;
      EXPECT_EQ(c.messages[row.index], row.display) << c.name;
    }
  }
  Theme::setTimeZoneID("");
}

TEST(ChatDisplayRowsTest, RowIdentities) {
  QuorvelDisplayMessage local = Message(7, kChatMorning);
  QuorvelDisplayMessage synced = Message(0, kChatMorning);
  synced.messageUid = 42;
  QuorvelDisplayMessage neither = Message(0, kChatMorning);
  neither.messageUid = 0;
  neither.id = "pending-1";
  EXPECT_EQ(ChatViewController::rowIdentity(ChatDisplayRow::date("今天")), "date:今天");
  EXPECT_EQ(ChatViewController::rowIdentity(ChatDisplayRow::message(local, 0)), "message:7");
  EXPECT_EQ(ChatViewController::rowIdentity(ChatDisplayRow::message(synced, 0)), "uid:42");
  EXPECT_EQ(ChatViewController::rowIdentity(ChatDisplayRow::message(neither, 0)), "pending-1");
}

TEST_F(ChatScreenTest, GroupPositionsJoinRunsUpToFiveMinutesAndNeverAcrossAFailedSend) {
  QuorvelDisplayMessage failed = Message(5, kChatMorning + 20 * kMinute, "me", true);
  failed.status = 2;
  open(Conversation(1, "g1"), {Message(1, kChatMorning), Message(2, kChatMorning + kMinute),
                               Message(3, kChatMorning + kMinute + 300000),
                               Message(4, kChatMorning + 2 * kMinute + 600001),
                               Message(6, kChatMorning + 19 * kMinute, "me", true), failed,
                               Message(7, kChatMorning + 21 * kMinute, "me", true),
                               Message(8, kChatMorning + 21 * kMinute, "bob", true)});
  using P = QuorvelMessageGroupPosition;
  const std::vector<P> expected = {P::first,  P::middle, P::last,   P::single,
                                   P::single, P::single, P::single, P::single};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(screen_->messageGroupPosition(i), expected[i]) << i;
  }
}

// Rendering ----------------------------------------------------------------

TEST_F(ChatScreenTest, AnEmptyConversationShowsNoRowsUntilItsFirstMessageArrives) {
  open(Conversation(0, "bob"));
  EXPECT_TRUE(screen_->renderedDisplayRows().empty());
  EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 0);
  storeHolds({Message(1, kChatMorning)});
  const ChatDisplayRow day = screen_->makeDisplayRows({Message(1, kChatMorning)})[0];
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"[" + day.dateText + "]", "1"}));
}

TEST_F(ChatScreenTest, ChangesWithinTheWindowGiveOneRenderAndOtherStoresNone) {
  open(Conversation(0, "bob"), {Message(1, kChatMorning)});
  const int before = screen_->coalescedRenderCount();
  for (int i = 0; i < 10; ++i) {
    store_->postStateDidChange();
    driver_.advance(0.007);
  }
  driver_.advance(0.1);
  EXPECT_EQ(screen_->coalescedRenderCount(), before + 1);

  // Another store's change notification is not this screen's.
  SessionStoreTestDependencies otherDeps;
  QuorvelSessionStoreDependencies d = otherDeps.dependencies();
  d.notificationCenter = &NotificationCenter::Default();
  auto other = QuorvelSessionStore::create(std::move(d));
  driver_.pump();
  const int afterOwn = screen_->coalescedRenderCount();
  other->postStateDidChange();
  driver_.advance(0.2);
  EXPECT_EQ(screen_->coalescedRenderCount(), afterOwn);
  otherDeps.dropPendingRequests();
  other.reset();
  driver_.pump();
}

TEST_F(ChatScreenTest, RandomEditsReachTheCheckedTableWithoutInconsistency) {
  std::vector<QuorvelDisplayMessage> messages;
  int64_t nextId = 1;
  for (; nextId <= 12; ++nextId)
    messages.push_back(Message(nextId, kChatMorning + nextId * kMinute));
  open(Conversation(1, "g1"), messages);
  driver_.resizeWindow(390, 2400);  // every row in view, so every cell is checked

  std::mt19937 random(83);
  for (int round = 0; round < 200; ++round) {
    const int edit = int(random() % 6);
    if (edit == 0 || messages.empty()) {  // a new message at the end
      messages.push_back(Message(nextId, kChatMorning + nextId * 7 * kMinute));
      ++nextId;
    } else if (edit == 1) {  // one removed
      messages.erase(messages.begin() + long(random() % messages.size()));
    } else if (edit == 2) {  // history paged in at the top
      messages.insert(messages.begin(), Message(nextId, kChatMorning - nextId * 3600000));
      ++nextId;
    } else if (edit == 3) {  // a pending message gets its local id
      QuorvelDisplayMessage& m = messages[random() % messages.size()];
      m.messageId = m.messageId > 0 ? 0 : nextId++;
      m.messageUid = 0;
      m.id = "pending:" + std::to_string(nextId++);
    } else if (edit == 4) {  // two swap places (a resort by time)
      std::swap(messages[random() % messages.size()], messages[random() % messages.size()]);
    } else {  // a receipt, nothing structural
      messages[random() % messages.size()].isRead = true;
    }
    storeHolds(messages);
    ASSERT_TRUE(driver_.faults().empty()) << "round " << round << ": " << driver_.faults()[0];
    const auto expected = screen_->makeDisplayRows(messages);
    ASSERT_EQ(screen_->tableView()->numberOfRowsInSection(0), int(expected.size()));
    std::vector<std::string> wanted;
    for (const NSIndexPath& path : screen_->tableView()->indexPathsForVisibleRows()) {
      const ChatDisplayRow& row = expected.at(size_t(path.row));
      wanted.push_back(row.kind == ChatDisplayRow::Kind::date
                           ? "[" + row.dateText + "]"
                           : std::to_string(row.display.messageId));
    }
    ASSERT_FALSE(wanted.empty());
    ASSERT_EQ(shownRows(), wanted) << "round " << round;
  }
}

// The screen keeps the rows it shows across renders: new rows are inserted,
// only cells whose message, neighbours or run changed are configured and
// measured again. Whatever the order of changes, every row in view must
// look as a row made afresh from the store's list would: its message, its
// place in its sender's run, its spacing and its height.
TEST_F(ChatScreenTest, RowsKeptAcrossChangesMatchRowsMadeAfresh) {
  using Messages = std::vector<QuorvelDisplayMessage>;
  int64_t nextId = 1;
  int64_t clock = kChatMorning;
  Messages messages;
  for (; nextId <= 6; ++nextId) messages.push_back(Message(nextId, clock += kMinute));
  open(Conversation(1, "g1"), messages);
  driver_.resizeWindow(390, 2400);  // every row in view, so every cell is checked
  settle();

  auto arrival = [&](const std::string& sender, int64_t gap) {
    clock += gap;
    messages.push_back(Message(nextId++, clock, sender, sender == "me"));
  };
  auto any = [&](std::mt19937& random) -> QuorvelDisplayMessage& {
    return messages[random() % messages.size()];
  };
  struct Edit {
    const char* name;
    std::function<void(std::mt19937&)> apply;
  };
  const Edit edits[] = {
      // Joins the last run: the row before it changes its place in the run.
      {"arrival in the run", [&](std::mt19937&) { arrival("bob", 1000); }},
      {"arrival of another sender", [&](std::mt19937&) { arrival("carol", 1000); }},
      {"own message", [&](std::mt19937&) { arrival("me", 1000); }},
      {"arrival after a pause", [&](std::mt19937&) { arrival("bob", 300001); }},
      {"arrival on the next day", [&](std::mt19937&) { arrival("bob", 86400000); }},
      {"a read mark", [&](std::mt19937& random) { any(random).isRead = true; }},
      {"a recall",  // the row before a redacted one spaces itself compactly
       [&](std::mt19937& random) {
         QuorvelDisplayMessage& m = any(random);
         m.contentKind = Kind::recalled;
         m.text = "撤回了一条消息";
       }},
      {"a longer text",
       [&](std::mt19937& random) {
         any(random).text = "一条很长的消息，长到要折成好几行才能放下它的每一个字";
       }},
      {"the oldest leaves the newest page",
       [&](std::mt19937&) {
         if (messages.size() > 1) messages.erase(messages.begin());
       }},
      {"one deleted in the middle",
       [&](std::mt19937& random) {
         if (messages.size() > 2)
           messages.erase(messages.begin() + long(1 + random() % (messages.size() - 2)));
       }},
  };

  std::mt19937 random(97);
  for (int round = 0; round < 120; ++round) {
    const Edit& edit = edits[random() % std::size(edits)];
    edit.apply(random);
    while (messages.size() > 14) messages.erase(messages.begin());
    storeHolds(messages);
    const std::string where = std::string("round ") + std::to_string(round) + ", " + edit.name;
    ASSERT_TRUE(driver_.faults().empty()) << where << ": " << driver_.faults()[0];

    const std::vector<ChatDisplayRow> afresh = screen_->makeDisplayRows(messages);
    ASSERT_EQ(screen_->renderedDisplayRows(), afresh) << where;
    UITableView& table = *screen_->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), int(afresh.size())) << where;
    ASSERT_EQ(table.indexPathsForVisibleRows().size(), afresh.size()) << where;
    const double width = table.bounds().width;
    for (const NSIndexPath& path : table.indexPathsForVisibleRows()) {
      const ChatDisplayRow& row = afresh[size_t(path.row)];
      auto cell = table.cellForRowAt(path);
      if (row.kind == ChatDisplayRow::Kind::date) {
        auto* day = dynamic_cast<QuorvelDateSeparatorCell*>(cell.get());
        ASSERT_NE(day, nullptr) << where << ", row " << path.row;
        EXPECT_EQ(day->pillLabel->text(), row.dateText) << where << ", row " << path.row;
        continue;
      }
      auto* shown = dynamic_cast<QuorvelMessageCell*>(cell.get());
      ASSERT_NE(shown, nullptr) << where << ", row " << path.row;
      // The same message made into a new cell and measured as the table does.
      auto made = std::make_shared<QuorvelMessageCell>();
      screen_->configureMessageCell(*made, row.display, row.index);
      made->setFrame({0, 0, width, 72});
      made->layoutIfNeeded();
      const double height = made->sizeThatFits({width, 1e6}).height;
      const std::string at = where + ", message " + std::to_string(row.display.messageId);
      EXPECT_EQ(shown->configuredMessage, made->configuredMessage) << at;
      EXPECT_EQ(shown->configuredGroupPosition, made->configuredGroupPosition) << at;
      EXPECT_EQ(shown->configuredHasFollowingMessage, made->configuredHasFollowingMessage) << at;
      EXPECT_EQ(shown->configuredUsesCompactBottomSpacing, made->configuredUsesCompactBottomSpacing)
          << at;
      EXPECT_EQ(cell->frame().height, height) << at;
    }
    if (HasFailure()) return;
  }
}

TEST_F(ChatScreenTest, ReceiptsOnlyReconfigureTheVisibleCells) {
  open(Conversation(0, "bob"), {Message(1, kChatMorning, "me", true)});
  auto cell = screen_->tableView()->cellForRowAt({0, 1});
  ASSERT_TRUE(cell);
  QuorvelDisplayMessage read = Message(1, kChatMorning, "me", true);
  read.isRead = true;
  storeHolds({read});
  EXPECT_EQ(screen_->tableView()->cellForRowAt({0, 1}), cell) << "no row was made anew";
  auto* message = dynamic_cast<QuorvelMessageCell*>(cell.get());
  ASSERT_NE(message, nullptr);
  ASSERT_TRUE(message->configuredMessage);
  EXPECT_TRUE(message->configuredMessage->isRead);
}

TEST_F(ChatScreenTest, MessagesArrivingWhileScrolledUpAreCountedUntilTheBottomIsSeen) {
  std::vector<QuorvelDisplayMessage> messages;
  for (int64_t i = 1; i <= 40; ++i) messages.push_back(Message(i, kChatMorning + i * kMinute));
  open(Conversation(0, "bob"), messages);
  EXPECT_TRUE(screen_->isNearBottom());
  EXPECT_EQ(screen_->navigationUnreadCount(), 0);
  ASSERT_TRUE(driver_.scrollTo("messageList", 0));
  ASSERT_FALSE(screen_->isNearBottom());

  messages.push_back(Message(41, kChatMorning + 41 * kMinute));
  messages.push_back(Message(42, kChatMorning + 42 * kMinute, "me", true));
  messages.push_back(Message(43, kChatMorning + 43 * kMinute));
  const size_t readMarks = deps_.bridge->log.count("syncConversationReadStatus");
  storeHolds(messages);
  EXPECT_EQ(screen_->navigationUnreadCount(), 2) << "own messages are never unseen";
  EXPECT_EQ(driver_.text("chatUnreadBadge"), "2");
  EXPECT_FALSE(screen_->isNearBottom()) << "no scroll while the user reads history";
  EXPECT_EQ(deps_.bridge->log.count("syncConversationReadStatus"), readMarks);

  screen_->scrollToLatestMessage();
  settle();
  EXPECT_EQ(screen_->navigationUnreadCount(), 0);
  EXPECT_FALSE(driver_.exists("chatUnreadBadge"));
  EXPECT_GT(deps_.bridge->log.count("syncConversationReadStatus"), readMarks);
}

TEST_F(ChatScreenTest, TheWheelAndKeysMoveTheConversationAndArrivalsLeaveAReaderInPlace) {
  using platform::uikit::driving::Key;
  std::vector<QuorvelDisplayMessage> messages;
  for (int64_t i = 1; i <= 40; ++i) messages.push_back(Message(i, kChatMorning + i * kMinute));
  open(Conversation(0, "bob"), messages);
  // The composer has the keyboard, as it has on the desktop while one reads.
  ASSERT_TRUE(screen_->textView()->becomeFirstResponder());
  settle();
  UITableView& list = *screen_->tableView();
  ASSERT_TRUE(screen_->isNearBottom());

  const double bottom = list.contentOffset().y;
  ASSERT_TRUE(driver_.turnWheel("messageList", -1));
  const double wheeled = list.contentOffset().y;
  EXPECT_DOUBLE_EQ(wheeled, bottom - 3 * list.estimatedRowHeight());
  // Page Up from the composer: what the list shows, less one row kept.
  driver_.pressKey(Key::pageUp);
  const double reading = list.contentOffset().y;
  const UIEdgeInsets inset = list.adjustedContentInset();
  EXPECT_DOUBLE_EQ(reading, wheeled - (list.bounds().height - inset.top - inset.bottom -
                                       list.estimatedRowHeight()));

  // A message arrives while the person reads further up: the view stays.
  messages.push_back(Message(41, kChatMorning + 41 * kMinute));
  storeHolds(messages);
  EXPECT_DOUBLE_EQ(list.contentOffset().y, reading);
  EXPECT_EQ(screen_->navigationUnreadCount(), 1);

  // End, from the empty composer, goes to the newest message.
  driver_.pressKey(Key::end);
  settle();
  EXPECT_TRUE(screen_->isNearBottom());
  EXPECT_EQ(shownRows().back(), "41");
  EXPECT_EQ(screen_->navigationUnreadCount(), 0);
  // Back at the bottom, arrivals are followed again.
  messages.push_back(Message(42, kChatMorning + 42 * kMinute));
  storeHolds(messages);
  EXPECT_TRUE(screen_->isNearBottom());
  EXPECT_EQ(shownRows().back(), "42");
}

TEST_F(ChatScreenTest, TheNewestMessageStaysInViewAfterASendAndWhenTheLastRowGrows) {
  std::vector<QuorvelDisplayMessage> messages;
  for (int64_t i = 1; i <= 40; ++i) messages.push_back(Message(i, kChatMorning + i * kMinute));
  open(Conversation(0, "bob"), messages);
  UITableView& table = *screen_->tableView();
  // The last row's bottom at the bottom of what is shown, and its cell drawn.
  const auto newestInView = [&] {
    const int last = table.numberOfRowsInSection(0) - 1;
    const CGRect row = table.rectForRowAt({0, last});
    const double shownBottom =
        table.contentOffset().y + table.bounds().height - table.adjustedContentInset().bottom;
    bool drawn = false;
    for (const auto& cell : table.visibleCells()) {
      auto path = table.indexPathForCell(*cell);
      drawn |= path && path->row == last;
    }
    return drawn && std::abs(row.maxY() - shownBottom) < 1 &&
           table.contentOffset().y <= table.contentSize().height - table.bounds().height +
                                          table.adjustedContentInset().bottom + 0.5;
  };
  ASSERT_TRUE(newestInView());

  // A long text sent: a row far taller than its estimate.
  std::string longText;
  for (int i = 0; i < 500; ++i) longText += "很长的一条消息，";
  ASSERT_TRUE(driver_.typeText("messageComposer", "x"));
  messages.push_back(Message(41, kChatMorning + 41 * kMinute, "me", true, longText));
  storeHolds(messages);
  EXPECT_TRUE(newestInView()) << "offset " << table.contentOffset().y << " of "
                              << table.contentSize().height;

  // The last row changes its height in place (its text grew): still there.
  messages.push_back(Message(42, kChatMorning + 42 * kMinute, "bob", false, "短"));
  storeHolds(messages);
  ASSERT_TRUE(newestInView());
  messages.back().text = longText;
  storeHolds(messages);
  EXPECT_TRUE(newestInView()) << "offset " << table.contentOffset().y << " of "
                              << table.contentSize().height;
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(ChatScreenTest, OpeningWithUnreadMessagesShowsTheMarkerAndTheOthersCountOnTheWayBack) {
  std::vector<QuorvelDisplayMessage> messages;
  for (int64_t i = 1; i <= 40; ++i) messages.push_back(Message(i, kChatMorning + i * kMinute));
  deps_.bridge->firstUnreadMessageIds["0:bob"] = 5;
  QuorvelConversationItem conversation = Conversation(0, "bob", 120);
  deps_.bridge->messagesByConversation[conversation.id()] = messages;
  store_->conversations.set({conversation});
  ChatScreens screens;
  screen_ = std::make_shared<ChatViewController>(store_, conversation, std::nullopt, screens);
  navigation_ = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
  driver_.show(navigation_);
  screen_->loadViewIfNeeded();
  EXPECT_EQ(screen_->initialFirstUnreadMessageId(), 0) << "the first render focused it";
  navigation_->pushViewController(screen_, false);
  settle();
  const auto& rows = screen_->renderedDisplayRows();
  auto marker = std::find_if(rows.begin(), rows.end(), [](const ChatDisplayRow& row) {
    return row.kind == ChatDisplayRow::Kind::date && row.dateText == "未读消息";
  });
  ASSERT_NE(marker, rows.end());
  ASSERT_NE(marker + 1, rows.end());
  EXPECT_EQ((marker + 1)->display.messageId, 5);
  EXPECT_TRUE(driver_.exists("unreadMessagesMarker"));
  // The 120 are this conversation's, read here: none waits on the way back.
  EXPECT_FALSE(driver_.exists("chatUnreadBadge"));
  EXPECT_EQ(driver_.find("chatBackButton")->accessibilityLabel(), "返回");

  // Another conversation's unread are.
  store_->conversations.set({conversation, Conversation(0, "carol", 120)});
  store_->postStateDidChange();
  settle();
  EXPECT_EQ(driver_.text("chatUnreadBadge"), "99+");
  EXPECT_EQ(driver_.find("chatBackButton")->accessibilityLabel(), "返回，还有 99 条以上未读消息");
  // The badge is whole: inside the window, its text not cut.
  driver_.keepScreenshot("chat_back_badge");
  auto badge = std::dynamic_pointer_cast<UILabel>(driver_.find("chatUnreadBadge"));
  ASSERT_NE(badge, nullptr);
  const CGRect frame = badge->convertRect(badge->bounds(), nullptr);
  EXPECT_GE(frame.x, 0);
  EXPECT_GE(frame.width, badge->sizeThatFits({1000, 16}).width + 8) << "room beside the text";
}

// Header -------------------------------------------------------------------

TEST(ChatHeaderTest, BadgeTexts) {
  struct Case {
    int64_t count;
    bool hidden;
    std::string text, badgeLabel, backLabel;
  } cases[] = {
      {-3, true, "", "", "返回"},
      {0, true, "", "", "返回"},
      {5, false, "5", "还有 5 条未读消息", "返回，还有 5 条未读消息"},
      {99, false, "99", "还有 99 条未读消息", "返回，还有 99 条未读消息"},
      {120, false, "99+", "还有 99 条以上未读消息", "返回，还有 99 条以上未读消息"},
  };
  for (const Case& c : cases) {
    const ChatViewController::UnreadBadge badge = ChatViewController::unreadBadge(c.count);
    EXPECT_EQ(badge.hidden, c.hidden) << c.count;
    EXPECT_EQ(badge.text, c.text) << c.count;
    EXPECT_EQ(badge.badgeLabel, c.badgeLabel) << c.count;
    EXPECT_EQ(badge.backButtonLabel, c.backLabel) << c.count;
  }
}

TEST(ChatHeaderTest, Subtitles) {
  struct Case {
    int64_t type;
    bool typing, online;
    const char* subtitle;
  } cases[] = {
      {0, true, true, "正在输入…"}, {0, false, true, "在线"},
      {0, false, false, "离线"},    {1, true, false, "有人正在输入…"},
      {1, false, false, "群聊"},    {2, true, false, "正在输入…"},
      {2, false, false, "频道"},    {3, true, false, "正在输入…"},
      {3, false, false, "频道"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChatViewController::conversationSubtitle(c.type, c.typing, c.online), c.subtitle)
        << c.type << c.typing << c.online;
  }
}

TEST_F(ChatScreenTest, TheHeaderFollowsTypingAndPresenceAndTitlesByIds) {
  deps_.bridge->groupNames.clear();
  open(Conversation(1, "g-42"));
  EXPECT_EQ(driver_.text("conversationTitle"), "g-42") << "an unnamed group is its id";
  EXPECT_EQ(driver_.text("conversationSubtitle"), "群聊");
  auto typing = store_->typingByConversation.get();
  typing["1:g-42"] = true;
  store_->typingByConversation.set(typing);
  store_->postStateDidChange();
  settle();
  EXPECT_EQ(driver_.text("conversationSubtitle"), "有人正在输入…");

  store_->onlineStatusByUserId.set({{"bob", true}});
  open(Conversation(0, "bob"));
  EXPECT_EQ(driver_.text("conversationSubtitle"), "在线");
  store_->onlineStatusByUserId.set({{"bob", false}});
  store_->postStateDidChange();
  settle();
  EXPECT_EQ(driver_.text("conversationSubtitle"), "离线");

  QuorvelChannelItem channel;
  channel.channelId = "ch-1";
  store_->channels.set({channel});
  open(Conversation(3, "ch-1"));
  EXPECT_EQ(driver_.text("conversationTitle"), "ch-1") << "a channel without a name";
  EXPECT_TRUE(driver_.exists("readOnlyChannelLabel")) << "not owned";
  // The notice stands alone: no typing prompt is drawn over it.
  std::function<bool(const UIView&)> promptShown = [&](const UIView& view) {
    if (!view.isVisibleOnScreen()) return false;
    if (view.displayedText() == "输入消息") return true;
    for (const auto& child : view.subviews()) {
      if (promptShown(*child)) return true;
    }
    return false;
  };
  EXPECT_FALSE(promptShown(*driver_.window()));
}

TEST_F(ChatScreenTest, TheBackButtonPopsAndLeavingClearsTheActiveConversation) {
  open(Conversation(0, "bob"), {Message(1, kChatMorning)});
  EXPECT_EQ(store_->activeConversationId.get(), "0:bob");
  ASSERT_TRUE(driver_.tap("chatBackButton"));
  settle();
  EXPECT_EQ(navigation_->viewControllers().size(), 1u);
  EXPECT_EQ(store_->activeConversationId.get(), std::nullopt);
}

TEST_F(ChatScreenTest, AMentionOfEverybodyExplainsItselfAndOneOfAUserOpensTheUser) {
  QuorvelDisplayMessage all = Message(1, kChatMorning, "bob", false, "@所有人 开会");
  all.mentionType = 2;
  open(Conversation(1, "g1"), {all});
  screen_->showMentionTarget(QuorvelMentionTarget::allMembers());
  settle();
  auto alert = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertTitle(), "@所有人");
  EXPECT_EQ(alert->message(), "这条消息提醒了当前群聊中的所有成员。");
  ASSERT_TRUE(driver_.fireAlertAction("知道了"));
  settle();
  screen_->showMentionTarget(QuorvelMentionTarget::user(""));
  screen_->showMentionTarget(QuorvelMentionTarget::user("carol"));
  settle();
  EXPECT_EQ(friendDetailsOpened_, std::vector<std::string>{"carol"});
}

// Composer -----------------------------------------------------------------

TEST_F(ChatScreenTest, SendsTextLinksQuotesAndMentionsAsTheyAre) {
  open(Conversation(1, "g1"), {Message(3, kChatMorning)});
  struct Case {
    const char* name;
    std::string typed;
    bool quote;
    bool mention;
    const char* goesOutAs;  // "text", "link" or "" (nothing)
  } cases[] = {
      {"plain text", "  你好 👋\n", false, false, "text"},
      {"whitespace only", " \n\t ", false, false, ""},
      {"a lone address", "https://127.0.0.1:" + std::to_string(qtest::ClosedLoopbackPort()) + "/a",
       false, false, "link"},
      {"an address in capitals", "HTTP://127.0.0.1:1/b", false, false, "link"},
      {"an address and a word", "https://example.test/a 看看", false, false, "text"},
      {"an ftp address", "ftp://example.test/a", false, false, "text"},
      {"an address without a host", "http:///path", false, false, "text"},
      {"an address with a quote", "https://example.test/q", true, false, "text"},
      {"a mention", "@", false, true, "text"},
  };
  deps_.im.groupMembers["g1"] = {};
  for (const Case& c : cases) {
    deps_.im.log.clear();
    deps_.bridge->log.clear();
    ASSERT_TRUE(driver_.typeText("messageComposer", c.typed)) << c.name;
    if (c.quote) screen_->setQuoteDraft(Message(3, kChatMorning));
    if (c.mention) {
      settle();
      ASSERT_FALSE(screen_->mentionCandidates().empty()) << c.name;
      screen_->applyMentionSelection(screen_->mentionCandidates()[0]);
      ASSERT_TRUE(driver_.typeText("messageComposer", "开会"));
    }
    screen_->sendMessage();
    settle();
    const std::string kind = c.goesOutAs;
    if (kind == "link") {
      EXPECT_TRUE(qtest::WaitUntil([&] {
        driver_.pump();
        return deps_.bridge->log.count("sendLink") == 1;
      })) << c.name;
      EXPECT_EQ(sends("send"), 0u) << c.name;
    } else if (kind == "text") {
      ASSERT_EQ(sends("send"), 1u) << c.name;
      const auto content = std::dynamic_pointer_cast<QuorvelTextMessageContent>(
          deps_.im.log.last("send")->arg<std::shared_ptr<QuorvelMessageContent>>(1));
      ASSERT_TRUE(content) << c.name;
      EXPECT_EQ(content->text, platform::foundation::TrimmingWhitespaceAndNewlines(
                                   c.mention ? "@所有人 开会" : c.typed))
          << c.name;
      EXPECT_EQ(content->quoteInfo != nullptr, c.quote) << c.name;
      EXPECT_EQ(int(content->mentionType), c.mention ? 2 : 0) << c.name;
      EXPECT_EQ(deps_.bridge->log.count("sendLink"), 0u) << c.name;
    } else {
      EXPECT_EQ(sends("send") + deps_.bridge->log.count("sendLink"), 0u) << c.name;
      EXPECT_EQ(screen_->sendButton()->accessibilityLabel(), "录音") << c.name;
    }
    if (kind.empty()) {
      screen_->textView()->setText("");
      continue;
    }
    // The composer is empty again, its quote and mentions gone.
    EXPECT_EQ(screen_->textView()->text(), "") << c.name;
    EXPECT_FALSE(screen_->quoteDraft()) << c.name;
    EXPECT_EQ(screen_->mentionType(), 0) << c.name;
    EXPECT_DOUBLE_EQ(screen_->textViewHeight(), 24) << c.name;
    for (RecordedCall& call : deps_.im.log.calls()) {
      if (call.name == "send") call.succeed(std::make_pair<int64_t, int64_t>(1, 1));
    }
    driver_.pump();
  }
}

TEST_F(ChatScreenTest, EnterSendsShiftEnterTypesALineAndEnterWhileComposingOnlyCommits) {
  using platform::uikit::driving::Key;
  open(Conversation(0, "bob"));
  struct Case {
    const char* name;
    const char* composing;  // an input method's text not yet committed
    Key key;
    bool shift;
    bool control;
    size_t sends;
    const char* composerAfter;
  } cases[] = {
      {"Enter", "", Key::enter, false, false, 1, ""},
      {"the keypad's Enter", "", Key::keypadEnter, false, false, 1, ""},
      {"Ctrl+Enter", "", Key::enter, false, true, 1, ""},
      {"Shift+Enter", "", Key::enter, true, false, 0, "第一行\n"},
      {"Enter while composing", "ni", Key::enter, false, false, 0, "第一行ni"},
  };
  for (const Case& c : cases) {
    deps_.im.log.clear();
    screen_->textView()->setText("");
    ASSERT_TRUE(driver_.typeText("messageComposer", "第一行")) << c.name;
    if (*c.composing) driver_.composeText(c.composing);
    driver_.pressKey(c.key, {.shift = c.shift, .control = c.control});
    settle();
    EXPECT_EQ(sends("send"), c.sends) << c.name;
    EXPECT_EQ(screen_->textView()->text(), c.composerAfter) << c.name;
    if (c.sends == 1) {
      const auto content = std::dynamic_pointer_cast<QuorvelTextMessageContent>(
          deps_.im.log.last("send")->arg<std::shared_ptr<QuorvelMessageContent>>(1));
      ASSERT_TRUE(content) << c.name;
      EXPECT_EQ(content->text, "第一行") << c.name;
    }
    for (RecordedCall& call : deps_.im.log.calls()) {
      if (call.name == "send") call.succeed(std::make_pair<int64_t, int64_t>(1, 1));
    }
    driver_.pump();
  }

  // With nothing typed Enter neither sends nor starts a recording, and adds
  // no line.
  deps_.im.log.clear();
  screen_->textView()->setText("");
  screen_->textViewDidChange(*screen_->textView());
  ASSERT_EQ(screen_->sendButton()->accessibilityLabel(), "录音");
  driver_.pressKey(Key::enter);
  settle();
  EXPECT_EQ(sends("send"), 0u);
  EXPECT_EQ(screen_->textView()->text(), "");
  EXPECT_EQ(screen_->sendButton()->accessibilityLabel(), "录音") << "no recording started";
}

TEST_F(ChatScreenTest, TextTypedWhileDisconnectedStaysWithItsDraft) {
  open(Conversation(0, "bob"));
  store_->connectionState.set("连接已断开");
  ASSERT_TRUE(driver_.typeText("messageComposer", "别丢了"));
  screen_->sendMessage();
  settle();
  EXPECT_EQ(screen_->textView()->text(), "别丢了");
  EXPECT_EQ(store_->errorMessage.get(), "IM 服务尚未连接");
  EXPECT_EQ(sends("send"), 0u);
  const RecordedCall* draft = deps_.im.log.last("setConversationDraft");
  ASSERT_NE(draft, nullptr);
  EXPECT_EQ(draft->arg<std::optional<std::string>>(1), "别丢了");
}

TEST_F(ChatScreenTest, FiveKeystrokesWithinASecondGiveOneTypingNotice) {
  open(Conversation(0, "bob"));
  for (const char* key : {"你", "好", "呀", "！", "😀"}) {
    ASSERT_TRUE(driver_.typeText("messageComposer", key));
    driver_.advance(0.15);
  }
  EXPECT_EQ(deps_.bridge->log.count("sendTyping"), 1u);
  driver_.advance(0.5);
  ASSERT_TRUE(driver_.typeText("messageComposer", "!"));
  EXPECT_EQ(deps_.bridge->log.count("sendTyping"), 2u);
  // Disconnected: the notice is not sent, though the second still counts.
  store_->connectionState.set("连接已断开");
  driver_.advance(1.1);
  ASSERT_TRUE(driver_.typeText("messageComposer", "?"));
  EXPECT_EQ(deps_.bridge->log.count("sendTyping"), 2u);
  store_->connectionState.set("正常连接");
  driver_.advance(0.5);
  ASSERT_TRUE(driver_.typeText("messageComposer", "?"));
  EXPECT_EQ(deps_.bridge->log.count("sendTyping"), 2u) << "the disconnected one moved the clock";
}

TEST_F(ChatScreenTest, MentionTokensAndTheirReconciliation) {
  auto member = [](const std::string& id, const std::string& alias) {
    auto m = std::make_shared<QuorvelGroupMember>();
    m->memberUserId = id;
    m->alias = alias;
    return m;
  };
  deps_.im.groupMembers["g1"] = {member(" carol ", "卡罗尔"), member("dave", ""),
                                 member("carol", "重复")};
  deps_.bridge->displayNames["dave"] = "戴夫";
  open(Conversation(1, "g1"));
  ASSERT_TRUE(driver_.typeText("messageComposer", "hi@"));
  EXPECT_FALSE(driver_.exists("mentionCandidate.all-members")) << "glued to a letter";
  ASSERT_TRUE(driver_.typeText("messageComposer", " @戴"));
  settle();
  ASSERT_EQ(screen_->mentionCandidates().size(), 3u);
  EXPECT_EQ(screen_->mentionCandidates()[1].displayName, "卡罗尔");
  EXPECT_EQ(screen_->mentionCandidates()[2].displayName, "戴夫");
  screen_->applyMentionSelection(screen_->mentionCandidates()[2]);
  EXPECT_EQ(screen_->textView()->text(), "hi@ @戴夫 ");
  EXPECT_EQ(screen_->textView()->selectedRange().location, 8u) << "UTF-16 units";
  EXPECT_EQ(screen_->mentionType(), 1);
  EXPECT_EQ(screen_->mentionedUserIds(), std::set<std::string>{"dave"});
  // Editing the name drops the mention.
  ASSERT_TRUE(driver_.deleteBackward("messageComposer"));
  ASSERT_TRUE(driver_.deleteBackward("messageComposer"));
  EXPECT_EQ(screen_->mentionType(), 0);
  EXPECT_TRUE(screen_->mentionedUserIds().empty());
}

TEST_F(ChatScreenTest, TheMentionPickerFollowsEveryChangeOfTheQuery) {
  auto member = [](const std::string& id, const std::string& alias) {
    auto m = std::make_shared<QuorvelGroupMember>();
    m->memberUserId = id;
    m->alias = alias;
    return m;
  };
  deps_.im.groupMembers["g1"] = {member("carol", "卡罗尔"), member("dave", "戴夫")};
  open(Conversation(1, "g1"));
  auto picker = [&] {
    std::shared_ptr<UIView> view = driver_.find("mentionPicker");
    return view ? view->accessibilityValue() : std::string("(hidden)");
  };
  struct Step {
    const char* typed;  // nullptr: one character deleted
    const char* shown;
  };
  const Step steps[] = {
      {"a", "(hidden)"}, {" @", "所有人,卡罗尔,戴夫"},
      {"戴", "戴夫"},    {nullptr, "所有人,卡罗尔,戴夫"},
      {"x", "(hidden)"}, {nullptr, "所有人,卡罗尔,戴夫"},
      {" ", "(hidden)"},
  };
  for (const Step& step : steps) {
    if (step.typed != nullptr) {
      ASSERT_TRUE(driver_.typeText("messageComposer", step.typed));
    } else {
      ASSERT_TRUE(driver_.deleteBackward("messageComposer"));
    }
    settle();
    EXPECT_EQ(picker(), step.shown) << "after \"" << screen_->textView()->text() << "\"";
  }
}

TEST_F(ChatScreenTest, TheSendButtonFollowsTheTextBothWays) {
  open(Conversation(0, "bob"));
  auto symbol = [&] {
    std::shared_ptr<UIImage> image = screen_->sendButton()->image(UIControlStateNormal);
    return (image ? image->name() : std::string("(none)")) + " " +
           screen_->sendButton()->accessibilityLabel();
  };
  EXPECT_EQ(symbol(), "mic.fill 录音");
  struct Step {
    const char* typed;  // nullptr: one character deleted
    const char* shown;
  };
  const Step steps[] = {
      {"a", "paperplane.fill 发送"},     {"b", "paperplane.fill 发送"},
      {nullptr, "paperplane.fill 发送"}, {nullptr, "mic.fill 录音"},
      {" \n", "mic.fill 录音"},          {"c", "paperplane.fill 发送"},
  };
  for (const Step& step : steps) {
    if (step.typed != nullptr) {
      ASSERT_TRUE(driver_.typeText("messageComposer", step.typed));
    } else {
      ASSERT_TRUE(driver_.deleteBackward("messageComposer"));
    }
    EXPECT_EQ(symbol(), step.shown) << "after \"" << screen_->textView()->text() << "\"";
  }
}

TEST_F(ChatScreenTest, EmojiGoAtTheCaretCountedInUTF16Units) {
  open(Conversation(0, "bob"));
  ASSERT_TRUE(driver_.typeText("messageComposer", "a😀c"));
  ASSERT_TRUE(driver_.setSelection("messageComposer", {3, 0}));  // after the emoji
  screen_->insertComposerText("👍🏽");
  EXPECT_EQ(screen_->textView()->text(), "a😀👍🏽c");
  EXPECT_EQ(screen_->textView()->selectedRange().location, 7u);
}

TEST_F(ChatScreenTest, TheTextGrowsToTenLinesAtMostSixtyFourPoints) {
  open(Conversation(0, "bob"));
  ASSERT_TRUE(driver_.typeText("messageComposer", "一"));
  // One line: the rest height, or the little more the desktop's line needs.
  const double one = screen_->textViewHeight();
  EXPECT_GE(one, 24);
  EXPECT_LT(one, 32);
  EXPECT_DOUBLE_EQ(screen_->composerInputHeight(), std::max(one + 10, 44.0));
  ASSERT_TRUE(driver_.typeText("messageComposer", "\n二\n三\n四\n五\n六\n七\n八\n九\n十"));
  EXPECT_DOUBLE_EQ(screen_->textViewHeight(), 64);
  EXPECT_DOUBLE_EQ(screen_->composerInputHeight(), 74);
  EXPECT_EQ(screen_->sendButton()->accessibilityLabel(), "发送");
}

TEST_F(ChatScreenTest, AChannelTheUserDoesNotOwnIsReadOnly) {
  QuorvelChannelItem owned;
  owned.channelId = "ch-1";
  owned.isOwned = true;
  store_->channels.set({owned});
  open(Conversation(3, "ch-1"), {}, false);
  EXPECT_TRUE(driver_.exists("readOnlyChannelLabel")) << "the opener's word wins";
  EXPECT_FALSE(driver_.exists("messageComposer"));
  screen_->sendMessage();
  driver_.pump();
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"仅频道所有者可以发布消息"});
  settle();
  open(Conversation(3, "ch-1"));
  EXPECT_FALSE(driver_.exists("readOnlyChannelLabel"));
  EXPECT_TRUE(driver_.exists("messageComposer"));
}

// Screenshots --------------------------------------------------------------

TEST_F(ChatScreenTest, Screenshots) {
  QuorvelDisplayMessage image = Message(4, kChatMorning + 3 * kMinute, "carol");
  image.contentKind = Kind::image;
  image.text = "";
  image.contentTitle = "图片";
  QuorvelDisplayMessage recalled =
      Message(5, kChatMorning + 4 * kMinute, "me", true, "你撤回了一条消息");
  recalled.contentKind = Kind::recalled;
  QuorvelDisplayMessage call = Message(6, kChatMorning + 5 * kMinute, "carol");
  call.contentKind = Kind::call;
  call.contentTitle = "语音通话";
  call.contentSubtitle = "通话时长 02:13";
  QuorvelDisplayMessage mention =
      Message(7, kChatMorning + 30 * kMinute, "bob", false, "@所有人 今晚八点开会，别迟到 🙏");
  mention.mentionType = 2;
  QuorvelDisplayMessage quoted =
      Message(8, kChatMorning + 31 * kMinute, "me", true, "收到，我会准时到");
  quoted.contentKind = Kind::quote;
  quoted.isRead = true;
  quoted.quote = QuorvelQuotePreview{1007,       "bob",        "鲍勃",      "@所有人 今晚八点开会",
                                     Kind::text, std::nullopt, std::nullopt};
  QuorvelDisplayMessage sending = Message(9, kChatMorning + 32 * kMinute, "me", true, "路上有点堵");
  sending.status = 0;
  QuorvelDisplayMessage failed = Message(10, kChatMorning + 33 * kMinute, "me", true, "发不出去了");
  failed.status = 2;
  deps_.bridge->groupNames["g1"] = "周末爬山小队";
  open(Conversation(1, "g1", 3),
       {Message(1, kChatMorning, "bob", false, "大家早上好！明天的路线定了吗？"),
        Message(2, kChatMorning + kMinute, "bob", false,
                "我建议走北线，风景更好 🏔️"),
        Message(3, kChatMorning + 2 * kMinute, "me", true, "好的，就走北线"), image, recalled, call,
        mention, quoted, sending, failed});
  driver_.resizeWindow(390, 844);
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("chat-group-mixed").empty());

  ASSERT_TRUE(driver_.typeText("messageComposer", "带引用的回复"));
  settle();
  // What was typed shows in a text view as tall as its line.
  EXPECT_DOUBLE_EQ(screen_->textView()->frame().height, screen_->textViewHeight());
  EXPECT_FALSE(driver_.keepScreenshot("chat-composer-text").empty());
  screen_->setQuoteDraft(mention);
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("chat-composer-quote").empty());
  EXPECT_TRUE(driver_.faults().empty());
}

}  // namespace
