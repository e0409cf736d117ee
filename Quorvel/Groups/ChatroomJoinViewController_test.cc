/*
 * Types ids into the join form and taps its button through the UI driver, then answers the
 * recorded joinChatroom call by hand. The cases cover a blank id, a join with a second tap while
 * it runs, and a failure. The form is the root of the navigation stack, so the stack's content
 * shows whether the detail replaced it or was pushed on top.
 */
#include "Quorvel/Groups/ChatroomJoinViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Groups/ChannelScreenTest.h"
#include "Quorvel/Groups/ChatroomDetailViewController.h"
#include "gtest/gtest.h"

namespace {

using namespace platform::uikit;
using ChatroomJoinScreen = ChatroomJoinViewController;

class ChatroomJoinTest : public ChannelScreenTest {
 protected:
  void open() {
    screen_ = std::make_shared<ChatroomJoinScreen>(store_, screens_);
    show(screen_);
  }
  // Asks for both signs of a running join, a disabled button and a visible spinner; a button
  // without a configuration counts as not busy.
  bool busy() const {
    const auto& look = screen_->joinButton()->configuration();
    return !screen_->joinButton()->isEnabled() && look && look->showsActivityIndicator;
  }
  // Null when no join has been sent, which is how the blank id test proves that nothing left the
  // form.
  RecordedCall* lastJoin() { return deps_.bridge->log.last("joinChatroom"); }

  std::shared_ptr<ChatroomJoinScreen> screen_;
};

TEST_F(ChatroomJoinTest, ABlankIdStartsNothing) {
  open();
  ASSERT_TRUE(driver_.typeText("chatroomIdField", " \n "));
  ASSERT_TRUE(driver_.tap("joinChatroomButton"));
  settle();
  EXPECT_TRUE(toasted("请输入聊天室 ID"));
  EXPECT_EQ(lastJoin(), nullptr);
  EXPECT_FALSE(busy());
}

TEST_F(ChatroomJoinTest, JoiningTheTrimmedIdOpensTheDetailInTheFormsPlaceWithTheToast) {
  open();
  ASSERT_TRUE(driver_.typeText("chatroomIdField", "  r1\n"));
  ASSERT_TRUE(driver_.tap("joinChatroomButton"));
  // The result of the second tap is not checked, as the button may be disabled by now; the call
  // count below is what matters.
  driver_.tap("joinChatroomButton");
  settle();
  ASSERT_NE(lastJoin(), nullptr);
  EXPECT_EQ(deps_.bridge->log.count("joinChatroom"), 1u) << "one request while one runs";
  EXPECT_EQ(lastJoin()->arg<std::string>(0), "r1");
  EXPECT_TRUE(busy());

  QuorvelChatroomItem room;
  room.chatroomId = "r1";
  room.title = "Lobby";
  lastJoin()->succeed(room);
  settle();
  EXPECT_FALSE(busy());
  auto detail = std::dynamic_pointer_cast<ChatroomDetailViewController>(top());
  // The stack must hold the detail alone. Had the form been kept below it, there would be two
  // screens.
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->chatroom().title, "Lobby");
  // Back leads where the form was opened from, not to the id just used.
  EXPECT_EQ(navigation_->viewControllers(),
            (std::vector<std::shared_ptr<UIViewController>>{detail}));
  // The toast stays on the screen that came, after the form has gone.
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"已加入聊天室"});
}

TEST_F(ChatroomJoinTest, AFailureShowsItsCodeAndFreesTheButton) {
  open();
  ASSERT_TRUE(driver_.typeText("chatroomIdField", "r404"));
  ASSERT_TRUE(driver_.tap("joinChatroomButton"));
  settle();
  lastJoin()->fail(5);
  settle();
  EXPECT_TRUE(toasted("加入聊天室失败（5）"));
  // Together with the form still being on top, this shows that the user can try another id at
  // once.
  EXPECT_FALSE(busy());
  EXPECT_EQ(top(), screen_);
}

TEST_F(ChatroomJoinTest, Screenshot) {
  open();
  ASSERT_TRUE(driver_.typeText("chatroomIdField", "chatroom-1"));
  EXPECT_FALSE(driver_.keepScreenshot("chatroom_join").empty());
}

}  // namespace
