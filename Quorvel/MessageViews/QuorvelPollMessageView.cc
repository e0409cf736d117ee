/*
 * Lays out a poll's question, option rows and results button, and turns taps into votes. configure
 * settles the selection, counts and lock for the poll it is given, rebuilds the rows and ends in
 * applyOptionStates, which repaints them from that shared state. A tap changes the same state
 * through optionTapped and applyOptimisticCounts, then leaves by sendSingleVote, or by
 * scheduleVote and sendPendingVoteNow. Handlers hold the view weakly, so it must be owned by a
 * shared_ptr before configure runs, or taps find no view to act on.
 */
#include "Quorvel/MessageViews/QuorvelPollMessageView.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"
#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/MessageViews/QuorvelTemplateSymbol.h"
#include "platform/dispatch/global_queues.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

namespace ui = platform::uikit;

namespace {

// Counted from the latest tap, since scheduleVote cancels the earlier task and starts a new one.
constexpr auto kVoteDelay = std::chrono::milliseconds(250);
// Used both by the row's height constraint and by sizeThatFits, which must agree or the bubble is
// measured at the wrong height.
constexpr double kRowHeight = 50;
constexpr double kCheckSide = 18;
constexpr double kImagePadding = 7;
constexpr double kTitleTrailingInset = 28;
// Two 16-point avatars overlapping by 5 take 27 points, inside the 38-point cap on the voters'
// width; raising this number means checking that cap too.
constexpr size_t kShownVoters = 2;

// The voted indexes that name an option; one at most for a single choice.
std::set<int64_t> Filtered(const std::set<int64_t>& indexes, size_t optionCount, bool multiple) {
  // The set is walked in ascending order, so a single choice keeps the smallest valid index. With
  // 3 options, {-1, 0, 2, 7} gives {0} for a single choice and {0, 2} for a multiple one.
  std::set<int64_t> kept;
  for (int64_t index : indexes) {
    if (index < 0 || static_cast<size_t>(index) >= optionCount) continue;
    kept.insert(index);
    // Reached after the range check, so an index naming no option does not use up the single
    // place.
    if (!multiple) break;
  }
  return kept;
}

int64_t Total(const std::vector<int64_t>& counts) {
  // The typed zero makes the sum run in 64 bits; a plain 0 would have accumulate add in int.
  return std::accumulate(counts.begin(), counts.end(), int64_t{0});
}

float Fraction(int64_t count, int64_t total) {
  // A poll without votes has a total of 0, and its bars stay empty instead of dividing by zero.
  return total > 0 ? static_cast<float>(count) / static_cast<float>(total) : 0.0f;
}

// An option row. The toolkit's button centres what it draws, has no content
// insets and lends its own colour to what lies inside it, so the row draws
// its check mark, title, count, voters and bar beside the button, which lies
// over them all, clear, and takes the taps. The catalog has no circle
// symbols yet: a drawn ring, with a dot when chosen, stands in for them.
class OptionRow : public ui::UIView {
 public:
  OptionRow()
      : button(ui::UIButton::make(ui::UIButtonType::system)),
        check(std::make_shared<ui::UIImageView>()),
        ring(std::make_shared<ui::UIView>()),
        dot(std::make_shared<ui::UIView>()),
        title(std::make_shared<ui::UILabel>()) {}

  void showChoice(bool chosen, const ui::UIColor& color) {
    auto symbol = templateSymbol(chosen ? "checkmark.circle.fill" : "circle");
    check->setImage(symbol);
    // The ring takes over when there is no symbol or just a placeholder. Both forms are updated on
    // each call, so a row can switch between them. The dot is a child of the ring and disappears
    // with it.
    const bool drawn = !symbol || symbol->isPlaceholder();
    check->setHidden(drawn);
    ring->setHidden(!drawn);
    ring->setBorderColor(color);
    dot->setBackgroundColor(color);
    dot->setHidden(!chosen);
  }

  const std::shared_ptr<ui::UIButton> button;
  const std::shared_ptr<ui::UIImageView> check;
  const std::shared_ptr<ui::UIView> ring;
  const std::shared_ptr<ui::UIView> dot;
  const std::shared_ptr<ui::UILabel> title;
  // Kept on the row so that applyOptionStates can redraw the mark after a tap without working out
  // the bubble's colours again.
  ui::UIColor color;
};

}  // namespace

// The fill is created here but joins the bar in layoutSubviews: while a constructor runs, no
// shared_ptr owns the object yet.
QuorvelPollProgressBar::QuorvelPollProgressBar() : fill_(std::make_shared<ui::UIView>()) {
  setClipsToBounds(true);
  setCornerRadius(2);
}

void QuorvelPollProgressBar::setProgress(double progress) {
  // Values outside 0 to 1 are clamped, so the fill is never wider than the track. The width itself
  // is worked out at layout, when the bounds are known.
  progress_ = std::clamp(progress, 0.0, 1.0);
  setNeedsLayout();
}

void QuorvelPollProgressBar::setColors(const ui::UIColor& fill, const ui::UIColor& track) {
  fill_->setBackgroundColor(fill);
  setBackgroundColor(track);
}

void QuorvelPollProgressBar::layoutSubviews() {
  // Layout runs many times; the check adds the fill on the first pass and leaves it alone
  // afterwards.
  if (fill_->superview().get() != this) addSubview(fill_);
  const ui::CGRect b = bounds();
  // A bar 200 points wide at progress 0.25 gets a fill 50 points wide.
  fill_->setFrame({0, 0, b.width * progress_, b.height});
  fill_->setCornerRadius(2);
  UIView::layoutSubviews();
}

// Builds the parts that stay the same for any poll; colours, texts and rows wait for configure. A
// null loader is replaced by the shared one, so image_loader_ can be used later without a check.
QuorvelPollMessageView::QuorvelPollMessageView(
    ui::CGRect frame, std::shared_ptr<QuorvelRemoteImageLoader> imageLoader)
    : questionLabel(std::make_shared<ui::UILabel>()),
      optionsStack(std::make_shared<ui::UIStackView>()),
      dividerView(std::make_shared<ui::UIView>()),
      viewVoteButton(ui::UIButton::make(ui::UIButtonType::system)),
      image_loader_(imageLoader ? std::move(imageLoader) : QuorvelRemoteImageLoader::shared()) {
  setFrame(frame);
  questionLabel->setFont(Theme::regular14());
  questionLabel->setNumberOfLines(0);
  optionsStack->setAxis(ui::UILayoutConstraintAxis::vertical);
  optionsStack->setAlignment(ui::UIStackViewAlignment::fill);
  optionsStack->setSpacing(4);

  auto configuration = ui::UIButtonConfiguration::filledButtonConfiguration();
  configuration.cornerStyle = ui::UIButtonConfiguration::CornerStyle::medium;
  configuration.title = "查看投票";
  // No content insets in the toolkit: the fixed 40-point height and the
  // full width leave more room than the insets ask for.
  viewVoteButton->setFont(Theme::regular13());
  viewVoteButton->setConfiguration(configuration);
  viewVoteButton->setAccessibilityLabel("查看投票结果");

  // The pieces hang on an inner view that can be fully constrained here, while the outer view is
  // still under construction. The base class receives it below, and configure attaches it.
  auto content = std::make_shared<ui::UIView>();
  content->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Each piece must be inside content before the constraints below are activated, because
  // constraints between views need a common ancestor.
  for (const auto& piece : std::vector<std::shared_ptr<ui::UIView>>{questionLabel, optionsStack,
                                                                    dividerView, viewVoteButton}) {
    piece->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(piece);
  }
  // One device pixel: 0.5 points at scale 2. The max keeps a scale below 1, including 0, from
  // giving a thick line or a division by zero.
  const double hairline = 1.0 / std::max(1.0, ui::UIScreen::main().scale());
  // One unbroken chain from the top of content to its bottom, so the pieces determine its height.
  // The gaps 10, 8 and 8 and the button height 40 appear again in sizeThatFits; change them
  // together.
  ui::NSLayoutConstraint::activateConstraints({
      questionLabel->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor()),
      questionLabel->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
      questionLabel->topAnchor().constraintEqualToAnchor(content->topAnchor()),
      optionsStack->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor()),
      optionsStack->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
      optionsStack->topAnchor().constraintEqualToAnchor(questionLabel->bottomAnchor(), 10),
      dividerView->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor()),
      dividerView->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
      dividerView->topAnchor().constraintEqualToAnchor(optionsStack->bottomAnchor(), 8),
      dividerView->heightAnchor().constraintEqualToConstant(hairline),
      viewVoteButton->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor()),
      viewVoteButton->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
      viewVoteButton->topAnchor().constraintEqualToAnchor(dividerView->bottomAnchor(), 8),
      viewVoteButton->heightAnchor().constraintEqualToConstant(40),
      viewVoteButton->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor()),
  });
  // These four constraints tie content to the view itself, so they are handed over together with
  // content rather than activated now, when the two share no ancestor.
  setLateContent(content, {
                              content->leadingAnchor().constraintEqualToAnchor(leadingAnchor()),
                              content->trailingAnchor().constraintEqualToAnchor(trailingAnchor()),
                              content->topAnchor().constraintEqualToAnchor(topAnchor()),
                              content->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
                          });
  // The container is no accessibility element, so assistive tools can reach the option buttons and
  // the results button inside it.
  setIsAccessibilityElement(false);
}

QuorvelPollMessageView::~QuorvelPollMessageView() {
  // Weak pointers to this view have expired by now, so the delayed task could no longer send the
  // selection; it has to go out directly from here.
  sendPendingVoteNow();
  for (const auto& task : participantAvatarTasks) {
    if (task) task->Cancel();
  }
}

std::vector<int64_t> QuorvelPollMessageView::normalizedVoteCounts(
    const std::vector<int64_t>& counts, size_t optionCount) {
  // Starting from zeros covers input that is too short, and the double bound in the loop ignores
  // extra entries: {3, 1} for 3 options gives {3, 1, 0}, and {-2, 4, 9} for 2 options gives {0,
  // 4}.
  std::vector<int64_t> normalized(optionCount, 0);
  for (size_t i = 0; i < optionCount && i < counts.size(); ++i) {
    normalized[i] = std::max<int64_t>(counts[i], 0);
  }
  return normalized;
}

// Repeats the constructor's vertical chain as a sum. With 3 rows the options take 3 * 50 + 2 * 4 =
// 158, and at scale 2 the total is the question's height plus 10 + 158 + 8 + 0.5 + 8 + 40 = 224.5.
// Before configure there are no rows, so the options add nothing.
ui::CGSize QuorvelPollMessageView::sizeThatFits(ui::CGSize size) const {
  const double question = questionLabel->sizeThatFits({size.width, 1e6}).height;
  const size_t rows = optionButtons.size();
  // rows is unsigned, so without the zero case rows - 1 would wrap round to a huge number.
  const double options = rows == 0 ? 0 : rows * kRowHeight + (rows - 1) * optionsStack->spacing();
  const double hairline = 1.0 / std::max(1.0, ui::UIScreen::main().scale());
  return {size.width, question + 10 + options + 8 + hairline + 8 + 40};
}

// May be called again at any time, for the same poll with fresh data or for another one. State
// tied to the old poll is settled first, then the selection, counts and lock are computed, and
// last the rows are rebuilt from them.
void QuorvelPollMessageView::configure(
    const QuorvelPoll& poll, const std::vector<int64_t>& voteCounts,
    const std::set<int64_t>& votedOptionIndexes,
    const std::vector<std::vector<QuorvelPollParticipant>>& participantsByOption, bool isOutgoing,
    VoteCallback vote) {
  attachContent();
  // False on the first call too, when configuredPollId is still empty.
  const bool samePoll = configuredPollId && *configuredPollId == poll.id;
  if (!samePoll) {
    // The selection waiting belongs to the poll shown until now: it goes out
    // to that poll rather than being lost with the view's turn to another.
    sendPendingVoteNow();
    single_vote_ = SingleVote::none;
    // Moving the number on makes a late answer for the previous poll fail the comparison in
    // sendSingleVote, so it cannot unlock this one.
    ++vote_serial_;
  }
  configuredPollId = poll.id;
  configuredIsOutgoing = isOutgoing;
  isMultipleSelection = poll.allowsMultipleSelection;
  const size_t optionCount = poll.options.size();

  const std::set<int64_t> voted = Filtered(votedOptionIndexes, optionCount, isMultipleSelection);
  // The local choice outlives re-renders of the same poll until the store
  // has it: while a vote waits, and while a single vote is on its way.
  const bool keepLocal =
      samePoll && (pending_vote_.has_value() || single_vote_ == SingleVote::inFlight);
  if (!keepLocal) pendingSelection = voted;
  // The counts come from the input even when the local selection is kept, so an optimistic change
  // made by a tap is replaced here, not added on top.
  displayedVoteCounts = normalizedVoteCounts(voteCounts, optionCount);
  // A kept selection was made against the earlier options; filtering again drops indexes that no
  // longer exist and cuts it to one if the poll now allows a single choice.
  pendingSelection = Filtered(pendingSelection, optionCount, isMultipleSelection);

  if (isMultipleSelection) {
    isSingleSelectionLocked = false;
  } else {
    // Locked exactly when the user has voted here, or a vote of this view
    // is under way or was taken; a vote that failed leaves it open.
    isSingleSelectionLocked = !voted.empty() || single_vote_ != SingleVote::none;
  }
  // A vote already waiting keeps the callback it was scheduled with; taps from now on use this
  // one.
  onVote = std::move(vote);

  // The rows these avatars belong to are about to be removed, so their loads serve nothing any
  // more.
  for (const auto& task : participantAvatarTasks) {
    if (task) task->Cancel();
  }
  participantAvatarTasks.clear();

  const ui::UIColor white = ui::UIColor::white();
  viewVoteButton->setEnabled(true);
  viewVoteButton->setAccessibilityIdentifier("pollViewResultsButton." + poll.id);
  if (auto configuration = viewVoteButton->configuration()) {
    configuration->baseForegroundColor =
        isOutgoing ? white.withAlphaComponent(0.92) : Theme::accent();
    configuration->baseBackgroundColor =
        isOutgoing ? white.withAlphaComponent(0.16) : Theme::accent().withAlphaComponent(0.1);
    viewVoteButton->setConfiguration(configuration);
  }
  viewVoteButton->setAccessibilityValue("查看投票结果");
  // This button outlives configure, unlike the option buttons. Without the removal each call would
  // add a further handler, and one tap would report several times.
  viewVoteButton->removeAllActions();
  // The view owns its buttons and they own these handlers. A strong pointer here would close a
  // cycle, and the destructor, which sends the waiting vote, would never run.
  std::weak_ptr<ui::UIView> weak = weak_from_this();
  viewVoteButton->addAction(ui::UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<QuorvelPollMessageView>(weak.lock())) {
      self->viewResultsTapped();
    }
  });
  questionLabel->setText(poll.question);
  questionLabel->setTextColor(isOutgoing ? white : Theme::textPrimary());
  dividerView->setBackgroundColor(isOutgoing ? white.withAlphaComponent(0.24) : Theme::separator());

  // Rows are never reused: the identifiers and tap handlers made below are bound to one poll id
  // and one index.
  clearRows();
  // Worked out once for all rows. Counts {3, 1, 0} have a total of 4 and give the bars 0.75, 0.25
  // and 0.
  const int64_t total = Total(displayedVoteCounts);
  const ui::UIColor rowColor = isOutgoing ? white : Theme::textPrimary();
  const ui::UIColor countColor =
      isOutgoing ? white.withAlphaComponent(0.82) : Theme::textSecondary();
  const ui::UIColor track =
      isOutgoing ? white.withAlphaComponent(0.28) : Theme::accent().withAlphaComponent(0.12);
  for (size_t i = 0; i < optionCount; ++i) {
    auto row = std::make_shared<OptionRow>();
    row->color = rowColor;
    auto button = row->button;
    button->setAccessibilityIdentifier("pollOption." + poll.id + "." + std::to_string(i));
    button->setAccessibilityLabel(poll.options[i]);
    button->setBackgroundColor(ui::UIColor::clear());
    row->check->setTintColor(rowColor);
    // Half the side turns the square ring into a circle; the 10-point dot does the same with
    // radius 5.
    row->ring->setCornerRadius(kCheckSide / 2);
    row->ring->setBorderWidth(1.5);
    row->dot->setCornerRadius(5);
    row->check->setContentMode(ui::UIViewContentMode::scaleAspectFit);
    row->title->setText(poll.options[i]);
    row->title->setFont(Theme::regular14());
    row->title->setTextColor(rowColor);
    row->title->setNumberOfLines(1);

    auto count = std::make_shared<ui::UILabel>();
    count->setText(std::to_string(displayedVoteCounts[i]));
    count->setFont(Theme::regular14());
    count->setTextColor(countColor);
    count->setTextAlignment(ui::NSTextAlignment::right);

    auto bar = std::make_shared<QuorvelPollProgressBar>();
    bar->setColors(Theme::pollProgress(), track);
    bar->setProgress(Fraction(displayedVoteCounts[i], total));

    // The participant lists may be fewer than the options; an option without one gets an empty
    // stack, which makeParticipantStack hides.
    auto voters = makeParticipantStack(i < participantsByOption.size()
                                           ? participantsByOption[i]
                                           : std::vector<QuorvelPollParticipant>{});
    // Order matters: later subviews lie on top, so the button comes last to receive the taps.
    for (const auto& piece : std::vector<std::shared_ptr<ui::UIView>>{
             row->check, row->ring, row->title, count, voters, bar, button}) {
      piece->setTranslatesAutoresizingMaskIntoConstraints(false);
      row->addSubview(piece);
    }
    // Down the 50-point row, check mark and title are centred at 2 + (50 - 12) / 2 = 21, and the
    // bar fills 42 to 48. Across, the title obeys the tighter of two limits: in a 260-point row it
    // must end by 232, and with two avatars, which start at 260 - 24 - 3 - 27 = 206, by 202.
    optionsStack->addArrangedSubview(row);
    // The title sits where the button's own content insets (top 2, bottom
    // 10, trailing 28) would put it: above the bar, clear of the count.
    ui::NSLayoutConstraint::activateConstraints({
        row->heightAnchor().constraintEqualToConstant(kRowHeight),
        row->check->leadingAnchor().constraintEqualToAnchor(row->leadingAnchor()),
        row->check->centerYAnchor().constraintEqualToAnchor(row->topAnchor(),
                                                            2 + (kRowHeight - 12) / 2),
        row->check->widthAnchor().constraintEqualToConstant(kCheckSide),
        row->check->heightAnchor().constraintEqualToConstant(kCheckSide),
        row->ring->leadingAnchor().constraintEqualToAnchor(row->check->leadingAnchor()),
        row->ring->topAnchor().constraintEqualToAnchor(row->check->topAnchor()),
        row->ring->widthAnchor().constraintEqualToConstant(kCheckSide),
        row->ring->heightAnchor().constraintEqualToConstant(kCheckSide),
        button->leadingAnchor().constraintEqualToAnchor(row->leadingAnchor()),
        button->trailingAnchor().constraintEqualToAnchor(row->trailingAnchor()),
        button->topAnchor().constraintEqualToAnchor(row->topAnchor()),
        button->bottomAnchor().constraintEqualToAnchor(row->bottomAnchor()),
        row->title->leadingAnchor().constraintEqualToAnchor(row->check->trailingAnchor(),
                                                            kImagePadding),
        row->title->trailingAnchor().constraintLessThanOrEqualToAnchor(voters->leadingAnchor(), -4),
        row->title->trailingAnchor().constraintLessThanOrEqualToAnchor(row->trailingAnchor(),
                                                                       -kTitleTrailingInset),
        row->title->centerYAnchor().constraintEqualToAnchor(row->check->centerYAnchor()),
        count->trailingAnchor().constraintEqualToAnchor(row->trailingAnchor()),
        count->topAnchor().constraintEqualToAnchor(row->topAnchor(), 5),
        count->widthAnchor().constraintEqualToConstant(24),
        voters->trailingAnchor().constraintEqualToAnchor(count->leadingAnchor(), -3),
        voters->centerYAnchor().constraintEqualToAnchor(count->centerYAnchor()),
        voters->heightAnchor().constraintEqualToConstant(18),
        voters->widthAnchor().constraintLessThanOrEqualToConstant(38),
        bar->leadingAnchor().constraintEqualToAnchor(row->leadingAnchor(), 22),
        bar->trailingAnchor().constraintEqualToAnchor(row->trailingAnchor()),
        bar->bottomAnchor().constraintEqualToAnchor(row->bottomAnchor(), -2),
        bar->heightAnchor().constraintEqualToConstant(6),
    });

    // The dot sits inside the ring, not directly in the row, so it is added and constrained
    // separately.
    row->dot->setTranslatesAutoresizingMaskIntoConstraints(false);
    row->ring->addSubview(row->dot);
    ui::NSLayoutConstraint::activateConstraints({
        row->dot->centerXAnchor().constraintEqualToAnchor(row->ring->centerXAnchor()),
        row->dot->centerYAnchor().constraintEqualToAnchor(row->ring->centerYAnchor()),
        row->dot->widthAnchor().constraintEqualToConstant(10),
        row->dot->heightAnchor().constraintEqualToConstant(10),
    });
    // The four lists grow together, so one index means the same option in each. applyOptionStates
    // relies on this and reads the other three without a bounds check.
    optionButtons.push_back(button);
    optionCountLabels.push_back(count);
    optionProgressViews.push_back(bar);
    optionParticipantStacks.push_back(voters);
    // The index is captured by value; the loop variable is gone by the time a tap arrives.
    button->addAction(ui::UIControlEventTouchUpInside, [weak, i] {
      if (auto self = std::static_pointer_cast<QuorvelPollMessageView>(weak.lock())) {
        self->optionTapped(i);
      }
    });
  }
  // Needs the filled lists. It sets what the loop left out: the check marks, whether the rows are
  // enabled, and the spoken values.
  applyOptionStates();
  setIsAccessibilityElement(false);
  setNeedsLayout();
}

void QuorvelPollMessageView::clearRows() {
  // A copy of the list, so that removing rows does not disturb the loop over them.
  const auto rows = optionsStack->arrangedSubviews();
  for (const auto& row : rows) {
    // Taking a view out of the arranged list does not take it off the screen, so both removals are
    // needed.
    optionsStack->removeArrangedSubview(row);
    row->removeFromSuperview();
  }
  // Emptied along with the rows, or sizeThatFits would count rows that are gone and optionTapped
  // would accept their indexes.
  optionButtons.clear();
  optionCountLabels.clear();
  optionProgressViews.clear();
  optionParticipantStacks.clear();
}

std::shared_ptr<ui::UIStackView> QuorvelPollMessageView::makeParticipantStack(
    const std::vector<QuorvelPollParticipant>& participants) {
  auto stack = std::make_shared<ui::UIStackView>();
  stack->setAxis(ui::UILayoutConstraintAxis::horizontal);
  stack->setAlignment(ui::UIStackViewAlignment::center);
  // A negative spacing makes the avatars overlap: two of them span 16 + 16 - 5 = 27 points.
  stack->setSpacing(-5);
  for (size_t i = 0; i < participants.size() && i < kShownVoters; ++i) {
    const QuorvelPollParticipant& voter = participants[i];
    // The default picture is set at once and remains if there is no address or the load yields no
    // image.
    auto avatar = std::make_shared<ui::UIImageView>(Theme::defaultAvatarImage(voter.userId));
    avatar->setContentMode(ui::UIViewContentMode::scaleAspectFill);
    avatar->setClipsToBounds(true);
    avatar->setCornerRadius(8);
    avatar->setBorderWidth(1);
    avatar->setBorderColor(ui::UIColor::white());
    avatar->setAccessibilityLabel("投票参与者头像");
    avatar->setTranslatesAutoresizingMaskIntoConstraints(false);
    stack->addArrangedSubview(avatar);
    ui::NSLayoutConstraint::activateConstraints({
        avatar->widthAnchor().constraintEqualToConstant(16),
        avatar->heightAnchor().constraintEqualToConstant(16),
    });
    const std::string address = voter.avatarURL ? QuorvelTrimmed(*voter.avatarURL) : "";
    // Trimmed first, so an address of nothing but blanks also counts as missing and starts no
    // load.
    if (address.empty()) continue;
    // Held weakly, so an image that arrives after the rows were rebuilt finds no view and is
    // dropped.
    std::weak_ptr<ui::UIImageView> weak_avatar = avatar;
    auto task =
        image_loader_->loadImage(address, [weak_avatar](QuorvelRemoteImageLoader::Image image) {
          auto shown = weak_avatar.lock();
          if (shown && image) shown->setImage(image);
        });
    if (task) participantAvatarTasks.push_back(task);
  }
  stack->setHidden(participants.empty());
  return stack;
}

// Repaints the existing rows from pendingSelection, displayedVoteCounts and the lock, without
// creating views. Call it after changing any of these outside configure.
void QuorvelPollMessageView::applyOptionStates() {
  const int64_t total = Total(displayedVoteCounts);
  const bool locked = isSingleSelectionLocked && !isMultipleSelection;
  for (size_t i = 0; i < optionButtons.size(); ++i) {
    const int64_t count = i < displayedVoteCounts.size() ? displayedVoteCounts[i] : 0;
    const bool chosen = pendingSelection.count(static_cast<int64_t>(i)) > 0;
    ui::UIButton& button = *optionButtons[i];
    // The button's superview is the OptionRow that draws the mark; the cast reaches it without a
    // further list of rows.
    if (auto* row = dynamic_cast<OptionRow*>(button.superview().get())) {
      row->showChoice(chosen, row->color);
    }
    button.setBackgroundColor(ui::UIColor::clear());
    button.setEnabled(isMultipleSelection || !isSingleSelectionLocked);
    // The parts are joined in a fixed order: a chosen row with 3 votes in a locked poll reads
    // "已选择，3票，不可更改", an open and unchosen one just "3票".
    std::string value = (chosen ? "已选择，" : "") + std::to_string(count) + "票";
    if (locked) value += "，不可更改";
    button.setAccessibilityValue(value);
    optionCountLabels[i]->setText(std::to_string(count));
    optionProgressViews[i]->setProgress(Fraction(count, total));
  }
}

void QuorvelPollMessageView::optionTapped(size_t index) {
  if (index >= optionButtons.size()) return;
  // Copied before the change, because applyOptimisticCounts works from the difference between the
  // old and the new selection.
  const std::set<int64_t> previous = pendingSelection;
  const auto i = static_cast<int64_t>(index);
  if (!isMultipleSelection) {
    if (isSingleSelectionLocked) return;
    pendingSelection = {i};
    // Locked before the vote is sent: if the callback answers failure during the call itself, its
    // unlock must come last and stand.
    isSingleSelectionLocked = true;
    applyOptimisticCounts(previous, pendingSelection);
    sendSingleVote(i);
    return;
  }
  // erase returns how many entries it removed, so 0 means the option was not chosen and is added:
  // one line toggles it.
  if (!pendingSelection.erase(i)) pendingSelection.insert(i);
  applyOptimisticCounts(previous, pendingSelection);
  scheduleVote();
}

void QuorvelPollMessageView::sendSingleVote(int64_t index) {
  if (!onVote) return;
  // State and number are set before the callback is called, so that an answer given during the
  // call already matches them.
  single_vote_ = SingleVote::inFlight;
  const uint64_t serial = ++vote_serial_;
  std::weak_ptr<ui::UIView> weak = weak_from_this();
  // Kept apart from onVote, which the answer may find replaced.
  VoteCallback callback = onVote;
  callback({index}, [weak, serial](bool succeeded) {
    auto self = std::static_pointer_cast<QuorvelPollMessageView>(weak.lock());
    // Covers a released view, a change of poll and a newer try: if try 1 failed and try 2 is
    // running, a repeated answer to 1 no longer matches.
    if (!self || self->vote_serial_ != serial) return;
    if (succeeded) {
      // Keeps the poll locked through later configure calls for it, even while their voted indexes
      // are still empty.
      self->single_vote_ = SingleVote::accepted;
      return;
    }
    // The failed choice and its count stay on show. With counts {1, 0} and selection {0}, a tap on
    // option 1 then moves the vote to {0, 1}, and a second tap on option 0 changes no number.
    self->single_vote_ = SingleVote::none;
    self->isSingleSelectionLocked = false;
    self->applyOptionStates();
  });
}

// Applies the difference between two selections: indexes in both are left alone. Going from {0} to
// {0, 2} raises option 2 alone; going from {0} to {1} lowers option 0 and raises option 1.
void QuorvelPollMessageView::applyOptimisticCounts(const std::set<int64_t>& oldSelection,
                                                   const std::set<int64_t>& newSelection) {
  const auto within = [this](int64_t index) {
    return index >= 0 && static_cast<size_t>(index) < displayedVoteCounts.size();
  };
  for (int64_t index : oldSelection) {
    if (newSelection.count(index) || !within(index)) continue;
    // The input may list the user's choice with a count of 0; taking that choice back must not
    // show -1.
    displayedVoteCounts[index] = std::max<int64_t>(displayedVoteCounts[index] - 1, 0);
  }
  for (int64_t index : newSelection) {
    if (oldSelection.count(index) || !within(index)) continue;
    ++displayedVoteCounts[index];
  }
  applyOptionStates();
}

void QuorvelPollMessageView::scheduleVote() {
  if (pending_vote_) pending_vote_->task.Cancel();
  PendingVote vote;
  // A snapshot of the whole selection, not just the change. Copying from a set gives the ascending
  // order VoteCallback promises, and an empty selection is sent as an empty list.
  vote.indexes.assign(pendingSelection.begin(), pendingSelection.end());
  vote.callback = onVote;
  std::weak_ptr<ui::UIView> weak = weak_from_this();
  vote.task = platform::dispatch::MainQueue().AsyncAfter(kVoteDelay, [weak] {
    if (auto self = std::static_pointer_cast<QuorvelPollMessageView>(weak.lock())) {
      self->sendPendingVoteNow();
    }
  });
  pending_vote_ = std::move(vote);
}

void QuorvelPollMessageView::sendPendingVoteNow() {
  if (!pending_vote_) return;
  // Moved out and cleared before the callback runs, so a callback that leads back here finds
  // nothing waiting and the vote cannot go out twice.
  PendingVote vote = std::move(*pending_vote_);
  pending_vote_.reset();
  // Matters when the vote is sent early: a task left running would later send a newer selection
  // before its own delay was over.
  vote.task.Cancel();
  // A multiple choice stays open whatever the answer, so it is not awaited.
  if (vote.callback) vote.callback(vote.indexes, [](bool) {});
}

void QuorvelPollMessageView::viewResultsTapped() {
  if (onViewResults) onViewResults();
}
