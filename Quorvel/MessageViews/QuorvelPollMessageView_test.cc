/*
 * Exercises the poll view the way a user would, tapping rows by accessibility identifier and
 * moving the clock by hand. The fixture's show configures the view with a recording callback,
 * which stores each vote under its poll's id and keeps the completion. A test then reads the
 * displayed texts, bars and votes, and calls a stored completion when it wants the store to
 * answer. Calling show again with the same id stands for a re-render; a new id stands for reuse of
 * the view.
 */
#include "Quorvel/MessageViews/QuorvelPollMessageView.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/uikit/image_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;
using Indexes = std::vector<int64_t>;

// The result of init is dereferenced without a check, so pass arguments that make a valid poll.
QuorvelPoll Poll(const std::string& id, size_t options, bool multiple) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < options; ++i) texts.push_back("选项" + std::to_string(i));
  return *QuorvelPoll::init(id, "去哪里团建？", texts, multiple);
}

class PollViewTest : public ::testing::Test {
 protected:
  PollViewTest() {
    screen_ = std::make_shared<UIViewController>();
    driver_.show(screen_);
    view_ = std::make_shared<QuorvelPollMessageView>();
    view_->setFrame({16, 80, 260, 400});
    screen_->view()->addSubview(view_);
  }
  // A view released with a vote waiting still sends it, into the records.
  ~PollViewTest() override {
    // The superview holds a reference as well, so both must go for the view to be destroyed here.
    // Left to the members' own destruction, votes and answers would go before view_, and a vote
    // sent from its destructor would land in dead vectors.
    if (view_) view_->removeFromSuperview();
    view_.reset();
  }

  // Records each vote with the poll it was made for; the store's answers
  // are the test's to give.
  QuorvelPollMessageView::VoteCallback recorder(const std::string& pollId) {
    // The id is copied into the callback, so a vote sent after the view has moved on is still
    // recorded under the poll it was made for.
    return [this, pollId](const Indexes& indexes, QuorvelPollMessageView::VoteCompletion done) {
      votes.push_back({pollId, indexes});
      answers.push_back(std::move(done));
    };
  }
  void show(const QuorvelPoll& poll, const Indexes& counts, const std::set<int64_t>& voted = {},
            const std::vector<std::vector<QuorvelPollParticipant>>& voters = {},
            bool outgoing = false) {
    view_->configure(poll, counts, voted, voters, outgoing, recorder(poll.id));
    // Lets the driver process the new rows before a test reads or taps them.
    driver_.pump();
  }
  std::vector<std::string> values() const {
    std::vector<std::string> out;
    for (const auto& row : view_->optionButtons) out.push_back(row->accessibilityValue());
    return out;
  }
  std::vector<std::string> counts() const {
    std::vector<std::string> out;
    for (const auto& label : view_->optionCountLabels) out.push_back(label->text());
    return out;
  }
  std::vector<double> bars() const {
    std::vector<double> out;
    for (const auto& bar : view_->optionProgressViews) out.push_back(bar->progress());
    return out;
  }
  bool tap(const std::string& pollId, int index) {
    return driver_.tap("pollOption." + pollId + "." + std::to_string(index));
  }

  struct Vote {
    std::string pollId;
    Indexes indexes;
    // Lets EXPECT_EQ compare whole lists of votes, covering number, order, poll and indexes at
    // once.
    bool operator==(const Vote&) const = default;
  };
  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<UIViewController> screen_;
  std::shared_ptr<QuorvelPollMessageView> view_;
  std::vector<Vote> votes;
  std::vector<QuorvelPollMessageView::VoteCompletion> answers;
};

TEST_F(PollViewTest, CountsAndBarsAreNormalisedFromTheInput) {
  // Two counts for three options: the missing one reads 0. The total is 4, and the quotients 0.75
  // and 0.25 are exact in binary, so plain equality works.
  show(Poll("p1", 3, false), {3, 1});
  EXPECT_EQ(counts(), (std::vector<std::string>{"3", "1", "0"}));
  EXPECT_EQ(bars(), (std::vector<double>{0.75, 0.25, 0}));
  EXPECT_EQ(values(), (std::vector<std::string>{"3票", "1票", "0票"}));
  // The opposite case: -2 is raised to 0 and the 9, which has no option, is dropped.
  show(Poll("p2", 2, false), {-2, 4, 9});
  EXPECT_EQ(counts(), (std::vector<std::string>{"0", "4"}));
  EXPECT_EQ(view_->displayedVoteCounts, (Indexes{0, 4}));
  show(Poll("p3", 2, false), {0, 0});
  EXPECT_EQ(bars(), (std::vector<double>{0, 0}));
  // Identifiers name the poll and the option.
  EXPECT_TRUE(driver_.exists("pollViewResultsButton.p3"));
  EXPECT_TRUE(driver_.exists("pollOption.p3.1"));
  EXPECT_FALSE(driver_.exists("pollOption.p1.0"));
  EXPECT_FALSE(view_->isAccessibilityElement());
}

TEST_F(PollViewTest, SingleChoiceKeepsTheSmallestVotedIndexAndLocks) {
  // In set order the input is -1, 0, 2, 7: -1 is skipped, 0 is kept and the rest is no longer
  // looked at.
  show(Poll("p1", 3, false), {5, 1, 1}, {2, 0, 7, -1});
  EXPECT_EQ(view_->pendingSelection, (std::set<int64_t>{0}));
  EXPECT_TRUE(view_->isSingleSelectionLocked);
  EXPECT_EQ(values(),
            (std::vector<std::string>{"已选择，5票，不可更改", "1票，不可更改", "1票，不可更改"}));
  for (const auto& row : view_->optionButtons) EXPECT_FALSE(row->isEnabled());
  // Finds the check mark as the first image view directly in the row; avatars lie deeper, inside
  // the voters' stack. The symbol's name can be read even if the drawn ring is shown in its place.
  auto check = [&](size_t i) {
    for (const auto& piece : view_->optionButtons[i]->superview()->subviews()) {
      if (auto image = std::dynamic_pointer_cast<UIImageView>(piece)) return image->image()->name();
    }
    return std::string();
  };
  EXPECT_EQ(check(0), "checkmark.circle.fill");
  EXPECT_EQ(check(1), "circle");
  // The result of tap does not tell whether a vote was made: it is true here for a disabled row,
  // so the empty vote list is the real check.
  EXPECT_TRUE(tap("p1", 1));
  EXPECT_TRUE(votes.empty());
}

TEST_F(PollViewTest, SingleChoiceTapVotesAtOnceWithOptimisticCounts) {
  show(Poll("p1", 2, false), {2, 2});
  ASSERT_TRUE(tap("p1", 1));
  EXPECT_EQ(votes, (std::vector<Vote>{{"p1", {1}}}));
  EXPECT_EQ(counts(), (std::vector<std::string>{"2", "3"}));
  // Counts {2, 3} give 2/5 and 3/5. They are computed in float and widened to double, which does
  // not hit 0.4 or 0.6 exactly, hence the tolerance.
  EXPECT_NEAR(bars().at(0), 0.4, 1e-6);
  EXPECT_NEAR(bars().at(1), 0.6, 1e-6);
  EXPECT_EQ(values().at(1), "已选择，3票，不可更改");
  for (const auto& row : view_->optionButtons) EXPECT_FALSE(row->isEnabled());
  // A re-render of the same poll before the store has the vote stays locked
  // and keeps the choice.
  show(Poll("p1", 2, false), {2, 2});
  EXPECT_TRUE(view_->isSingleSelectionLocked);
  EXPECT_EQ(view_->pendingSelection, (std::set<int64_t>{1}));
  answers.back()(true);
  show(Poll("p1", 2, false), {2, 3}, {1});
  EXPECT_TRUE(view_->isSingleSelectionLocked);
}

TEST_F(PollViewTest, FailedSingleVoteUnlocksForAnotherTry) {
  show(Poll("p1", 2, false), {0, 0});
  ASSERT_TRUE(tap("p1", 0));
  // The failure unlocks the poll but leaves option 0 selected with its count at 1, which the
  // second tap then has to move.
  answers.back()(false);
  EXPECT_FALSE(view_->isSingleSelectionLocked);
  EXPECT_TRUE(view_->optionButtons[1]->isEnabled());
  ASSERT_TRUE(tap("p1", 1));
  EXPECT_EQ(votes, (std::vector<Vote>{{"p1", {0}}, {"p1", {1}}}));
  // The count moved from the first choice to the second, not added twice.
  EXPECT_EQ(counts(), (std::vector<std::string>{"0", "1"}));
  // A re-render after a failure, the store still without the vote, is open.
  answers.back()(false);
  show(Poll("p1", 2, false), {0, 0});
  EXPECT_FALSE(view_->isSingleSelectionLocked);
}

TEST_F(PollViewTest, AnotherPollTakesItsOwnLock) {
  show(Poll("p1", 2, false), {1, 0}, {0});
  EXPECT_TRUE(view_->isSingleSelectionLocked);
  // Reused for a poll the user has not voted in: open.
  show(Poll("p2", 2, false), {1, 0});
  EXPECT_FALSE(view_->isSingleSelectionLocked);
  ASSERT_TRUE(tap("p2", 0));
  // On to other polls while p2's vote is under way: each has its own lock,
  // and p2's late answer changes nothing here.
  show(Poll("p3", 2, false), {0, 0});
  EXPECT_FALSE(view_->isSingleSelectionLocked);
  // This completion belongs to p2, while p3 is on screen. The change of poll has moved the serial
  // on, so the answer is ignored.
  answers.back()(false);
  show(Poll("p4", 2, false), {0, 1}, {1});
  EXPECT_TRUE(view_->isSingleSelectionLocked);
}

TEST_F(PollViewTest, MultipleChoiceSendsTheLastSelectionOnceAfterTheDelay) {
  show(Poll("p1", 3, true), {0, 0, 0});
  // The taps fall at 0, 0.1 and 0.2 s and lead through {0} and {0, 2} to {2}. Each restarts the
  // delay, so the vote is due at 0.45 s: nothing at 0.44, one vote at 0.46.
  ASSERT_TRUE(tap("p1", 0));
  driver_.advance(0.1);
  ASSERT_TRUE(tap("p1", 2));
  driver_.advance(0.1);
  ASSERT_TRUE(tap("p1", 0));
  EXPECT_EQ(counts(), (std::vector<std::string>{"0", "0", "1"}));
  driver_.advance(0.24);
  EXPECT_TRUE(votes.empty());
  driver_.advance(0.02);
  EXPECT_EQ(votes, (std::vector<Vote>{{"p1", {2}}}));
  // Long enough for a cancelled earlier task to show itself, had it survived.
  driver_.advance(1);
  EXPECT_EQ(votes.size(), 1u);
  // Taking back the only choice sends the empty selection.
  ASSERT_TRUE(tap("p1", 2));
  driver_.advance(0.25);
  EXPECT_EQ(votes.back(), (Vote{"p1", {}}));
  EXPECT_FALSE(view_->isSingleSelectionLocked);
}

TEST_F(PollViewTest, CountNeverDropsBelowZero) {
  // The input marks option 0 as voted but counts no vote for it, so taking the choice back would
  // give -1 without the clamp.
  show(Poll("p1", 2, true), {0, 0}, {0});
  ASSERT_TRUE(tap("p1", 0));
  EXPECT_EQ(counts(), (std::vector<std::string>{"0", "0"}));
}

TEST_F(PollViewTest, SameMultiplePollRerenderedKeepsTheWaitingSelection) {
  show(Poll("p1", 3, true), {1, 1, 1});
  ASSERT_TRUE(tap("p1", 1));
  // The tap had raised option 1 to 2; the new counts replace that figure, while the selection
  // survives because its vote is still waiting.
  show(Poll("p1", 3, true), {4, 4, 4});
  EXPECT_EQ(view_->pendingSelection, (std::set<int64_t>{1}));
  // Counts are always the store's.
  EXPECT_EQ(counts(), (std::vector<std::string>{"4", "4", "4"}));
  // The re-render neither sends the vote nor restarts its delay, so 0.25 s after the tap it goes
  // out once.
  driver_.advance(0.25);
  EXPECT_EQ(votes, (std::vector<Vote>{{"p1", {1}}}));
}

TEST_F(PollViewTest, WaitingVoteGoesOutWhenTheViewTurnsToAnotherPollOrIsReleased) {
  show(Poll("p1", 3, true), {0, 0, 0});
  // Tapped as 2, then 0; the vote below lists {0, 2}, since indexes are sent in ascending order.
  ASSERT_TRUE(tap("p1", 2));
  ASSERT_TRUE(tap("p1", 0));
  show(Poll("p2", 2, true), {0, 0});
  // At once, to the poll it was chosen in, and not again after the delay.
  EXPECT_EQ(votes, (std::vector<Vote>{{"p1", {0, 2}}}));
  EXPECT_TRUE(view_->pendingSelection.empty());
  driver_.advance(1);
  EXPECT_EQ(votes.size(), 1u);

  ASSERT_TRUE(tap("p2", 1));
  // Off the screen first, so that the reset drops the last reference and the destructor sends the
  // waiting vote at once.
  view_->removeFromSuperview();
  view_.reset();
  EXPECT_EQ(votes.back(), (Vote{"p2", {1}}));
  driver_.advance(1);
  EXPECT_EQ(votes.size(), 2u);
}

TEST_F(PollViewTest, VotersShowAtMostTwoAvatarsAndBlankAddressesLoadNothing) {
  // The two voters that are shown have a blank and a missing address. The other three have
  // addresses but lie beyond the limit, so a single load would mean the limit or the trimming had
  // failed.
  const std::vector<QuorvelPollParticipant> five = {
      {"u1", "  "}, {"u2", std::nullopt}, {"u3", "x"}, {"u4", "y"}, {"u5", "z"}};
  // One list for two options: the second option has no voters, and its stack must be hidden.
  show(Poll("p1", 2, false), {5, 0}, {}, {five});
  EXPECT_EQ(view_->optionParticipantStacks[0]->arrangedSubviews().size(), 2u);
  EXPECT_FALSE(view_->optionParticipantStacks[0]->isHidden());
  EXPECT_EQ(view_->optionParticipantStacks[0]->arrangedSubviews().at(0)->accessibilityLabel(),
            "投票参与者头像");
  EXPECT_TRUE(view_->optionParticipantStacks[1]->isHidden());
  EXPECT_TRUE(view_->participantAvatarTasks.empty());
}

TEST_F(PollViewTest, ResultsButtonCallsItsActionWhenSet) {
  show(Poll("p1", 2, false), {0, 0});
  // Tapped before an action is set: the view must simply do nothing.
  EXPECT_TRUE(driver_.tap("pollViewResultsButton.p1"));
  int taps = 0;
  // Set after configure and still effective, because the handler reads onViewResults at the moment
  // of the tap.
  view_->onViewResults = [&] { ++taps; };
  EXPECT_TRUE(view_->viewVoteButton->isEnabled());
  EXPECT_EQ(view_->viewVoteButton->accessibilityLabel(), "查看投票结果");
  EXPECT_EQ(view_->viewVoteButton->accessibilityValue(), "查看投票结果");
  EXPECT_TRUE(driver_.tap("pollViewResultsButton.p1"));
  EXPECT_EQ(taps, 1);
}

}  // namespace
