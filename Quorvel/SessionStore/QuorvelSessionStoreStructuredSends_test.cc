/*
 * Checks the structured sends through a store whose IM service and bridge record their calls. Each
 * test makes a send, inspects the content handed to the service, then answers the recorded call
 * and looks at the completion results, the error text, the busy state and the number of posts. A
 * result is a pair of code and failure flag: 0 with false for success, the code with true
 * otherwise.
 */
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "gtest/gtest.h"
#include "tests/support/session_store/sending_store_test.h"

namespace {

class StructuredSendTest : public SendingStoreTest {
 protected:
  // Multiple selection is switched on so that a send that forgot to copy the flag would fail the
  // test.
  static QuorvelPoll Poll() {
    QuorvelPoll poll;
    poll.id = "p1";
    poll.question = "Lunch?";
    poll.options = {"noodles", "rice"};
    poll.allowsMultipleSelection = true;
    return poll;
  }
  const QuorvelConversationItem chat_ = Chat(1, "g1");
};

TEST_F(StructuredSendTest, VoteSendsEachIndexOnceAscendingWithoutBusyState) {
  // Index 2 is given twice and out of order, and must arrive as 0, 2.
  store().sendPollVote("p1", {2, 0, 2}, chat_, record());
  EXPECT_FALSE(store().isWorking.get());
  // The other sends post once as they start; a vote stays silent until its answer comes.
  EXPECT_EQ(posts_, 0);
  auto content = sent<QuorvelPollVoteMessageContent>();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->pollId, "p1");
  EXPECT_EQ(content->selectedOptionIndexes, (std::vector<int64_t>{0, 2}));

  im().log.last("send")->fail(6);
  run();
  EXPECT_EQ(store().errorMessage.get(), "投票失败（6）");
  EXPECT_EQ(results(), (std::vector<Result>{{6, true}}));
  // A failed vote reloads the conversation's messages, which a failed card does not do. The single
  // post below is the one for the failure.
  EXPECT_EQ(bridge().log.count("loadMessages"), 1u);
  EXPECT_EQ(posts_, 1);
  EXPECT_FALSE(store().isWorking.get());
}

// Covers two refusals that answer differently: an empty poll id goes through the send result and
// sets the vote's own text, while a lost connection is stopped at the gate with the general one.
TEST_F(StructuredSendTest, VoteRefusals) {
  // An empty poll id is refused like a missing IM service.
  store().sendPollVote("", {1}, chat_, record());
  run();
  EXPECT_EQ(im().log.count("send"), 0u);
  EXPECT_EQ(store().errorMessage.get(), "投票失败（-1）");
  EXPECT_FALSE(store().isWorking.get());

  // Not connected: answered before the call returns, nothing posted.
  store().connectionState.set("正在重连");
  // Clears the posts of the first refusal, so the zero checked at the end speaks for the second
  // alone.
  posts_ = 0;
  store().sendPollVote("p1", {1}, chat_, record());
  EXPECT_EQ(store().errorMessage.get(), "IM 服务尚未连接");
  // Looked at before run, which proves that the gate calls the completion directly and does not
  // schedule it.
  ASSERT_FALSE(results().empty());
  EXPECT_EQ(results().back(), (Result{-1, true}));
  run();
  EXPECT_EQ(posts_, 0);
}

TEST_F(StructuredSendTest, PollAndScheduleCarryTheirValuesWhole) {
  store().sendPollMessage(Poll(), chat_, record());
  // The send has not been answered yet, so the busy state begun at the start must still be on.
  EXPECT_TRUE(store().isWorking.get());
  auto poll = sent<QuorvelPollMessageContent>();
  ASSERT_NE(poll, nullptr);
  EXPECT_EQ(poll->pollId, "p1");
  EXPECT_EQ(poll->question, "Lunch?");
  EXPECT_EQ(poll->options, (std::vector<std::string>{"noodles", "rice"}));
  EXPECT_TRUE(poll->allowsMultipleSelection);

  QuorvelSchedule schedule;
  schedule.id = "s1";
  schedule.title = "Review";
  schedule.startAt = 1700000000000;
  // Sent without a completion, which the caller may leave out.
  store().sendScheduleMessage(schedule, chat_);
  auto content = sent<QuorvelScheduleMessageContent>();
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(content->schedule.has_value());
  EXPECT_EQ(*content->schedule, schedule);
  // No end was set, and it must arrive as absent, not as a zero time.
  EXPECT_EQ(content->schedule->endAt, std::nullopt);
}

TEST_F(StructuredSendTest, PollCompletionRunsEvenWhenTheStoreIsGone) {
  store().sendPollMessage(Poll(), chat_, record());
  // Fetched before the store is destroyed, so the answer can arrive when only the callback is
  // left.
  RecordedCall* call = im().log.last("send");
  store_.reset();
  call->succeed(std::make_pair<int64_t, int64_t>(5, 5));
  run();
  // The poll's rules let the completion run without a store. Success is reported as 0 and false,
  // and no further post follows the one made at the start.
  EXPECT_EQ(results(), (std::vector<Result>{{0, false}}));
  EXPECT_EQ(posts_, 1) << "only the start's";
}

// The counterpart to the poll test above: a location does not ask to complete without the store,
// so its late failure reaches nobody.
TEST_F(StructuredSendTest, LocationWithoutPictureHasNoThumbnailAndIsDroppedWithTheStore) {
  store().sendLocationMessage("Office", nullptr, 31.2, 121.5, chat_, record());
  auto content = sent<QuorvelLocationMessageContent>();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->title, "Office");
  ASSERT_TRUE(content->coordinate.has_value());
  EXPECT_DOUBLE_EQ(content->coordinate->latitude, 31.2);
  EXPECT_DOUBLE_EQ(content->coordinate->longitude, 121.5);
  EXPECT_EQ(content->thumbnail(), nullptr);

  RecordedCall* call = im().log.last("send");
  store_.reset();
  call->fail(4);
  run();
  EXPECT_TRUE(results().empty());
}

TEST_F(StructuredSendTest, CardNamesTheUserAsKnownLocally) {
  signIn("me");
  auto known = std::make_shared<QuorvelUserInfo>();
  known->username = "alice01";
  known->avatar = "https://example.test/a.png";
  // Only "u2" is known to the service. "u3" is left out on purpose, to reach the fallback to the
  // id.
  im().users["u2"] = known;

  struct Case {
    std::string userId;
    std::string name;
    std::optional<std::string> avatar;
  };
  // The known user gives the name and the avatar; for the unknown one the name is the id itself
  // and there is no avatar.
  const std::vector<Case> cases = {{"u2", "alice01", "https://example.test/a.png"},
                                   {"u3", "u3", std::nullopt}};
  for (const Case& c : cases) {
    QuorvelContactItem contact;
    contact.userId = c.userId;
    contact.displayName = "Shown " + c.userId;
    store().sendCardMessage(contact, chat_, record());
    auto card = sent<QuorvelCardMessageContent>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->cardType, 0);
    EXPECT_EQ(card->targetId, c.userId);
    EXPECT_EQ(card->name, c.name);
    EXPECT_EQ(card->displayName, "Shown " + c.userId);
    EXPECT_EQ(card->avatar, c.avatar);
    EXPECT_EQ(card->senderUserId, "me");
    RecordedCall* lookup = im().log.last("getUserInfo");
    ASSERT_NE(lookup, nullptr);
    // The flag is checked in both cases, so an unknown user does not lead to a server lookup
    // either.
    EXPECT_FALSE(lookup->arg<bool>(1)) << "no server round trip";
  }
}

TEST_F(StructuredSendTest, FailedCardIsNotReloaded) {
  QuorvelContactItem contact;
  contact.userId = "u2";
  store().sendCardMessage(contact, chat_, record());
  im().log.last("send")->fail(7);
  run();
  EXPECT_EQ(store().errorMessage.get(), "名片发送失败（7）");
  EXPECT_EQ(bridge().log.count("loadMessages"), 0u);
  EXPECT_EQ(results(), (std::vector<Result>{{7, true}}));
  // One post when the send starts and one when it fails.
  EXPECT_EQ(posts_, 2);
  EXPECT_FALSE(store().isWorking.get());
}

// With no service the busy state has already begun when the send gives up, so each case also
// checks that it ends again. The contents can be bare, because the sends return before building
// them.
TEST_F(StructuredSendTest, WithoutIMServiceEachSendFailsWithItsOwnText) {
  bridge().im = nullptr;
  struct Case {
    std::function<void()> send;
    std::string text;
  };
  QuorvelContactItem contact;
  contact.userId = "u2";
  const std::vector<Case> cases = {
      {[&] { store().sendPollMessage(Poll(), chat_, record()); }, "投票发送失败（-1）"},
      {[&] { store().sendScheduleMessage(QuorvelSchedule{}, chat_, record()); },
       "日程发送失败（-1）"},
      {[&] { store().sendLocationMessage("x", nullptr, 0, 0, chat_, record()); },
       "位置发送失败（-1）"},
      {[&] { store().sendCardMessage(contact, chat_, record()); }, "名片发送失败（-1）"},
  };
  for (const Case& c : cases) {
    c.send();
    // Run after each send so that its failure text is in place before the next one overwrites it.
    run();
    EXPECT_EQ(store().errorMessage.get(), c.text);
    ASSERT_FALSE(results().empty());
    EXPECT_EQ(results().back(), (Result{-1, true}));
    EXPECT_FALSE(store().isWorking.get());
  }
}

}  // namespace
