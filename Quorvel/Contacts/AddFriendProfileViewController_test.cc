/*
 * Opens the add-friend profile of one search hit and checks it against a recorded IM layer. The
 * fixture builds a stack of root, middle screen and profile. The tests tap the send button, fetch
 * the recorded call and let it succeed or fail by hand; the driver has to be pumped after that
 * before the effect on the screen can be read. Store changes go the same way: edit the shared user
 * object, post the change, pump.
 */
#include "Quorvel/Contacts/AddFriendProfileViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Contacts/ContactsTestSession.h"

namespace {

using namespace platform::uikit;

class AddFriendProfileScreenTest : public ContactsTestSession {
 protected:
  void open(const std::string& userId = "1001") {
    QuorvelUserSearchItem hit;
    hit.userId = userId;
    hit.nickname = "Mei";
    hit.username = "mei";
    show(std::make_shared<Placeholder>(store_, Placeholder::Screen::friendRequests));
    // A screen between root and profile makes a stack of three, so that returning to the root (one
    // left) can be told from popping a single screen (two left).
    push(std::make_shared<UIViewController>());
    screen_ = std::make_shared<AddFriendProfileViewController>(store_, hit);
    push(screen_);
  }
  // The caller keeps the returned object: a test edits it later and posts a store change to make
  // the screen read it again.
  std::shared_ptr<QuorvelUserInfo> known(const std::string& username) {
    auto info = user("1001", 0, false);
    info->username = username;
    return info;
  }
  size_t sends() { return deps_.im.log.count("sendFriendRequest"); }

  std::shared_ptr<AddFriendProfileViewController> screen_;
};

TEST_F(AddFriendProfileScreenTest, TheAccountLineNamesTheLoginNameUnlessItIsTheId) {
  const struct {
    const char* username;
    const char* line;
  } cases[] = {{"mei", "mei  ·  1001"}, {"1001", "1001"}, {"  ", "1001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.username);
    known(c.username);
    open();
    EXPECT_EQ(screen_->accountLabel()->text(), c.line);
    EXPECT_EQ(screen_->nameLabel()->text(), "Mei");
  }
  // These last checks look at the screen opened for the blank username, the final case of the
  // loop.
  EXPECT_TRUE(screen_->verifiedImageView()->isHidden());
  EXPECT_EQ(screen_->reasonField()->text(), AddFriendProfileViewController::kDefaultReason);
  EXPECT_TRUE(driver_.exists("addFriendProfileBackButton"));
  driver_.keepScreenshot("add_friend_profile");
}

TEST_F(AddFriendProfileScreenTest, AStoreChangeShowsANewNicknameAndTheBadge) {
  auto info = known("mei");
  open();
  info->nickname = "  ";
  info->verified = true;
  store_->postStateDidChange();
  driver_.pump();
  EXPECT_EQ(screen_->nameLabel()->text(), "Mei") << "a blank nickname keeps the hit's name";
  EXPECT_FALSE(screen_->verifiedImageView()->isHidden());
  info->nickname = "美美";
  store_->postStateDidChange();
  driver_.pump();
  EXPECT_EQ(screen_->nameLabel()->text(), "美美");
}

TEST_F(AddFriendProfileScreenTest, SendingTrimsTheReasonAndASecondTapSendsNothing) {
  const struct {
    const char* typed;
    const char* sent;
  } cases[] = {{" \n ", AddFriendProfileViewController::kDefaultReason},
               {"  hi there \n", "hi there"}};
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    screen_->reasonField()->setText(c.typed);
    ASSERT_TRUE(driver_.tap("addFriendProfileSendButton"));
    // Calling the method directly goes past the button, so its disabled state cannot be what stops
    // the second send. Two cases with two attempts each must end in two recorded requests, not
    // four.
    screen_->sendFriendRequest();
    driver_.pump();
    EXPECT_TRUE(screen_->isSending());
    EXPECT_FALSE(screen_->sendButton()->isEnabled());
    EXPECT_EQ(screen_->sendButton()->configuration()->title, "发送中…");
    RecordedCall& call = *deps_.im.log.last("sendFriendRequest");
    EXPECT_EQ(call.arg<std::string>(0), "1001");
    EXPECT_EQ(call.arg<std::string>(1), c.sent);
    // The failure ends the send and gives the button back, which the next case needs for its own
    // tap on the same screen.
    call.fail(5);
    driver_.pump();
    EXPECT_EQ(driver_.lastToast(), "好友申请发送失败（5）");
    EXPECT_TRUE(screen_->sendButton()->isEnabled());
    EXPECT_EQ(screen_->sendButton()->configuration()->title, "添加好友");
  }
  EXPECT_EQ(sends(), 2u);
}

TEST_F(AddFriendProfileScreenTest, ASentRequestReturnsToTheRoot) {
  open();
  ASSERT_TRUE(driver_.tap("addFriendProfileSendButton"));
  driver_.pump();
  deps_.im.log.last("sendFriendRequest")->succeed({});
  driver_.pump();
  // On the screen that stays, not on the one leaving.
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"好友申请已发送"});
  settle();
  EXPECT_EQ(navigation_->viewControllers().size(), 1u);
}

TEST_F(AddFriendProfileScreenTest, ALateAnswerAfterTheScreenClosedChangesNothing) {
  open();
  ASSERT_TRUE(driver_.tap("addFriendProfileSendButton"));
  driver_.pump();
  std::weak_ptr<AddFriendProfileViewController> weak = screen_;
  navigation_->popViewControllerAnimated(false);
  // The fixture's own reference has to go as well, or the weak pointer could not expire. That it
  // does expire shows that the pending request does not keep the screen alive.
  screen_.reset();
  settle();
  EXPECT_TRUE(weak.expired());
  deps_.im.log.last("sendFriendRequest")->succeed({});
  driver_.pump();
  // Root and middle screen remain. A late success that still returned to the root would leave one.
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
}

}  // namespace
