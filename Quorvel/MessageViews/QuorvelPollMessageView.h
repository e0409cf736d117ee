// A poll inside its message bubble: the question, one row per option (check
// mark, text, count, up to two voters, a bar), and a button for the results.
// Taps move the counts at once; a single-choice poll votes at once and locks,
// a multiple-choice poll sends its whole selection 0.25 s after the last
// change. The view never drops a vote it has promised: a selection still
// waiting goes out at once when the view turns to another poll or is
// released. A single-choice poll is locked exactly when the user has voted in
// it, or while a vote of this view is on its way; a vote that fails unlocks
// so the user can try again. Main thread only.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELPOLLMESSAGEVIEW_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELPOLLMESSAGEVIEW_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quorvel/MessageViews/QuorvelLateContentView.h"
#include "Quorvel/Model/QuorvelPoll.h"
#include "Quorvel/NativeBridge/QuorvelPollParticipant.h"
#include "platform/dispatch/task_handle.h"
#include "platform/http/http_task.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/view.h"

class QuorvelRemoteImageLoader;

// A bar filled to a fraction in two colours of its own: the toolkit's
// progress view draws in the desktop style and cannot be tinted.
class QuorvelPollProgressBar : public platform::uikit::UIView {
 public:
  QuorvelPollProgressBar();
  double progress() const { return progress_; }
  void setProgress(double progress);
  void setColors(const platform::uikit::UIColor& fill, const platform::uikit::UIColor& track);
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::uikit::UIView> fill_;
  double progress_ = 0;
};

class QuorvelPollMessageView : public QuorvelLateContentView {
 public:
  // Told once, on the main queue, whether the store took the vote.
  using VoteCompletion = std::function<void(bool succeeded)>;
  // The chosen option indexes, ascending.
  using VoteCallback =
      std::function<void(const std::vector<int64_t>& optionIndexes, VoteCompletion done)>;

  explicit QuorvelPollMessageView(platform::uikit::CGRect frame = {},
                                  std::shared_ptr<QuorvelRemoteImageLoader> imageLoader = nullptr);
  // Sends a selection still waiting.
  ~QuorvelPollMessageView() override;

  void configure(const QuorvelPoll& poll, const std::vector<int64_t>& voteCounts,
                 const std::set<int64_t>& votedOptionIndexes,
                 const std::vector<std::vector<QuorvelPollParticipant>>& participantsByOption,
                 bool isOutgoing, VoteCallback onVote);

  // Each entry of |counts| raised to 0 when negative, 0 where it has none,
  // exactly |optionCount| entries.
  static std::vector<int64_t> normalizedVoteCounts(const std::vector<int64_t>& counts,
                                                   size_t optionCount);

  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

  const std::shared_ptr<platform::uikit::UILabel> questionLabel;
  const std::shared_ptr<platform::uikit::UIStackView> optionsStack;
  const std::shared_ptr<platform::uikit::UIView> dividerView;
  const std::shared_ptr<platform::uikit::UIButton> viewVoteButton;
  std::optional<std::string> configuredPollId;
  bool configuredIsOutgoing = false;
  std::set<int64_t> pendingSelection;
  std::vector<int64_t> displayedVoteCounts;
  std::vector<std::shared_ptr<platform::uikit::UIButton>> optionButtons;
  std::vector<std::shared_ptr<platform::uikit::UILabel>> optionCountLabels;
  std::vector<std::shared_ptr<QuorvelPollProgressBar>> optionProgressViews;
  std::vector<std::shared_ptr<platform::uikit::UIStackView>> optionParticipantStacks;
  std::vector<std::shared_ptr<platform::http::HttpTask>> participantAvatarTasks;
  bool isMultipleSelection = false;
  bool isSingleSelectionLocked = false;
  VoteCallback onVote;
  std::function<void()> onViewResults;

  // Whether a debounced multiple-choice vote waits to be sent.
  bool hasPendingVote() const { return pending_vote_.has_value(); }

 private:
  // A multiple-choice vote waiting out its delay, with the callback of the
  // poll it was chosen in, so that it reaches that poll even once the view
  // shows another.
  struct PendingVote {
    std::vector<int64_t> indexes;
    VoteCallback callback;
    platform::dispatch::TaskHandle task;
  };
  // Where the single vote of the poll shown stands.
  enum class SingleVote { none, inFlight, accepted };

  std::shared_ptr<platform::uikit::UIStackView> makeParticipantStack(
      const std::vector<QuorvelPollParticipant>& participants);
  void applyOptionStates();
  void optionTapped(size_t index);
  void applyOptimisticCounts(const std::set<int64_t>& oldSelection,
                             const std::set<int64_t>& newSelection);
  void scheduleVote();
  void sendPendingVoteNow();
  void sendSingleVote(int64_t index);
  void viewResultsTapped();
  void clearRows();

  std::shared_ptr<QuorvelRemoteImageLoader> image_loader_;
  std::optional<PendingVote> pending_vote_;
  SingleVote single_vote_ = SingleVote::none;
  // Names the vote whose answer is awaited; an answer under an older number
  // belongs to a poll no longer shown, or to a vote already replaced.
  uint64_t vote_serial_ = 0;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELPOLLMESSAGEVIEW_H_
