/*
 * Drives the friend requests screen through a UI driver, with the IM layer's calls logged instead
 * of sent. The tests put a list of requests into the store, open the screen and read back its
 * header, rows, sheets and alerts. Rows are looked up by display name, buttons by the bare user
 * id, and Request ties the two together. A call to the IM layer stays unanswered until the test
 * fails or completes it by hand, which is how the state between a tap and its answer can be
 * checked.
 */
#include "Quorvel/Contacts/FriendRequestsViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Contacts/AddFriendViewController.h"
#include "Quorvel/Contacts/ContactsTestSession.h"
#include "platform/uikit/alert_controller.h"

namespace {

using namespace platform::uikit;

class FriendRequestsScreenTest : public ContactsTestSession {
 protected:
  // Direction 1 is a received request; the tests expect other values, such as 0 and 7, to count as
  // sent. Status 0 is open, 1 accepted and 2 refused, while 3 serves as a value the screen does
  // not know. The display name is built from the id because cell() searches for exactly that form.
  static QuorvelFriendRequestItem Request(int64_t direction, const std::string& userId,
                                          int64_t status, int64_t timestamp,
                                          const std::string& reason = "") {
    QuorvelFriendRequestItem item;
    item.direction = direction;
    item.targetUserId = userId;
    item.status = status;
    item.timestamp = timestamp;
    item.reason = reason;
    item.displayName = "name-" + userId;
    return item;
  }
  // The store's list as the IM layer gives it, and the re-render it causes.
  void setRequests(std::vector<QuorvelFriendRequestItem> requests) {
    // The bridge gets its copy first, since the next line moves the list away. It needs one of its
    // own because a reload of the store goes by the bridge's list, not by what was set here.
    deps_.bridge->friendRequests = requests;
    store_->friendRequests.set(std::move(requests));
    store_->postStateDidChange();
    driver_.pump();
  }
  // A plain controller is shown first, so that the screen under test is pushed on top of
  // something, as in a navigation stack.
  void open() {
    show(std::make_shared<UIViewController>());
    screen_ = std::make_shared<FriendRequestsViewController>(store_, makers());
    push(screen_);
  }
  // Null when the view found is no request cell, so a test that is not sure of the row asserts the
  // result before using it.
  std::shared_ptr<QuorvelFriendRequestCell> cell(const std::string& userId) {
    return std::dynamic_pointer_cast<QuorvelFriendRequestCell>(
        driver_.find("friendRequest.name-" + userId));
  }
  std::string subtitle() { return screen_->headerView()->subtitleLabel()->text(); }
  // Counts the answers handed to the IM layer, finished or not: one still on its way is already
  // included.
  size_t answers() { return deps_.im.log.count("handleFriendRequest"); }

  std::shared_ptr<FriendRequestsViewController> screen_;
};

TEST_F(FriendRequestsScreenTest, ReceivedAndSentRequestsInTheirSectionsUnderTheCounts) {
  // Amy is received and open; bob has direction 0 and cat direction 7, so both are sent. That
  // gives 1 received, 2 sent and 1 pending: bob is open too, but it is not for this user to answer
  // him.
  setRequests(
      {Request(1, "amy", 0, 30, "我是 Amy"), Request(0, "bob", 0, 20), Request(7, "cat", 3, 10)});
  open();
  EXPECT_EQ(screen_->title(), "好友申请");
  EXPECT_EQ(subtitle(), "收到 1 条 · 发出 2 条 · 1 条待处理");
  EXPECT_TRUE(screen_->emptyStateView()->isHidden());
  ASSERT_EQ(screen_->outgoingRequests().size(), 2u) << "neither 1 nor 0 counts as sent";

  auto amy = cell("amy");
  ASSERT_TRUE(amy);
  EXPECT_EQ(amy->subtitleLabel()->text(), "我是 Amy");
  EXPECT_EQ(amy->statusLabel()->text(), " 收到的申请 ");
  // An open received request shows its two buttons in place of the detail text; the sent rows
  // below show the reverse.
  EXPECT_TRUE(amy->detailLabel()->isHidden());
  EXPECT_FALSE(amy->actionStack()->isHidden());
  EXPECT_EQ(amy->accessoryType(), UITableViewCellAccessoryType::none);
  EXPECT_TRUE(driver_.exists("friendRequest.accept.amy"));
  EXPECT_TRUE(driver_.exists("friendRequest.reject.amy"));

  const struct {
    const char* userId;
    const char* detail;
  } others[] = {{"bob", "等待对方处理"}, {"cat", "状态未知"}};
  for (const auto& row : others) {
    SCOPED_TRACE(row.userId);
    auto c = cell(row.userId);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->statusLabel()->text(), " 发出的申请 ");
    EXPECT_EQ(c->subtitleLabel()->text(), "无备注");
    EXPECT_EQ(c->detailLabel()->text(), row.detail);
    EXPECT_FALSE(c->detailLabel()->isHidden());
    EXPECT_TRUE(c->actionStack()->isHidden());
    // The hidden accept button carries no identifier, so a lookup by identifier cannot hit a
    // button that the row does not offer.
    EXPECT_EQ(c->acceptButton()->accessibilityIdentifier(), "");
  }
  driver_.keepScreenshot("friend_requests");
}

TEST_F(FriendRequestsScreenTest, TheHeaderCountsOnlyTheOpenReceivedRequestsAsPending) {
  // Bob's status 1 means accepted, so of the 2 received requests only amy's is pending.
  setRequests({Request(1, "amy", 0, 30), Request(1, "bob", 1, 20)});
  open();
  EXPECT_EQ(subtitle(), "收到 2 条 · 发出 0 条 · 1 条待处理");
  EXPECT_EQ(cell("bob")->detailLabel()->text(), "已接受");
  EXPECT_TRUE(cell("bob")->actionStack()->isHidden());
  // With nothing pending the subtitle loses its third part altogether instead of showing a zero.
  setRequests({});
  EXPECT_EQ(subtitle(), "收到 0 条 · 发出 0 条");
  EXPECT_FALSE(screen_->emptyStateView()->isHidden());
  driver_.keepScreenshot("friend_requests_empty");
}

TEST_F(FriendRequestsScreenTest, CardsReachTheRowsEdgeAndTheEmptyStateSitsAboveTheCentre) {
  // An answered received request and a sent one: rows with an accessory.
  setRequests({Request(1, "amy", 1, 30), Request(0, "bob", 0, 20)});
  open();
  const std::string path = driver_.keepScreenshot("friend_requests_answered");
  ASSERT_FALSE(path.empty());
  const quorvel::testing::Screenshot shot = driver_.readScreenshot(path);
  ASSERT_FALSE(shot.isNull());
  for (const char* userId : {"amy", "bob"}) {
    SCOPED_TRACE(userId);
    auto row = cell(userId);
    ASSERT_TRUE(row);
    // The accessory is what makes the content view narrower than the row. Without it the pixels
    // tested below would lie inside the content and prove nothing about the card's reach.
    ASSERT_NE(row->accessoryType(), UITableViewCellAccessoryType::none);
    const CGRect whole = row->convertRect(row->bounds(), nullptr);
    const CGRect content = row->contentView()->convertRect(row->contentView()->bounds(), nullptr);
    ASSERT_LT(content.maxX(), whole.maxX()) << "the accessory narrows the content";
    // Beside the accessory's mark, above it: the card's white, not the page.
    for (double x : {content.maxX() + 2, whole.maxX() - 2}) {
      // The two points lie 2 points inside either end of the strip between the content's edge and
      // the row's edge, 6 points below the row's top.
      const quorvel::testing::ScreenPixel pixel = shot.pixelAt({x, whole.y + 6});
      EXPECT_EQ(pixel, (quorvel::testing::ScreenPixel{255, 255, 255, 255})) << "at x " << x;
    }
  }

  setRequests({});
  ASSERT_FALSE(screen_->emptyStateView()->isHidden());
  // Forces the pending layout, so that the frames read below belong to the empty state just shown.
  screen_->view()->layoutIfNeeded();
  UIView& empty = *screen_->emptyStateView();
  ASSERT_EQ(empty.subviews().size(), 1u);
  const CGRect stack = empty.subviews()[0]->frame();
  // The stack's middle lies 24 points above the view's: in a view 600 high it would be at 276, not
  // 300.
  EXPECT_DOUBLE_EQ(stack.y + stack.height / 2, empty.bounds().height / 2 - 24);
}

TEST_F(FriendRequestsScreenTest, AStatusChangeRefillsTheRowAndANewRequestIsInserted) {
  setRequests({Request(1, "amy", 0, 30), Request(1, "bob", 0, 20)});
  open();
  // Held across the update: comparing the pointers afterwards tells a refilled cell from a
  // replaced one.
  auto bob = cell("bob");
  setRequests({Request(1, "amy", 0, 30), Request(1, "bob", 2, 20)});
  EXPECT_EQ(cell("bob"), bob) << "the same cell, refilled";
  EXPECT_EQ(bob->detailLabel()->text(), "已拒绝");
  EXPECT_FALSE(driver_.exists("friendRequest.accept.bob"));

  // Section 0 holds the received requests, so the new one brings it from 2 rows to 3.
  setRequests({Request(1, "cat", 0, 40), Request(1, "amy", 0, 30), Request(1, "bob", 2, 20)});
  EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 3);
  EXPECT_TRUE(cell("cat"));
  EXPECT_TRUE(driver_.constraintFaults().empty());
}

TEST_F(FriendRequestsScreenTest, ADoubleTapSendsOneAnswerAndAFailureAllowsAnother) {
  setRequests({Request(1, "amy", 0, 30)});
  open();
  // The three taps come before any pump, so the second and third arrive while the first answer is
  // still open. Each tap is delivered, yet only the first may lead to a call.
  ASSERT_TRUE(driver_.tap("friendRequest.accept.amy"));
  ASSERT_TRUE(driver_.tap("friendRequest.accept.amy"));
  ASSERT_TRUE(driver_.tap("friendRequest.reject.amy"));
  driver_.pump();
  EXPECT_EQ(answers(), 1u);
  EXPECT_FALSE(cell("amy")->acceptButton()->isEnabled());
  // The row's sheet offers the answers as well: they wait for the first.
  ASSERT_TRUE(driver_.tapRow("friendRequestsTable", {0, 0}));
  settle();
  // The sheet still lists the refusal, but choosing it now must not add a call to the log.
  ASSERT_TRUE(driver_.fireAlertAction("拒绝"));
  settle();
  EXPECT_EQ(answers(), 1u) << "a second answer while the first is on its way";

  // A failure ends the wait: its code, here 5, appears in the alert, and the row's buttons work
  // again.
  deps_.im.log.last("handleFriendRequest")->fail(5);
  driver_.pump();
  auto alert = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertTitle(), "Quorvel");
  EXPECT_EQ(alert->message(), "处理好友申请失败（5）");
  ASSERT_TRUE(driver_.fireAlertAction("确定"));
  settle();
  EXPECT_TRUE(cell("amy")->acceptButton()->isEnabled());

  // The second try, from the row's sheet, succeeds: the store reloads with
  // the refusal laid over the request that the server still lists as open.
  ASSERT_TRUE(driver_.tapRow("friendRequestsTable", {0, 0}));
  settle();
  auto sheet = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->alertTitle(), "name-amy");
  EXPECT_EQ(sheet->message(), "");
  ASSERT_TRUE(driver_.fireAlertAction("拒绝"));
  settle();
  ASSERT_EQ(answers(), 2u);
  // The argument at index 1 says whether the request is accepted, so a refusal passes false.
  EXPECT_FALSE(deps_.im.log.last("handleFriendRequest")->arg<bool>(1));
  deps_.im.log.last("handleFriendRequest")->succeed({});
  driver_.pump();
  EXPECT_EQ(driver_.toasts().back(), "已拒绝好友申请");
  EXPECT_EQ(cell("amy")->detailLabel()->text(), "已拒绝");
}

TEST_F(FriendRequestsScreenTest, ARowThatIsNoOpenRequestOffersOnlyCancelAndAddOpensTheEntry) {
  setRequests({Request(0, "bob", 0, 20)});
  open();
  // Section 1 holds the sent requests, so this is bob's row.
  ASSERT_TRUE(driver_.tapRow("friendRequestsTable", {1, 0}));
  settle();
  auto sheet = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  ASSERT_TRUE(sheet);
  // Bob's request has status 0, but being open is not enough: the answers are offered only for a
  // received one.
  ASSERT_EQ(sheet->actions().size(), 1u);
  EXPECT_EQ(sheet->actions()[0]->title(), "取消");
  ASSERT_TRUE(driver_.fireAlertAction("取消"));
  settle();

  // The count below covers the whole test, so exactly one clearing call is allowed, the refresh
  // included.
  deps_.im.unreadFriendRequestStatus = 1;
  ASSERT_TRUE(driver_.tap("friendRequests.refreshButton"));
  driver_.pump();
  EXPECT_EQ(deps_.im.log.count("clearUnreadFriendRequestStatus"), 1u);

  ASSERT_TRUE(driver_.tap("friendRequests.addFriendButton"));
  settle();
  EXPECT_TRUE(std::dynamic_pointer_cast<AddFriendViewController>(navigation_->topViewController()));
}

}  // namespace
