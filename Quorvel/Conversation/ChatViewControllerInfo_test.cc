// The conversation screen's ways out: the details its info button opens by
// type, the search in its messages and the hand-over of a result, and
// forwarding a message through the picker sheet.
#include "Quorvel/Conversation/ChatViewControllerTestSession.h"
#include "Quorvel/Conversation/Support/QuorvelForwardConversationPickerViewController.h"

namespace {

using namespace platform::uikit;

// Replaces the real detail and search screens with recording ones, so that stack() can name what
// was pushed, such as "friend:bob" above "chat:0:bob". The forwarding tests further down build on
// this fixture too.
class ChatInfoTest : public ChatScreenSession {
 protected:
  ChatScreens screens() override { return recordingScreens(); }
  static QuorvelChannelItem Channel(const std::string& id) {
    QuorvelChannelItem channel;
    channel.channelId = id;
    channel.name = "频道 " + id;
    return channel;
  }
  // The newest logged call of that name, or null when there was none; the tests assert on it
  // before they answer the call.
  RecordedCall* lastBridgeCall(const std::string& name) { return deps_.bridge->log.last(name); }
};

TEST_F(ChatInfoTest, TheInfoButtonOpensTheDetailsOfTheConversationsType) {
  // The channel is in the store beforehand, so the type 3 case finds it at the first look and
  // never reaches the reload, which the count after the loop confirms.
  store_->channels.set({Channel("ch-1")});
  QuorvelChatroomItem room;
  room.chatroomId = "room-9";
  room.title = "大厅";
  struct Case {
    // Types 0 to 3 each have a branch of their own in showConversationInfo; 5 stands for the types
    // that fall to its default branch.
    int64_t type;
    std::string target;
    std::vector<std::string> stack;
  } cases[] = {
      {0, "bob", {"chat:0:bob", "friend:bob"}},
      {1, "g1", {"chat:1:g1", "group:g1"}},
      {2, "room-9", {"chat:2:room-9", "chatroom:room-9"}},
      {3, "ch-1", {"chat:3:ch-1", "channel:ch-1"}},
      {5, "x-1", {"chat:5:x-1", "detail:5:x-1"}},
  };
  for (const Case& c : cases) {
    open(Conversation(c.type, c.target));
    ASSERT_TRUE(driver_.tap("conversationInfoButton")) << c.type;
    driver_.pump();
    if (c.type == 2) {
      // The chatroom's details are fetched first.
      RecordedCall* fetch = lastBridgeCall("loadChatroom");
      ASSERT_NE(fetch, nullptr);
      EXPECT_EQ(fetch->arg<std::string>(0), "room-9");
      EXPECT_EQ(stack(), std::vector<std::string>{"chat:2:room-9"}) << "nothing before the answer";
      fetch->succeed(room);
    }
    settle();
    EXPECT_EQ(stack(), c.stack) << c.type;
  }
  EXPECT_EQ(deps_.bridge->log.count("loadChannels"), 0u) << "the channel was in the store";
}

TEST_F(ChatInfoTest, AChannelMissingFromTheStoreIsLookedUpOnceMore) {
  // Still missing after the reload: a toast, nothing pushed.
  open(Conversation(3, "ch-new"));
  // Neither the store nor the bridge knows "ch-new" yet: the first look fails, the one reload
  // brings nothing that matches, and the second look ends in the toast.
  ASSERT_TRUE(driver_.tap("conversationInfoButton"));
  driver_.pump();
  EXPECT_EQ(deps_.bridge->log.count("loadChannels"), 1u);
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"频道资料暂未同步"});
  EXPECT_EQ(stack(), std::vector<std::string>{"chat:3:ch-new"});

  // Found by the reload: the store keeps the fresh list and the detail opens.
  deps_.bridge->channels = {Channel("ch-0"), Channel("ch-new")};
  // The earlier reload left the store without this channel, so this tap has to load again, which
  // makes the count 2. The whole list is stored, "ch-0" included, and not just the channel that
  // was looked for.
  ASSERT_TRUE(driver_.tap("conversationInfoButton"));
  settle();
  EXPECT_EQ(deps_.bridge->log.count("loadChannels"), 2u);
  EXPECT_EQ(store_->channels.get(), deps_.bridge->channels);
  EXPECT_EQ(stack(), (std::vector<std::string>{"chat:3:ch-new", "channel:ch-new"}));
}

// The code is printed as it came, sign included, so a negative code and a positive one are both
// tried.
TEST_F(ChatInfoTest, AFailedChatroomFetchToastsItsCode) {
  struct Case {
    int64_t code;
    std::string toast;
  } cases[] = {
      {-7, "聊天室资料读取失败（-7）"},
      {404, "聊天室资料读取失败（404）"},
  };
  for (const Case& c : cases) {
    open(Conversation(2, "room-9"));
    ASSERT_TRUE(driver_.tap("conversationInfoButton"));
    driver_.pump();
    ASSERT_NE(lastBridgeCall("loadChatroom"), nullptr);
    lastBridgeCall("loadChatroom")->fail(c.code);
    driver_.pump();
    EXPECT_EQ(driver_.toasts(), std::vector<std::string>{c.toast});
    EXPECT_EQ(stack(), std::vector<std::string>{"chat:2:room-9"});
    // Lets the toast run out, since the next pass opens the screen again and expects its own toast
    // alone.
    driver_.advance(3);
    driver_.finishAnimations();
  }
}

// Search -------------------------------------------------------------------

TEST_F(ChatInfoTest, ASearchResultBringsTheConversationBackAtThatMessage) {
  std::vector<QuorvelDisplayMessage> history;
  // Sixty rows are far more than the window's 844 points can show. The screen goes to its newest
  // message when it appears, so finding message 5 on show at the end speaks for the scroll to the
  // chosen one.
  for (int64_t id = 1; id <= 60; ++id) history.push_back(Message(id, "第 " + std::to_string(id)));
  open(Conversation(1, "g1"), history);
  driver_.resizeWindow(390, 844);
  settle();

  // A result without a local id only returns.
  screen_->showMessageSearch();
  settle();
  ASSERT_EQ(stack(), (std::vector<std::string>{"chat:1:g1", "search:1:g1"}));
  // Opening the conversation may have loaded messages; from here on the log holds just what the
  // choice of a result sets off.
  deps_.bridge->log.clear();
  // With a messageId of 0, showSearchResult pops back and returns before it asks for a load, and
  // the pending focus stays 0.
  QuorvelDisplayMessage unsaved = Message(0);
  topOpened()->onSelectMessage(unsaved);
  settle();
  EXPECT_EQ(stack(), std::vector<std::string>{"chat:1:g1"});
  EXPECT_EQ(deps_.bridge->log.count("loadMessages"), 0u);
  EXPECT_EQ(screen_->pendingFocusedMessageId(), 0);

  screen_->showMessageSearch();
  settle();
  // Ids start at 1, so history[4] is message 5. The stack is checked straight afterwards, without
  // settling, because the way back is popped without animation and has to be complete at once.
  topOpened()->onSelectMessage(history[4]);
  EXPECT_EQ(stack(), std::vector<std::string>{"chat:1:g1"});
  RecordedCall* reload = lastBridgeCall("loadMessages");
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(reload->arg<std::optional<int64_t>>(1), std::optional<int64_t>(5));
  EXPECT_EQ(deps_.bridge->log.count("syncConversationReadStatus"), 0u) << "read state kept";
  EXPECT_EQ(screen_->pendingFocusedMessageId(), 5);
  settle();
  // The render that follows brings it into view and is done with it.
  EXPECT_EQ(screen_->pendingFocusedMessageId(), 0);
  bool shown = false;
  for (const NSIndexPath& path : screen_->tableView()->indexPathsForVisibleRows()) {
    const ChatDisplayRow& row = screen_->renderedDisplayRows().at(path.row);
    // Day rows sit among the messages, so a table row number is not a message id: the visible row
    // is looked up in the rendered rows and matched by kind and id.
    shown = shown || (row.kind == ChatDisplayRow::Kind::message && row.display.messageId == 5);
  }
  EXPECT_TRUE(shown);
}

// Forwarding ---------------------------------------------------------------

class ChatForwardTest : public ChatInfoTest {
 protected:
  // Store and bridge get the same list, so a reload changes nothing. The first entry also has the
  // newer timestamp, which puts "0:amy" in picker row 0 and "1:g2" in row 1 whether the list is
  // kept as given or sorted newest first.
  ChatForwardTest() {
    deps_.bridge->conversations = {Conversation(0, "amy"), Conversation(1, "g2")};
    deps_.bridge->conversations[0].title = "艾米";
    deps_.bridge->conversations[0].timestamp = 20;
    deps_.bridge->conversations[1].title = "家人";
    deps_.bridge->conversations[1].timestamp = 10;
    store_->conversations.set(deps_.bridge->conversations);
    message_ = Message(42, "转给你看看");
  }
  // Gives pointers to the logged calls in the order they were sent, so that a test can answer them
  // in another order.
  std::vector<RecordedCall*> forwards() {
    std::vector<RecordedCall*> calls;
    for (RecordedCall& call : deps_.bridge->log.calls()) {
      if (call.name == "forwardMessagesAsComposite") calls.push_back(&call);
    }
    return calls;
  }
  // Through the sheet as a person does: the row, then "转发".
  void forwardTo(int row) {
    screen_->presentForwardPicker(message_);
    settle();
    // A failed ASSERT leaves this helper and not the test that called it, so the tests check the
    // forwards again afterwards.
    ASSERT_TRUE(driver_.tapRow("forwardConversationPicker", {0, row}));
    driver_.pump();
    ASSERT_TRUE(driver_.fireAlertAction("转发"));
    driver_.pump();
  }

  QuorvelDisplayMessage message_;
};

TEST_F(ChatForwardTest, ThePickerSheetSendsTheMessageToTheConversationChosen) {
  open(Conversation(0, "bob"), {message_});
  driver_.resizeWindow(390, 844);
  screen_->presentForwardPicker(message_);
  settle();
  auto sheet =
      std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<QuorvelForwardConversationPickerViewController>(
                sheet->viewControllers().at(0)),
            nullptr);
  EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationStyle::pageSheet);
  EXPECT_FALSE(driver_.keepScreenshot("chat-forward-picker").empty());
  // The sheet opened for inspection has to be gone before forwardTo presents one of its own, since
  // a screen presents one controller at a time.
  sheet->dismiss(false);
  settle();

  forwardTo(1);
  std::vector<RecordedCall*> calls = forwards();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->arg<QuorvelDisplayMessage>(0).messageId, 42);
  EXPECT_EQ(calls[0]->arg<QuorvelConversationItem>(1).id(), "1:g2");
  // The store counts as working from the send until the answer has been handled, which is why the
  // flag is read on both sides of succeed().
  EXPECT_TRUE(store_->isWorking.get());
  calls[0]->succeed({});
  driver_.pump();
  EXPECT_FALSE(store_->isWorking.get());
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"消息已转发"});
  settle();
  EXPECT_EQ(screen_->presentedViewController(), nullptr) << "the sheet closed itself";
}

TEST_F(ChatForwardTest, WhileConnectingNothingIsSentAndTheScreenStaysUsable) {
  open(Conversation(0, "bob"), {message_});
  // Set after opening, so the picker still works and it is the store that turns the forward down:
  // no call is logged, the reason goes to errorMessage and the screen shows its own toast.
  store_->connectionState.set("正在连接");
  forwardTo(0);
  EXPECT_TRUE(forwards().empty());
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"消息转发失败"});
  EXPECT_EQ(store_->errorMessage.get(), std::optional<std::string>("IM 服务尚未连接"));
  EXPECT_FALSE(store_->isWorking.get());
  settle();
  EXPECT_EQ(screen_->presentedViewController(), nullptr);
  // Typing proves that the refused forward left neither a sheet nor a busy state in the way of the
  // composer.
  ASSERT_TRUE(driver_.typeText("messageComposer", "还能打字"));
  EXPECT_EQ(screen_->textView()->text(), "还能打字");
}

TEST_F(ChatForwardTest, TwoForwardsAreTwoSendsEachWithItsOwnResult) {
  open(Conversation(0, "bob"), {message_});
  forwardTo(0);
  settle();
  forwardTo(1);
  std::vector<RecordedCall*> calls = forwards();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]->arg<QuorvelConversationItem>(1).id(), "0:amy");
  EXPECT_EQ(calls[1]->arg<QuorvelConversationItem>(1).id(), "1:g2");
  // The second send is answered first. A working flag that any answer cleared would already be
  // false here, although the forward to amy is still open.
  calls[1]->fail(-1);
  driver_.pump();
  EXPECT_TRUE(store_->isWorking.get()) << "the first is still under way";
  calls[0]->succeed({});
  driver_.pump();
  EXPECT_FALSE(store_->isWorking.get());
  // The toasts follow the order of the answers, not that of the sends.
  EXPECT_EQ(driver_.toasts(), (std::vector<std::string>{"消息转发失败", "消息已转发"}));
}

}  // namespace
