/*
 * Runs the lookup form against a recorded search call and placeholder screens. lookUp() types and
 * taps, answer() or a failure completes the recorded call, and the toast, the button and the top
 * of the navigation stack show the outcome. The scanner and the user search are played by hand:
 * opening one fills onScan_ or onSelect_, which the test calls after popping that screen.
 */
#include "Quorvel/Contacts/AddFriendViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Contacts/ContactsTestSession.h"
#include "Quorvel/Contacts/FriendDetailViewController.h"

namespace {

using namespace platform::uikit;

class AddFriendScreenTest : public ContactsTestSession {
 protected:
  AddFriendScreenTest() {
    show(std::make_shared<UIViewController>());
    screen_ = std::make_shared<AddFriendViewController>(store_, makers());
    push(screen_);
  }

  size_t searches() { return deps_.im.log.count("searchUser"); }
  // Goes through the button, so the tap's wiring is tested along with the lookup. A failed ASSERT
  // leaves only this helper; the calling test runs on.
  void lookUp(const std::string& typed) {
    screen_->userIdField()->setText(typed);
    ASSERT_TRUE(driver_.tap("addFriendSendButton"));
    driver_.pump();
  }
  // Needs a search recorded earlier, as it completes the latest one. Only the ids are filled in,
  // so matching has nothing else to go by.
  void answer(const std::vector<std::string>& ids) {
    std::vector<std::shared_ptr<QuorvelUserInfo>> users;
    for (const std::string& id : ids) {
      auto info = std::make_shared<QuorvelUserInfo>();
      info->userId = id;
      users.push_back(info);
    }
    deps_.im.log.last("searchUser")->succeed(std::any(users));
    driver_.pump();
  }

  std::shared_ptr<AddFriendViewController> screen_;
};

TEST_F(AddFriendScreenTest, TheOwnIdOrNoIdIsRefusedWithoutASearch) {
  const struct {
    const char* typed;
    const char* toast;
  } cases[] = {
      {"me", "不能添加自己的账号"}, {"  me\n", "不能添加自己的账号"}, {"   ", "请输入用户 ID"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    lookUp(c.typed);
    EXPECT_EQ(driver_.toasts().back(), c.toast);
    EXPECT_EQ(searches(), 0u);
    EXPECT_FALSE(screen_->isLookingUpUser());
  }
  EXPECT_TRUE(screen_->userIdField()->isFirstResponder()) << "an empty id puts the caret back";
  screen_->userIdField()->resignFirstResponder();
  // Null before the tap and set after it: the callback can only have come from opening the
  // scanner.
  ASSERT_TRUE(onScan_ == nullptr);
  ASSERT_TRUE(driver_.tap("addFriendScanButton"));
  settle();
  ASSERT_TRUE(onScan_ != nullptr);
  // The scanner closes itself once it has read a code.
  navigation_->popViewControllerAnimated(false);
  driver_.pump();
  onScan_("me");
  driver_.pump();
  EXPECT_EQ(driver_.toasts().back(), "不能添加自己的账号") << "a scanned own code too";
  EXPECT_EQ(searches(), 0u);
}

TEST_F(AddFriendScreenTest, ALookupMatchesTheExactIdAndRestoresTheButton) {
  lookUp("  bob ");
  ASSERT_EQ(searches(), 1u);
  const RecordedCall& call = *deps_.im.log.last("searchUser");
  EXPECT_EQ(call.arg<std::string>(0), "bob");
  EXPECT_EQ(call.arg<int32_t>(1), 1);
  EXPECT_EQ(call.arg<int32_t>(2), 0);
  EXPECT_EQ(screen_->userIdField()->text(), "bob") << "the field keeps the trimmed id";
  EXPECT_EQ(driver_.text("addFriendSendButton"), "查询中…");
  // The tap counts as delivered even on the disabled button; only the unchanged number of searches
  // shows that it had no effect.
  EXPECT_TRUE(driver_.tap("addFriendSendButton"));
  driver_.pump();
  EXPECT_EQ(searches(), 1u) << "a second tap while looking up does nothing";

  // Neither is "bob": one merely starts with it, the other differs in case. A prefix match or one
  // that ignores case would open a profile here.
  answer({"bobby", "Bob"});
  EXPECT_EQ(driver_.toasts().back(), "未找到该用户，请确认 ID 是否正确");
  EXPECT_EQ(driver_.text("addFriendSendButton"), "查询用户");
  EXPECT_TRUE(screen_->sendButton()->isEnabled());

  lookUp("bob");
  deps_.im.log.last("searchUser")->fail(42);
  driver_.pump();
  EXPECT_EQ(driver_.toasts().back(), "查询用户失败（42）");

  // Works only because the failure before it gave the button back.
  lookUp("bob");
  // The similar id comes first, so taking the first user of the answer would open the wrong
  // profile.
  answer({"bobby", "bob"});
  settle();
  ASSERT_NE(top(), nullptr);
  EXPECT_EQ(top()->screen(), Placeholder::Screen::addFriendProfile);
  EXPECT_EQ(top()->userId(), "bob");
}

TEST_F(AddFriendScreenTest, AUserChosenInTheSearchOpensItsProfileUnlessItIsOneself) {
  ASSERT_TRUE(driver_.tap("addFriendSearchButton"));
  settle();
  ASSERT_TRUE(onSelect_ != nullptr);
  // Puts the form back on top before the choice is reported, so the checks on the top screen see
  // what the choice itself opened.
  navigation_->popViewControllerAnimated(false);
  driver_.pump();

  QuorvelUserSearchItem own;
  own.userId = "me";
  onSelect_(own);
  driver_.pump();
  EXPECT_EQ(driver_.toasts().back(), "不能添加自己的账号");
  settle();
  EXPECT_EQ(navigation_->topViewController(), screen_) << "no profile of one's own account";

  QuorvelUserSearchItem friendItem;
  friendItem.userId = "amy";
  friendItem.isFriend = true;
  onSelect_(friendItem);
  settle();
  auto details =
      std::dynamic_pointer_cast<FriendDetailViewController>(navigation_->topViewController());
  ASSERT_NE(details, nullptr) << "a friend opens the friend's details";
  EXPECT_EQ(details->userId(), "amy");
  // Returns to the form, the starting point for the next choice.
  navigation_->popViewControllerAnimated(false);
  settle();
  ASSERT_EQ(navigation_->topViewController(), screen_);

  QuorvelUserSearchItem stranger;
  stranger.userId = "zoe";
  onSelect_(stranger);
  settle();
  ASSERT_NE(top(), nullptr);
  EXPECT_EQ(top()->screen(), Placeholder::Screen::addFriendProfile);
  EXPECT_EQ(searches(), 0u) << "a chosen user is not looked up again";
}

}  // namespace
