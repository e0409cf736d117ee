/*
 * Runs forwarding end to end against a recording bridge: picker sheet, row, confirmation, store,
 * and then the toast on the opener screen. A test sets the connection state first, because that
 * decides whether the bridge is reached. It then calls forwardTo() and answers the recorded call
 * itself with succeed() or fail(), so it controls when results arrive and in what order. A pump()
 * follows each answer before its effects are checked, and settle() ends the sheet and the toasts.
 */
#include "Quorvel/Conversation/Support/QuorvelMessageForwarding.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Conversation/Support/PickerTestSession.h"
#include "Quorvel/Conversation/Support/QuorvelForwardConversationPickerViewController.h"

namespace {

using namespace platform::uikit;

class MessageForwardingTest : public PickerTestSession {
 protected:
  MessageForwardingTest() {
    message_.id = "message:42";
    message_.messageId = 42;
    message_.messageUid = 420;
    message_.text = "hello";
    // The bridge lists the same: a forward's reload reads the list again.
    deps_.bridge->conversations = {Conversation(0, "amy", "Amy", 20),
                                   Conversation(1, "g1", "家人", 10)};
    // Filled directly so the picker has rows at once. Row 0 is "0:amy" and row 1 is "1:g1", which
    // the tests rely on when they pick by row.
    store_->conversations.set(deps_.bridge->conversations);
    showOpener();
  }
  // Through the picker, as a person forwards: the row, then "转发". The
  // toast an outcome shows is still up when this returns.
  void forwardTo(int row) {
    QuorvelPresentForwardPicker(*opener_, message_);
    settle();
    ASSERT_TRUE(driver_.exists("forwardConversationPicker"));
    ASSERT_TRUE(driver_.tapRow("forwardConversationPicker", {0, row}));
    driver_.pump();
    ASSERT_TRUE(driver_.fireAlertAction("转发"));
    driver_.pump();
  }
  // Other bridge calls are logged too, hence the filter by name. The pointers lead into the log
  // itself, so succeed() or fail() on one answers the real pending call.
  std::vector<RecordedCall*> forwards() {
    std::vector<RecordedCall*> calls;
    for (RecordedCall& call : deps_.bridge->log.calls()) {
      if (call.name == "forwardMessagesAsComposite") calls.push_back(&call);
    }
    return calls;
  }

  QuorvelDisplayMessage message_;
};

TEST_F(MessageForwardingTest, NotConnectedFailsAtOnceAndTheScreenStaysUsable) {
  store_->connectionState.set("正在连接");
  forwardTo(0);
  EXPECT_TRUE(forwards().empty());
  EXPECT_EQ(driver_.toasts(), (std::vector<std::string>{"消息转发失败"}));
  EXPECT_EQ(store_->errorMessage.get(), std::optional<std::string>("IM 服务尚未连接"));
  EXPECT_FALSE(store_->isWorking.get());
  // The sheet goes and a new one opens over the same screen.
  settle();
  EXPECT_FALSE(opener_->presentedViewController());
  QuorvelPresentForwardPicker(*opener_, message_);
  settle();
  EXPECT_TRUE(driver_.exists("forwardConversationPicker"));
}

TEST_F(MessageForwardingTest, TheWorkMarkLastsForTheSendWhateverItsOutcome) {
  store_->connectionState.set("正常连接");
  struct Case {
    bool succeeds;
    std::string toast;
  };
  for (const Case& c : {Case{true, "消息已转发"}, Case{false, "消息转发失败"}}) {
    SCOPED_TRACE(c.toast);
    // Row 1 is the group, so the target checked below is "1:g1".
    forwardTo(1);
    std::vector<RecordedCall*> calls = forwards();
    ASSERT_FALSE(calls.empty());
    // The log keeps the first round's call, so the second round must take the last one.
    RecordedCall& call = *calls.back();
    EXPECT_EQ(call.arg<QuorvelDisplayMessage>(0).messageId, 42);
    EXPECT_EQ(call.arg<QuorvelConversationItem>(1).id(), "1:g1");
    EXPECT_TRUE(store_->isWorking.get());
    EXPECT_TRUE(driver_.toasts().empty());
    if (c.succeeds) {
      call.succeed({});
    } else {
      call.fail(-7);
    }
    driver_.pump();
    EXPECT_FALSE(store_->isWorking.get());
    EXPECT_EQ(driver_.toasts(), (std::vector<std::string>{c.toast}));
    // Also clears the toast. Without it the second round would find "消息已转发" still up where it
    // expects none.
    settle();
    EXPECT_FALSE(opener_->presentedViewController());
  }
}

TEST_F(MessageForwardingTest, TwoForwardsAreTwoSendsWithAResultEach) {
  store_->connectionState.set("正常连接");
  forwardTo(0);
  settle();
  forwardTo(1);
  std::vector<RecordedCall*> calls = forwards();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]->arg<QuorvelConversationItem>(1).id(), "0:amy");
  EXPECT_EQ(calls[1]->arg<QuorvelConversationItem>(1).id(), "1:g1");
  // Answered in reverse order on purpose: the work mark must outlast the first result to arrive,
  // and the toasts below follow the order of the results, not of the sends.
  calls[1]->fail(-1);
  driver_.pump();
  EXPECT_TRUE(store_->isWorking.get());  // the first is still under way
  calls[0]->succeed({});
  driver_.pump();
  EXPECT_FALSE(store_->isWorking.get());
  EXPECT_EQ(driver_.toasts(), (std::vector<std::string>{"消息转发失败", "消息已转发"}));
}

TEST_F(MessageForwardingTest, AResultAfterTheScreenWentShowsNothing) {
  store_->connectionState.set("正常连接");
  forwardTo(0);
  std::vector<RecordedCall*> calls = forwards();
  ASSERT_EQ(calls.size(), 1u);
  // Each strong reference the test has to the opener must go: the window's, the navigation stack's
  // and the fixture's. With one left, the weak pointer in the send's callback would still lock and
  // a toast would show.
  driver_.show(std::make_shared<UIViewController>());
  navigation_.reset();
  opener_.reset();
  settle();
  calls[0]->succeed({});
  driver_.pump();
  EXPECT_TRUE(driver_.toasts().empty());
  // The store finishes its own bookkeeping even though no screen is left to tell.
  EXPECT_FALSE(store_->isWorking.get());
}

}  // namespace
