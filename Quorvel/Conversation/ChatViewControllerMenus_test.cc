// The menus and swipes of the conversation screen's message rows: which
// actions a message offers by its state and sender, the recall window on the
// device clock, what each action does and reports, and the real menu a long
// press opens in the window.
#include <gtest/gtest.h>

#include <filesystem>

#include "Quorvel/Conversation/ChatViewControllerTestSession.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/pasteboard.h"
#include "tests/support/uikit_driver/row_gestures.h"

namespace {

using namespace platform::uikit;
using Kind = QuorvelMessageContentKind::Case;
using Titles = std::vector<std::string>;

// A member of "g1"; manageGroup uses type 1 for a manager and type 0 for a plain member.
std::shared_ptr<QuorvelGroupMember> Member(const std::string& userId, int64_t type) {
  auto member = std::make_shared<QuorvelGroupMember>();
  member->groupId = "g1";
  member->memberUserId = userId;
  member->memberType = type;
  return member;
}

class ChatMenusTest : public ChatScreenSession {
 protected:
  ChatMenusTest() : ChatScreenSession({.phoneWindow = true}) {}

  // The user manages group "g1" as one of its managers.
  void manageGroup() { deps_.im.groupMembers["g1"] = {Member("me", 1), Member("carol", 0)}; }
  // The IM service holds the message, as recall and delete look it up.
  void serviceHolds(const QuorvelDisplayMessage& record) {
    // Stored under the local messageId with just the ids and the status filled in. A second call
    // with the same id replaces the first record.
    auto stored = std::make_shared<QuorvelMessage>();
    stored->messageId = record.messageId;
    stored->messageUid = record.messageUid;
    stored->status = record.status;
    deps_.im.messages[record.messageId] = stored;
  }
  Titles menuOf(int64_t messageId) {
    // Takes a message id and not a row number, because a day row comes before the messages and
    // shifts them down.
    return driver_.contextMenuTitles("messageList", pathOf(messageId));
  }
  std::shared_ptr<UIAlertController> sheet() const {
    // Null when nothing is presented and also when something other than an alert is, so the tests
    // can use it as a yes or no.
    return std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  }
  std::vector<std::string> sheetActions() const {
    // Stays empty without a sheet, which lets a comparison of titles fail in the ordinary way.
    std::vector<std::string> out;
    if (auto shown = sheet()) {
      for (const auto& action : shown->actions()) out.push_back(action->title());
    }
    return out;
  }
};

TEST_F(ChatMenusTest, TheMenuOffersWhatTheMessageAndTheUserAllowInItsOrder) {
  // A path to a picture that does not exist. A failed picture cannot be sent again without its
  // file, so this case has to lose "重试" while an own failed text keeps it.
  const std::string missing =
      (std::filesystem::temp_directory_path() / "quorvel-no-such-picture.jpg").string();
  struct Case {
    const char* name;
    int64_t conversationType;
    std::string sender;
    // A negative age puts the message in the future: -5000 means five seconds after the device
    // clock, and such a message is not offered for recall.
    int64_t age;  // milliseconds before now at sending
    int64_t status;
    Kind kind;
    const char* connection;
    bool managesGroup;
    // The whole menu in order, so an entry too many or in the wrong place fails as well. The
    // failed message gets "重试" where the sent one gets "撤回"; none of these cases has both.
    Titles menu;
  } cases[] = {
      {"another user's message, private",
       0,
       "bob",
       kMinute,
       1,
       Kind::text,
       "正常连接",
       false,
       {"复制", "引用", "转发"}},
      {"own failed text while connected",
       0,
       "me",
       kMinute,
       2,
       Kind::text,
       "正常连接",
       false,
       {"重试", "复制", "引用", "转发", "删除"}},
      {"own failed text while not connected",
       0,
       "me",
       kMinute,
       2,
       Kind::text,
       "连接已断开",
       false,
       {"复制", "引用", "转发", "删除"}},
      {"own failed picture whose file is gone",
       0,
       "me",
       kMinute,
       2,
       Kind::image,
       "正常连接",
       false,
       {"复制", "引用", "转发", "删除"}},
      {"own message sent a minute ago",
       0,
       "me",
       kMinute,
       1,
       Kind::text,
       "正常连接",
       false,
       {"复制", "撤回", "引用", "转发", "删除"}},
      {"own message older than three minutes",
       0,
       "me",
       3 * kMinute + 1,
       1,
       Kind::text,
       "正常连接",
       false,
       {"复制", "引用", "转发", "删除"}},
      {"own message stamped after the device clock",
       0,
       "me",
       -5000,
       1,
       Kind::text,
       "正常连接",
       false,
       {"复制", "引用", "转发", "删除"}},
      {"a member's message in a group the user manages",
       1,
       "carol",
       2 * kMinute,
       1,
       Kind::text,
       "正常连接",
       true,
       {"复制", "撤回", "引用", "转发", "删除"}},
      {"a member's message in a group the user is only in",
       1,
       "carol",
       2 * kMinute,
       1,
       Kind::text,
       "正常连接",
       false,
       {"复制", "引用", "转发"}},
      {"a system notice in a group the user manages",
       1,
       "carol",
       2 * kMinute,
       1,
       Kind::system,
       "正常连接",
       true,
       {"复制", "引用", "转发"}},
  };
  for (const Case& c : cases) {
    // Cleared for each case, because the group the user is only in comes right after the one the
    // user manages and would otherwise inherit the manager's rights.
    deps_.im.groupMembers.clear();
    if (c.managesGroup) manageGroup();
    store_->connectionState.set(c.connection);
    // The age is taken from the clock at this moment. With 3 * kMinute + 1 the message is already
    // a millisecond past the recall window before the screen has even opened.
    QuorvelDisplayMessage message = Message(7, nowMillis() - c.age, c.sender);
    message.status = c.status;
    message.contentKind = c.kind;
    if (c.kind == Kind::image) {
      message.text = "";
      message.mediaFilePath = missing;
    }
    open(Conversation(c.conversationType, c.conversationType == 1 ? "g1" : "bob"), {message});
    EXPECT_EQ(menuOf(7), c.menu) << c.name;
  }
}

TEST_F(ChatMenusTest, RedactedRowsAndDayRowsHaveNeitherMenuNorSwipe) {
  for (Kind kind : {Kind::recalled, Kind::deleted, Kind::notDelivered}) {
    QuorvelDisplayMessage message = Message(7, nowMillis() - kMinute, "me", "这条消息已撤回");
    message.contentKind = kind;
    open(Conversation(0, "bob"), {message});
    // Row 0 is the day and row 1 the message, so 2 is the first index past the end. Fatal, because
    // the checks below name these rows by number.
    ASSERT_EQ(rowOf(7), 1);
    EXPECT_FALSE(screen_->messageContextMenuConfiguration(1)) << int(kind);
    EXPECT_FALSE(screen_->quoteSwipeActions(1)) << int(kind);
    EXPECT_FALSE(screen_->messageContextMenuConfiguration(0)) << "the day row";
    EXPECT_FALSE(screen_->quoteSwipeActions(0)) << "the day row";
    EXPECT_FALSE(screen_->quoteSwipeActions(2)) << "beyond the rows";
  }
}

TEST_F(ChatMenusTest, RecallIsOfferedUpToTheEdgeOfTheWindowAndNotPastIt) {
  // The message is carol's, so the right to recall it comes from managing the group.
  manageGroup();
  // 170 of the 180 seconds are gone, which leaves ten for opening the screen.
  const int64_t sentAt = nowMillis() - 170000;
  open(Conversation(1, "g1"), {Message(7, sentAt, "carol")});
  // Opening took some of the clock's time: on to exactly three minutes.
  ASSERT_LT(nowMillis(), sentAt + 180000);
  // Advances by whatever is left: had opening taken 400 ms, that would be 180000 - 170000 - 400 =
  // 9600 ms. The assertion before it rules out a step of zero or less.
  driver_.clock().Advance(std::chrono::milliseconds(sentAt + 180000 - nowMillis()));
  EXPECT_EQ(menuOf(7), (Titles{"复制", "撤回", "引用", "转发", "删除"})) << "exactly 3 minutes";
  // The edge itself still belongs to the window; a single millisecond more closes it.
  driver_.clock().Advance(std::chrono::milliseconds(1));
  EXPECT_EQ(menuOf(7), (Titles{"复制", "引用", "转发", "删除"})) << "one millisecond later";
}

TEST_F(ChatMenusTest, RecallAsksFirstAndReportsWhatBecameOfIt) {
  struct Case {
    const char* name;
    bool serviceHoldsIt;
    // The message is already 60 seconds old when the sheet opens. One second more stays well
    // within the 180 allowed, while 150 make it 210, so the store itself refuses with -403.
    double secondsWithTheSheetOpen;
    std::optional<int64_t> serviceError;  // none: the service recalls it
    bool reachesTheService;
    const char* toast;
  } cases[] = {
      {"the service recalls it", true, 1, std::nullopt, true, "已撤回消息"},
      {"the service refuses", true, 1, 31, true, "撤回失败（31）"},
      {"the service no longer has it", false, 1, std::nullopt, false, "撤回失败（-1）"},
      {"the time ran out while the sheet was open", true, 150, std::nullopt, false,
       "撤回失败（-403）"},
  };
  for (const Case& c : cases) {
    // Each case uses id 7 again. A call left in the log would be counted for the next case, and a
    // stored message would spoil the one where the service no longer has it.
    deps_.im.log.clear();
    deps_.im.messages.clear();
    const QuorvelDisplayMessage message = Message(7, nowMillis() - kMinute, "me");
    if (c.serviceHoldsIt) serviceHolds(message);
    open(Conversation(0, "bob"), {message});
    ASSERT_TRUE(driver_.fireContextMenuAction("messageList", pathOf(7), "撤回")) << c.name;
    ASSERT_TRUE(sheet()) << c.name;
    EXPECT_EQ(sheet()->alertTitle(), "撤回消息") << c.name;
    EXPECT_EQ(sheet()->message(), "确认撤回这条消息？") << c.name;
    EXPECT_EQ(sheet()->preferredStyle(), UIAlertControllerStyle::actionSheet) << c.name;
    EXPECT_EQ(sheetActions(), (Titles{"取消", "撤回"})) << c.name;
    driver_.advance(c.secondsWithTheSheetOpen);
    ASSERT_TRUE(driver_.fireAlertAction("撤回")) << c.name;
    // Stays null in the last two cases, where the store refuses by itself and there is no call to
    // answer.
    if (RecordedCall* recall = deps_.im.log.last("recall")) {
      if (c.serviceError) {
        recall->fail(*c.serviceError);
      } else {
        recall->succeed({});
      }
    }
    // The outcome is posted to the main queue, so the toast does not exist until the queue has
    // run.
    driver_.pump();
    EXPECT_EQ(deps_.im.log.count("recall"), c.reachesTheService ? 1u : 0u) << c.name;
    EXPECT_EQ(driver_.toasts(), Titles{c.toast}) << c.name;
    clearToasts();
  }
}

TEST_F(ChatMenusTest, RecallAndDeleteThatAreNoLongerAllowedSaySoWithoutASheet) {
  // A message from the other side of a private conversation may be neither deleted nor recalled by
  // the user. Its menu would not offer either action, so the two confirmations are called
  // directly.
  const QuorvelDisplayMessage theirs = Message(7, nowMillis() - kMinute, "bob");
  open(Conversation(0, "bob"), {theirs});
  screen_->confirmDeleteMessage(theirs);
  driver_.pump();
  EXPECT_FALSE(sheet());
  EXPECT_EQ(driver_.toasts(), Titles{"无权限删除此消息"});
  clearToasts();
  screen_->confirmRecallMessage(theirs);
  driver_.pump();
  EXPECT_FALSE(sheet());
  EXPECT_EQ(driver_.toasts(), Titles{"无权限撤回此消息"});
}

TEST_F(ChatMenusTest, DeleteAsksFirstAndReportsOnlyAFailure) {
  struct Case {
    const char* name;
    std::optional<int64_t> serviceError;  // none: the service deletes it
    Titles toasts;
    // Counts rendered rows and not messages: a refusal leaves the day row and the message, 2, and
    // a deletion takes the day row along as well, 0.
    int64_t rowsLeft;
  } cases[] = {
      {"the service deletes it", std::nullopt, {}, 0},
      {"the service refuses", 5, {"删除失败（5）"}, 2},
  };
  for (const Case& c : cases) {
    deps_.im.log.clear();
    // Ten minutes is past the recall window, so the case also shows that deleting does not depend
    // on it.
    const QuorvelDisplayMessage message = Message(7, nowMillis() - 10 * kMinute, "me");
    serviceHolds(message);
    open(Conversation(0, "bob"), {message});
    ASSERT_TRUE(driver_.fireContextMenuAction("messageList", pathOf(7), "删除")) << c.name;
    ASSERT_TRUE(sheet()) << c.name;
    EXPECT_EQ(sheet()->alertTitle(), "删除消息") << c.name;
    EXPECT_EQ(sheet()->message(), "确认删除这条消息？") << c.name;
    EXPECT_EQ(sheetActions(), (Titles{"取消", "删除"})) << c.name;
    if (!c.serviceError) {
      driver_.finishAnimations();
      EXPECT_FALSE(driver_.keepScreenshot("chat-delete-sheet").empty());
    }
    // The IM side no longer lists what the service deleted.
    if (!c.serviceError) deps_.bridge->messagesByConversation["0:bob"].clear();
    ASSERT_TRUE(driver_.fireAlertAction("删除")) << c.name;
    // A deletion that works takes two calls: deleteRemoteMessage at the IM service, then
    // markMessageDeleted at the bridge. Both are answered by hand, in that order, before the
    // screen gets to report.
    RecordedCall* removal = deps_.im.log.last("deleteRemoteMessage");
    ASSERT_NE(removal, nullptr) << c.name;
    if (c.serviceError) {
      removal->fail(*c.serviceError);
    } else {
      removal->succeed({});
      RecordedCall* mark = deps_.bridge->log.last("markMessageDeleted");
      ASSERT_NE(mark, nullptr) << c.name;
      mark->succeed({});
    }
    driver_.pump();
    EXPECT_EQ(driver_.toasts(), c.toasts) << c.name;
    // The row disappears with the reload that follows and not with the toast, so the rows are
    // counted after everything has come to rest.
    settle();
    EXPECT_EQ(int64_t(screen_->renderedDisplayRows().size()), c.rowsLeft) << c.name;
    clearToasts();
  }
}

TEST_F(ChatMenusTest, RetryThatFailsOrIsNoLongerAllowedSaysSo) {
  QuorvelDisplayMessage failed = Message(7, nowMillis() - kMinute, "me", "没发出去");
  // Status 2 marks the message as failed, which is what brings "重试" into its menu.
  failed.status = 2;
  open(Conversation(0, "bob"), {failed});
  ASSERT_TRUE(driver_.fireContextMenuAction("messageList", pathOf(7), "重试"));
  RecordedCall* send = deps_.im.log.last("send");
  ASSERT_NE(send, nullptr);
  // The 9 does not appear in the toast, because a failed retry is reported without its code.
  send->fail(9);
  driver_.pump();
  EXPECT_EQ(driver_.toasts(), Titles{"消息重试失败"});
  clearToasts();

  // The menu was opened while connected; the link dropped before the choice.
  open(Conversation(0, "bob"), {failed});
  // Holds on to a menu built while the connection was up, as a menu left open on the screen would
  // be.
  auto menu = screen_->messageContextMenuConfiguration(size_t(rowOf(7)));
  ASSERT_TRUE(menu);
  // The handler below is taken from the front of the list, so it first has to be certain that "重试"
  // stands there.
  ASSERT_EQ(menu->menu.children.front()->title, "重试");
  store_->connectionState.set("连接已断开");
  // The first half of the test has already logged a send, so the number is compared with what it
  // was and not with zero.
  const size_t sends = deps_.im.log.count("send");
  menu->menu.children.front()->handler(*menu->menu.children.front());
  driver_.pump();
  EXPECT_EQ(deps_.im.log.count("send"), sends);
  EXPECT_EQ(driver_.toasts(), Titles{"消息重试失败"});
}

TEST_F(ChatMenusTest, CopyTakesTheTextAndAnEmptyTextLeavesTheClipboardAlone) {
  // Puts something on the clipboard that a copy without text would visibly destroy.
  UIPasteboard::generalPasteboard().setString("先前的内容");
  QuorvelDisplayMessage picture = Message(8, nowMillis() - kMinute, "bob", "");
  picture.contentKind = Kind::image;
  open(Conversation(0, "bob"),
       {Message(7, nowMillis() - 2 * kMinute, "bob", "记得带伞 ☔"), picture});

  // The picture has to come first: once the text has been copied, the earlier content is gone and
  // there is nothing left to prove untouched.
  ASSERT_TRUE(driver_.fireContextMenuAction("messageList", pathOf(8), "复制"));
  EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "先前的内容");
  EXPECT_TRUE(driver_.toasts().empty());

  ASSERT_TRUE(driver_.fireContextMenuAction("messageList", pathOf(7), "复制"));
  EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "记得带伞 ☔");
  EXPECT_EQ(driver_.toasts(), Titles{"已复制消息"});
}

TEST_F(ChatMenusTest, SwipingQuotesAMessageTheServerKnows) {
  QuorvelDisplayMessage unsynced = Message(8, nowMillis() - kMinute, "me", "还没同步");
  // A uid of 0 is below the 1 that quoteSwipeActions asks for.
  unsynced.messageUid = 0;
  open(Conversation(0, "bob"), {Message(7, nowMillis() - 2 * kMinute, "bob", "周六见"), unsynced});

  // No value means that the row offers no such action; further down the same call gives true, the
  // result the action passed to its completion.
  EXPECT_EQ(driver_.fireLeadingSwipeAction("messageList", pathOf(8), "引用"), std::nullopt)
      << "no swipe without a server id";
  // The menu does offer "引用" for this message. The refusal comes from setQuoteDraft, which sets no
  // draft and says why.
  ASSERT_TRUE(driver_.fireContextMenuAction("messageList", pathOf(8), "引用"));
  EXPECT_FALSE(screen_->quoteDraft());
  EXPECT_EQ(driver_.toasts(), Titles{"消息尚未同步，暂不能引用"});

  auto swipe = screen_->quoteSwipeActions(size_t(rowOf(7)));
  ASSERT_TRUE(swipe);
  ASSERT_EQ(swipe->actions.size(), 1u);
  EXPECT_EQ(swipe->actions[0]->style, UIContextualActionStyle::normal);
  EXPECT_TRUE(swipe->performsFirstActionWithFullSwipe);
  // Quoting belongs to the leading edge alone; a swipe from the other side offers nothing.
  EXPECT_FALSE(screen_->tableView()->trailingSwipeActionsForRow(pathOf(7)));

  // A drag to the right across the row in the window is the full swipe.
  ASSERT_TRUE(quorvel::testing::dragRow(driver_, "messageList", pathOf(7), 300));
  ASSERT_TRUE(screen_->quoteDraft());
  EXPECT_EQ(screen_->quoteDraft()->messageUid, 1007);
  EXPECT_TRUE(quorvel::testing::openMenuTitles().empty()) << "a swipe opens no menu";

  // The draft set by the drag has to go, or the check after the second swipe would pass without
  // it.
  screen_->clearQuoteDraft();
  EXPECT_EQ(driver_.fireLeadingSwipeAction("messageList", pathOf(7), "引用"),
            std::optional<bool>(true))
      << "the platform is told the action completed";
  ASSERT_TRUE(screen_->quoteDraft());
}

TEST_F(ChatMenusTest, ALongPressOpensTheMenuOverTheConversation) {
  const int64_t now = nowMillis();
  // The last message is the user's own and a minute old, which is what gives its menu both "撤回"
  // and "删除". Message 3 is bob's, so the right click further down finds the three basic entries.
  open(Conversation(0, "bob"), {Message(1, now - 9 * kMinute, "bob", "今晚吃什么？"),
                                Message(2, now - 8 * kMinute, "me", "火锅怎么样"),
                                Message(3, now - 7 * kMinute, "bob", "好呀，七点老地方见 🍲"),
                                Message(4, now - kMinute, "me", "我先去排队")});
  ASSERT_TRUE(quorvel::testing::longPressRow(driver_, "messageList", pathOf(4), 0.6));
  using quorvel::testing::OpenMenuItem;
  // The first flag after a title sets the destructive entry apart: it is true for "删除" and false
  // for the others, as makeMessageMenu marks them.
  EXPECT_EQ(quorvel::testing::openMenuItems(),
            (std::vector<OpenMenuItem>{{"复制", false, true, true},
                                       {"撤回", false, true, true},
                                       {"引用", false, true, true},
                                       {"转发", false, true, true},
                                       {"删除", true, true, true}}))
      << "the swipe's 引用 is not offered twice";
  EXPECT_FALSE(driver_.keepScreenshot("chat-message-menu").empty());
  EXPECT_EQ(screen_->tableView()->indexPathForSelectedRow(), std::nullopt)
      << "the press that opened the menu is no tap";

  ASSERT_TRUE(quorvel::testing::clickOpenMenuItem(driver_, "引用"));
  EXPECT_TRUE(quorvel::testing::openMenuTitles().empty());
  // The draft has to be the pressed message, id 4 with uid 1004, and not the newest one quoted by
  // some other route or a neighbouring row.
  ASSERT_TRUE(screen_->quoteDraft());
  EXPECT_EQ(screen_->quoteDraft()->messageUid, 1004);

  // A right click opens the same menu; Escape closes it choosing nothing.
  ASSERT_TRUE(quorvel::testing::rightClickRow(driver_, "messageList", pathOf(3)));
  EXPECT_EQ(quorvel::testing::openMenuTitles(), (Titles{"复制", "引用", "转发"}));
  quorvel::testing::closeOpenMenu(driver_);
  EXPECT_TRUE(quorvel::testing::openMenuTitles().empty());
  EXPECT_TRUE(driver_.faults().empty());
}

}  // namespace
