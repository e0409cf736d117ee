/*
 * Draws one chat message as a table row: a bubble holding a stack of alternative bodies, an
 * optional quote, a time and status line, and an avatar and sender name beside it. The view tree
 * and its constraints are built once, and configure then compares the incoming message with the
 * remembered one and redraws content, metadata or neither. Drawing switches views and constraints
 * on or off, and the bubble width is computed last because it measures the labels just filled. The
 * remembered message also serves later sizing and layout passes, so prepareForReuse has to empty
 * it before the row shows another message.
 */
#include "Quorvel/MessageViews/QuorvelMessageCell.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/MessageViews/QuorvelTemplateSymbol.h"
#include "platform/uikit/application.h"

using namespace platform::uikit;
using Kind = QuorvelMessageContentKind::Case;

namespace {

constexpr double kBubbleCornerRadius = 6;
constexpr double kAvatarSide = 28;
constexpr double kEdgeMargin = 16;
// Left edge of an incoming bubble that has an avatar beside it: the 16 margin plus the 28 avatar
// end at 44, which leaves a gap of 12 before 56. A change to the margin or the avatar side has to
// be carried over here by hand.
constexpr double kAvatarColumn = 56;
constexpr double kBodyInset = 12;
constexpr double kBodyTop = 6;
constexpr double kBodyToMetadata = 2;
constexpr double kMetadataBottom = 4;
constexpr double kMetadataTrailing = 8;
// Used twice, as the multiplier of the maximum width constraint and in applyBubbleWidth. Both must
// use the same ratio, or the computed width could break the constraint.
constexpr double kMaximumWidthRatio = 0.82;
constexpr double kMinimumBubbleWidth = 72;
constexpr double kQuoteHeight = 48;
constexpr double kRedactedIconSide = 18;
constexpr double kStatusIconWidth = 16;
constexpr double kStatusIconHeight = 10;

// One bit for each corner, so that roundedCorners can combine them with a bitwise or: top left,
// top right and bottom left give 1 + 2 + 4 = 7.
constexpr unsigned kTopLeft = 1;
constexpr unsigned kTopRight = 2;
constexpr unsigned kBottomLeft = 4;
constexpr unsigned kBottomRight = 8;

// Hands back the same pointer it was given, so a view can be prepared inside the constructor's
// initialiser list. Without this switch the toolkit would derive constraints from the view's
// frame, and these would clash with the anchors set in buildViewTree.
template <class View>
std::shared_ptr<View> ConstrainedCellPart(std::shared_ptr<View> view) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

std::shared_ptr<UIStackView> Stack(UILayoutConstraintAxis axis, double spacing,
                                   UIStackViewAlignment alignment) {
  auto stack = std::make_shared<UIStackView>();
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  stack->setAxis(axis);
  stack->setSpacing(spacing);
  stack->setAlignment(alignment);
  return stack;
}

// Gives null when no image has that name. Template rendering makes the picture take the tint
// colour of its image view, so whoever shows it must set the tint too, as applyStatusIndicator
// does.
std::shared_ptr<UIImage> TemplateAsset(const std::string& name) {
  auto image = UIImage::imageNamed(name);
  return image ? image->withRenderingMode(UIImageRenderingMode::alwaysTemplate) : nullptr;
}

// The display fields whose change redraws the content: everything but the
// identities and the metadata. Compared as whole records so that a field
// added to the record counts as content.
bool SameContent(const QuorvelDisplayMessage& shown, const QuorvelDisplayMessage& next) {
  // Works on a copy of the new record and overwrites the ignored fields with the shown values, so
  // a difference in them cannot make the records unequal. A new field that should not redraw the
  // content has to be aligned here, and added to SameMetadata if it affects the time or status.
  QuorvelDisplayMessage aligned = next;
  aligned.id = shown.id;
  aligned.messageId = shown.messageId;
  aligned.messageUid = shown.messageUid;
  aligned.sentAt = shown.sentAt;
  aligned.status = shown.status;
  aligned.isDelivered = shown.isDelivered;
  aligned.isRead = shown.isRead;
  return aligned == shown;
}

// Covers the fields behind the time and status line. The three identities are in neither
// comparison, so a message whose messageId alone changes is not redrawn.
bool SameMetadata(const QuorvelDisplayMessage& a, const QuorvelDisplayMessage& b) {
  return a.sentAt == b.sentAt && a.status == b.status && a.isDelivered == b.isDelivered &&
         a.isRead == b.isRead;
}

}  // namespace

QuorvelMessageBubbleView::QuorvelMessageBubbleView() {
  // Colour, corners and radius change without animation: the toolkit never
  // animates them implicitly, so a reused row cannot flash.
  setCornerRadius(kBubbleCornerRadius);
  // Cuts the subviews off at the rounded corners; the radius by itself would shape only the
  // background.
  setClipsToBounds(true);
}

// Height comes from the function the cell installs at the end of buildViewTree. Until one is set,
// the plain view's answer is used.
CGSize QuorvelMessageBubbleView::sizeThatFits(CGSize size) const {
  return measure_ ? measure_(size) : UIView::sizeThatFits(size);
}

// Members are initialised in the order of their declaration, not of this list. The avatar binding
// takes a weak pointer to avatarImageView and moves the loader away, so it must be declared after
// that view and after the views that receive a copy of the loader.
QuorvelMessageCell::QuorvelMessageCell(UITableViewCellStyle style, std::string reuseIdentifier,
                                       std::shared_ptr<QuorvelRemoteImageLoader> imageLoader)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      avatarImageView(ConstrainedCellPart(std::make_shared<UIImageView>())),
      senderLabel(ConstrainedCellPart(std::make_shared<UILabel>())),
      bottomSpacingView(ConstrainedCellPart(std::make_shared<UIView>())),
      bubbleView(ConstrainedCellPart(std::make_shared<QuorvelMessageBubbleView>())),
      bodyStack(Stack(UILayoutConstraintAxis::vertical, 2, UIStackViewAlignment::fill)),
      quotePreviewView(QuorvelQuotePreviewView::make(false, imageLoader)),
      redactedContentStack(
          Stack(UILayoutConstraintAxis::horizontal, 8, UIStackViewAlignment::center)),
      redactedIconView(std::make_shared<UIImageView>()),
      redactedLabel(std::make_shared<UILabel>()),
      messageLabel(std::make_shared<QuorvelMentionLabel>()),
      mentionButton(UIButton::make(UIButtonType::custom)),
      voiceMessageView(std::make_shared<QuorvelVoiceMessageView>()),
      attachmentView(std::make_shared<QuorvelMessageAttachmentView>(CGRect{}, imageLoader)),
      pollMessageView(std::make_shared<QuorvelPollMessageView>(CGRect{}, imageLoader)),
      callMessageView(std::make_shared<QuorvelCallMessageView>()),
      scheduleMessageView(std::make_shared<QuorvelScheduleMessageView>()),
      timeLabel(std::make_shared<UILabel>()),
      receiptImageView(std::make_shared<UIImageView>()),
      receiptLabel(std::make_shared<UILabel>()),
      metadataStack(Stack(UILayoutConstraintAxis::horizontal, 3, UIStackViewAlignment::center)),
      avatar_({
                  [avatar = std::weak_ptr<UIImageView>(avatarImageView)] {
                    // The weak pointer keeps the binding from extending the life of the image
                    // view. Once the view is gone the answer is false.
                    auto view = avatar.lock();
                    return view && view->image() != nullptr;
                  },
                  // loadAvatar sets the placeholder before each show.
                  [this] { avatarImageView->setImage(avatarPlaceholder_); },
                  [avatar = std::weak_ptr<UIImageView>(avatarImageView)](
                      const QuorvelRemoteImageLoader::Image& image) {
                    // A failed load keeps the placeholder.
                    if (!image) return;
                    // A load may finish after the image view has been destroyed; the lock then
                    // fails and the picture is dropped.
                    if (auto view = avatar.lock()) view->setImage(image);
                  },
              },
              std::move(imageLoader)) {
  buildViewTree();
}

QuorvelMessageCell::~QuorvelMessageCell() = default;

// Runs once, from the constructor. It creates every constraint the cell keeps but activates only
// those that fit an ordinary bubble; the side, top and width constraints wait for
// applyLayoutState, and the quote height for applyQuote.
void QuorvelMessageCell::buildViewTree() {
  setSelectionStyle(UITableViewCellSelectionStyle::none);
  setBackgroundColor(UIColor::clear());
  const std::shared_ptr<UIView>& content = contentView();
  content->setBackgroundColor(UIColor::clear());
  bottomSpacingView->setBackgroundColor(UIColor::clear());

  // The order here is the order from top to bottom, so a quote appears above the body it belongs
  // to. A stack view gives hidden arranged views no room, which lets all the kinds of body share
  // one stack while a single one is visible.
  for (const std::shared_ptr<UIView>& view : std::vector<std::shared_ptr<UIView>>{
           quotePreviewView, redactedContentStack, messageLabel, voiceMessageView, attachmentView,
           pollMessageView, callMessageView, scheduleMessageView}) {
    bodyStack->addArrangedSubview(view);
  }
  quotePreviewView->setHidden(true);
  redactedContentStack->setHidden(true);
  voiceMessageView->setHidden(true);
  pollMessageView->setHidden(true);
  callMessageView->setHidden(true);
  scheduleMessageView->setHidden(true);

  redactedContentStack->setAccessibilityIdentifier("redactedMessageContent");
  redactedIconView->setContentMode(UIViewContentMode::scaleAspectFit);
  redactedIconView->setTranslatesAutoresizingMaskIntoConstraints(false);
  redactedLabel->setFont(UIFont::italicSystemFont(15));
  redactedLabel->setNumberOfLines(0);
  redactedContentStack->addArrangedSubview(redactedIconView);
  redactedContentStack->addArrangedSubview(redactedLabel);

  messageLabel->setFont(Theme::regular15());
  messageLabel->setNumberOfLines(0);

  mentionButton->setHidden(true);
  mentionButton->setBackgroundColor(UIColor::clear());
  // Captures the bare cell pointer, so the button must not outlive the cell with this action still
  // attached. The same holds for the measure function installed at the end.
  mentionButton->addAction(UIControlEventTouchUpInside, [this] { handleMentionButtonTap(); });

  avatarImageView->setContentMode(UIViewContentMode::scaleAspectFill);
  // Half of 28 is 14, which turns the square image view into a circle once clipping is on.
  avatarImageView->setCornerRadius(kAvatarSide / 2);
  avatarImageView->setClipsToBounds(true);

  senderLabel->setFont(Theme::medium12());
  senderLabel->setTextColor(Theme::textSecondary());

  // Digits of equal width make times with the same number of digits equally wide, so metadataWidth
  // does not shift from 11:11 to 20:48.
  timeLabel->setFont(UIFont::monospacedDigitSystemFont(10, UIFontWeight::regular));
  timeLabel->setTextColor(Theme::textSecondary());
  receiptImageView->setContentMode(UIViewContentMode::scaleAspectFit);
  receiptImageView->setTintColor(Theme::textSecondary());
  receiptImageView->setTranslatesAutoresizingMaskIntoConstraints(false);
  receiptLabel->setFont(UIFont::systemFont(10, UIFontWeight::medium));
  receiptLabel->setTextColor(Theme::textSecondary());
  metadataStack->addArrangedSubview(timeLabel);
  metadataStack->addArrangedSubview(receiptImageView);
  metadataStack->addArrangedSubview(receiptLabel);

  content->addSubview(avatarImageView);
  content->addSubview(senderLabel);
  content->addSubview(bottomSpacingView);
  content->addSubview(bubbleView);
  bubbleView->addSubview(bodyStack);
  bubbleView->addSubview(metadataStack);
  // Placed by hand over the text (layoutSubviews): it is no sibling of the
  // label, which sits in the body stack.
  bubbleView->addSubview(mentionButton);

  UIView* c = content.get();
  UIView* bubble = bubbleView.get();
  bubbleLeadingConstraint =
      bubble->leadingAnchor().constraintEqualToAnchor(c->leadingAnchor(), kEdgeMargin);
  bubbleLeadingWithAvatarConstraint =
      bubble->leadingAnchor().constraintEqualToAnchor(c->leadingAnchor(), kAvatarColumn);
  // Offsets from a trailing or bottom edge are negative, because positive values point right and
  // down, out of the container.
  bubbleTrailingConstraint =
      bubble->trailingAnchor().constraintEqualToAnchor(c->trailingAnchor(), -kEdgeMargin);
  // The zero is only a starting value. applyBubbleWidth writes the real width as soon as it knows
  // a row width above zero.
  bubbleWidthConstraint = bubble->widthAnchor().constraintEqualToConstant(0);
  // Agrees with the computed width because applyBubbleWidth rounds its maximum down: a row of 390
  // gives 319, just below the 319.8 allowed here.
  bubbleMaximumWidthConstraint =
      NSLayoutConstraint::make(bubble, NSLayoutAttribute::width, NSLayoutRelation::lessThanOrEqual,
                               c, NSLayoutAttribute::width, kMaximumWidthRatio, 0);
  bubbleTopToContentConstraint = bubble->topAnchor().constraintEqualToAnchor(c->topAnchor());
  bubbleTopToSenderConstraint =
      bubble->topAnchor().constraintEqualToAnchor(senderLabel->bottomAnchor(), 4);
  bubbleBottomToSpacingConstraint =
      bubble->bottomAnchor().constraintEqualToAnchor(bottomSpacingView->topAnchor());
  bottomSpacingHeightConstraint = bottomSpacingView->heightAnchor().constraintEqualToConstant(0);
  bodyStackTopToBubbleConstraint =
      bodyStack->topAnchor().constraintEqualToAnchor(bubble->topAnchor(), kBodyTop);
  bodyStackToMetadataConstraint = bodyStack->bottomAnchor().constraintEqualToAnchor(
      metadataStack->topAnchor(), -kBodyToMetadata);
  // Used for calls only, where the metadata line is hidden and the body itself reaches the
  // bubble's bottom. Other messages link body to metadata and metadata to bubble, so the two
  // arrangements must not be active together.
  bodyStackBottomToBubbleConstraint =
      bodyStack->bottomAnchor().constraintEqualToAnchor(bubble->bottomAnchor(), -kMetadataBottom);
  metadataInsideBubbleBottomConstraint = metadataStack->bottomAnchor().constraintEqualToAnchor(
      bubble->bottomAnchor(), -kMetadataBottom);
  // Active only while a quote is shown, so that a hidden preview is not held to a height of 48.
  quotePreviewHeightConstraint =
      quotePreviewView->heightAnchor().constraintEqualToConstant(kQuoteHeight);
  senderTopConstraint = senderLabel->topAnchor().constraintEqualToAnchor(c->topAnchor(), 9);

  // The avatar is tied to the bubble's bottom and therefore stands beside the end of a tall
  // message. The metadata line is fixed on its trailing side and merely bounded on its leading
  // side, which keeps it to the right in a wide bubble.
  NSLayoutConstraint::activateConstraints({
      bubbleMaximumWidthConstraint,
      bubbleBottomToSpacingConstraint,
      bottomSpacingHeightConstraint,
      bodyStackTopToBubbleConstraint,
      bodyStackToMetadataConstraint,
      metadataInsideBubbleBottomConstraint,
      senderTopConstraint,
      bodyStack->leadingAnchor().constraintEqualToAnchor(bubble->leadingAnchor(), kBodyInset),
      bodyStack->trailingAnchor().constraintEqualToAnchor(bubble->trailingAnchor(), -kBodyInset),
      avatarImageView->leadingAnchor().constraintEqualToAnchor(c->leadingAnchor(), kEdgeMargin),
      avatarImageView->bottomAnchor().constraintEqualToAnchor(bubble->bottomAnchor()),
      avatarImageView->widthAnchor().constraintEqualToConstant(kAvatarSide),
      avatarImageView->heightAnchor().constraintEqualToConstant(kAvatarSide),
      redactedIconView->widthAnchor().constraintEqualToConstant(kRedactedIconSide),
      redactedIconView->heightAnchor().constraintEqualToConstant(kRedactedIconSide),
      bottomSpacingView->leadingAnchor().constraintEqualToAnchor(c->leadingAnchor()),
      bottomSpacingView->trailingAnchor().constraintEqualToAnchor(c->trailingAnchor()),
      bottomSpacingView->bottomAnchor().constraintEqualToAnchor(c->bottomAnchor()),
      senderLabel->leadingAnchor().constraintEqualToAnchor(bubble->leadingAnchor(), 4),
      senderLabel->trailingAnchor().constraintLessThanOrEqualToAnchor(c->trailingAnchor(),
                                                                      -kEdgeMargin),
      metadataStack->leadingAnchor().constraintGreaterThanOrEqualToAnchor(bubble->leadingAnchor(),
                                                                          kBodyInset),
      metadataStack->trailingAnchor().constraintEqualToAnchor(bubble->trailingAnchor(),
                                                              -kMetadataTrailing),
      receiptImageView->widthAnchor().constraintEqualToConstant(kStatusIconWidth),
      receiptImageView->heightAnchor().constraintEqualToConstant(kStatusIconHeight),
  });

  bubbleView->setMeasure([this](CGSize size) { return bubbleFittingSize(size); });
}

// Repeats in arithmetic what the vertical constraints say, so a change to one needs the same
// change in the other. With a body of 18 and a metadata line of 12, the height is 6 + 18 + 2 + 12
// + 4 = 42. The width is returned as it was asked.
CGSize QuorvelMessageCell::bubbleFittingSize(CGSize size) const {
  const double inner = std::max(0.0, size.width - 2 * kBodyInset);
  // The height of a million stands for no limit, so only the inner width decides how the text
  // wraps.
  const double body = bodyStack->sizeThatFits({inner, 1e6}).height;
  // The state of this constraint tells a call from other messages. Its constant is zero or
  // negative, and subtracting it adds the bottom margin.
  if (bodyStackBottomToBubbleConstraint->isActive()) {
    return {size.width, bodyStackTopToBubbleConstraint->constant() + body -
                            bodyStackBottomToBubbleConstraint->constant()};
  }
  const double metadata = metadataStack->sizeThatFits({inner, 1e6}).height;
  return {size.width, bodyStackTopToBubbleConstraint->constant() + body + kBodyToMetadata +
                          metadata + kMetadataBottom};
}

// Configuration.

bool QuorvelMessageCell::configure(const QuorvelDisplayMessage& message,
                                   QuorvelMessageGroupPosition position, bool showsSenderIdentity,
                                   bool usesCompactBottomSpacing, bool hasFollowingMessage,
                                   std::optional<double> uploadProgress, Actions actions) {
  // Spacing and these callbacks are installed before the comparison, so a repeated message still
  // gets the caller's current handlers even when nothing is redrawn and the result is false.
  applyBottomSpacing(position, usesCompactBottomSpacing, hasFollowingMessage);
  installAttachmentActions(message, actions);
  installMentionButton(message, actions.mention);
  pollMessageView->onVote = actions.pollVote;
  pollMessageView->onViewResults = actions.pollResults;

  // True for a new or reused cell. It forces both parts to be drawn, and through the short circuit
  // it also guards the dereferences of the empty optional below.
  const bool emptyMemory = !configuredMessage.has_value();
  // The arguments about grouping, sender and spacing count as content because corners, side
  // constraints and sender name depend on them. Upload progress counts as metadata, so a moving
  // percentage does not rebuild the body.
  const bool contentChanged = emptyMemory || !SameContent(*configuredMessage, message) ||
                              configuredGroupPosition != position ||
                              configuredShowsSenderIdentity != showsSenderIdentity ||
                              configuredUsesCompactBottomSpacing != usesCompactBottomSpacing ||
                              configuredHasFollowingMessage != hasFollowingMessage;
  const bool metadataChanged = emptyMemory || !SameMetadata(*configuredMessage, message) ||
                               configuredUploadProgress != uploadProgress;
  if (!contentChanged && !metadataChanged) return false;

  // Remembered before drawing, since layoutSubviews and sizeThatFits compute the width from this
  // copy when no message is at hand.
  configuredMessage = message;
  configuredGroupPosition = position;
  configuredShowsSenderIdentity = showsSenderIdentity;
  configuredUsesCompactBottomSpacing = usesCompactBottomSpacing;
  configuredHasFollowingMessage = hasFollowingMessage;
  configuredUploadProgress = uploadProgress;

  const bool call = isCallKind(message.contentKind);
  if (contentChanged) {
    const UIColor colour = call                 ? UIColor::clear()
                           : message.isOutgoing ? Theme::outgoingBubble()
                                                : Theme::incomingBubble();
    applyBubbleStyle(message.isOutgoing, position, colour);
    const bool identity = !message.isOutgoing && showsSenderIdentity && !call;
    senderLabel->setText(message.senderDisplayName);
    // The name stands above the first bubble of a group only, while the avatar accompanies each of
    // its bubbles. applyLayoutState repeats these conditions to decide whether the bubble hangs
    // below the name; changed in one place alone, they would leave a gap or an overlap.
    senderLabel->setHidden(!(identity && (position == QuorvelMessageGroupPosition::single ||
                                          position == QuorvelMessageGroupPosition::first)));
    loadAvatar(message.avatarURL, Theme::defaultAvatarImage(message.senderUserId));
    avatarImageView->setHidden(!identity);
    applyLayoutState(message, showsSenderIdentity, position);
    applyContent(message, actions);
  }
  // The time's colour and the status row follow the kind and direction as
  // well: a message recalled or turned around keeps its time but not its
  // look.
  if (metadataChanged || contentChanged) applyMetadata(message, uploadProgress);
  // Comes last because the width is measured from the redacted label, the time and the visible
  // receipt views, all of which the steps above have just set.
  updateBubbleWidth(message);
  return true;
}

// Reduces the message to one of four states and switches the constraints to match. A call is
// tested first, so its direction does not matter. Each constraint is set in both directions, which
// lets a message change state in place, for example from text to recalled, without passing through
// reuse.
void QuorvelMessageCell::applyLayoutState(const QuorvelDisplayMessage& message,
                                          bool showsSenderIdentity,
                                          QuorvelMessageGroupPosition position) {
  enum class State { withAvatar, plain, own, call };
  const State state = isCallKind(message.contentKind) ? State::call
                      : message.isOutgoing            ? State::own
                      : showsSenderIdentity           ? State::withAvatar
                                                      : State::plain;
  const bool call = state == State::call;
  // A call is pinned on both sides and needs no width. An own bubble is pinned on the right only
  // and an incoming one on the left only, and for these the width constraint supplies the missing
  // dimension.
  bubbleLeadingConstraint->setActive(state == State::plain || call);
  bubbleLeadingWithAvatarConstraint->setActive(state == State::withAvatar);
  bubbleTrailingConstraint->setActive(state == State::own || call);
  bubbleWidthConstraint->setActive(!call);
  bubbleMaximumWidthConstraint->setActive(!call);
  bodyStackTopToBubbleConstraint->setConstant(call ? 0 : kBodyTop);
  bodyStackBottomToBubbleConstraint->setConstant(call ? 0 : -kMetadataBottom);
  // bubbleFittingSize reads whether this is active to choose its formula, so it must follow the
  // call state exactly.
  bodyStackBottomToBubbleConstraint->setActive(call);
  bodyStackToMetadataConstraint->setActive(!call);
  metadataInsideBubbleBottomConstraint->setActive(!call);
  metadataStack->setHidden(call);
  avatarImageView->setHidden(state != State::withAvatar);
  bubbleBottomToSpacingConstraint->setActive(true);
  bottomSpacingHeightConstraint->setActive(true);
  senderTopConstraint->setConstant(0);

  const bool showsSender =
      state == State::withAvatar && (position == QuorvelMessageGroupPosition::single ||
                                     position == QuorvelMessageGroupPosition::first);
  bubbleTopToContentConstraint->setConstant(0);
  // Exactly one of the two top constraints ends up active: below the sender name when it is
  // visible, otherwise at the top of the row.
  bubbleTopToSenderConstraint->setActive(showsSender);
  bubbleTopToContentConstraint->setActive(!showsSender);
}

void QuorvelMessageCell::applyContent(const QuorvelDisplayMessage& message,
                                      const Actions& actions) {
  // Hides the special bodies first, so that each branch below only has to reveal its own and
  // nothing stays behind from the previous kind.
  voiceMessageView->setHidden(true);
  pollMessageView->setHidden(true);
  callMessageView->setHidden(true);
  scheduleMessageView->setHidden(true);
  const QuorvelMessageContentKind& kind = message.contentKind;
  const bool redacted = isRedactedKind(kind);
  redactedContentStack->setHidden(!redacted);
  // Leaves early: applyRedactedContent deals with the text label, the attachment card and the
  // quote itself.
  if (redacted) {
    applyRedactedContent(message);
    return;
  }
  redactedLabel->setText("");
  redactedLabel->setAccessibilityLabel("");
  redactedIconView->setImage(nullptr);

  const bool text = isTextKind(kind);
  messageLabel->setHidden(!text);
  // Set by the last branch only. A poll or schedule message that arrives without its data fails
  // its own test and lands there as well, so it is shown by the attachment view.
  bool card = false;
  if (kind.kind() == Kind::audio) {
    voiceMessageView->setHidden(false);
    std::optional<std::string> fileURL;
    if (message.mediaFilePath && !message.mediaFilePath->empty()) {
      fileURL = "file://" + *message.mediaFilePath;
    }
    // The callback and the message are captured by value, because a tap can come long after the
    // references passed to this method have ended.
    auto audio = actions.audioPreview;
    voiceMessageView->configure(
        message.isOutgoing, message.contentSubtitle, fileURL, message.remoteMediaURL,
        [audio, message](const std::string& url) {
          if (audio) audio(url, message);
        },
        actions.remoteMediaError);
  } else if (kind.kind() == Kind::poll && message.poll) {
    pollMessageView->setHidden(false);
    pollMessageView->configure(*message.poll, message.pollVoteCounts,
                               message.pollVotedOptionIndexes, message.pollParticipantsByOption,
                               message.isOutgoing, actions.pollVote);
  } else if (kind.kind() == Kind::schedule && message.schedule) {
    scheduleMessageView->setHidden(false);
    scheduleMessageView->configure(*message.schedule, message.isOutgoing);
  } else if (text) {
    messageLabel->applyMentionText(message.text, Theme::regular15(),
                                   message.isOutgoing ? UIColor::white() : Theme::textPrimary(),
                                   message.mentionType, message.mentionedUserDisplayNames);
    messageLabel->setAccessibilityLabel(message.text);
  } else if (isCallKind(kind)) {
    callMessageView->setHidden(false);
    callMessageView->configure(
        message.contentTitle, message.contentSubtitle, Theme::timeLabelText(message.sentAt),
        kind.kind() == Kind::multiCallOngoing ? "person.3.fill" : "phone.fill");
  } else {
    card = true;
  }
  // Empties the label as well as hiding it, so that neither the text nor its accessibility label
  // survives from an earlier text message.
  if (!text) {
    messageLabel->clearContent();
    messageLabel->setAccessibilityLabel("");
  }
  configureAttachment(message, card);
  applyQuote(message);
}

void QuorvelMessageCell::applyRedactedContent(const QuorvelDisplayMessage& message) {
  // Symbol and text are placed before the width is computed; contentWidth reads the text back from
  // this label and not from the message.
  redactedIconView->setImage(templateSymbol(message.contentKind.symbolName()));
  redactedLabel->setText(message.text);
  redactedLabel->setAccessibilityLabel(message.text);
  UIColor colour = Theme::textTertiary();
  // On an own bubble a deleted message is fainter than a recalled or undelivered one. Incoming
  // messages use the same tertiary colour for all three.
  if (message.isOutgoing) {
    colour = message.contentKind.kind() == Kind::deleted ? Theme::onAccentMuted()
                                                         : Theme::onAccentStrong();
  }
  redactedIconView->setTintColor(colour);
  redactedLabel->setTextColor(colour);
  messageLabel->clearContent();
  messageLabel->setAccessibilityLabel("");
  messageLabel->setHidden(true);
  configureAttachment(message, false);
  // A redacted message shows no quote even if its record still carries one, and the fixed height
  // is released along with the view.
  quotePreviewView->setHidden(true);
  quotePreviewHeightConstraint->setActive(false);
}

// Visibility and height constraint change together, here as in applyRedactedContent.
void QuorvelMessageCell::applyQuote(const QuorvelDisplayMessage& message) {
  if (message.quote) {
    quotePreviewView->setHidden(false);
    quotePreviewHeightConstraint->setActive(true);
    quotePreviewView->configure(*message.quote, message.isOutgoing);
  } else {
    quotePreviewView->setHidden(true);
    quotePreviewHeightConstraint->setActive(false);
  }
}

void QuorvelMessageCell::applyMetadata(const QuorvelDisplayMessage& message,
                                       std::optional<double> uploadProgress) {
  const std::string time = Theme::timeLabelText(message.sentAt);
  timeLabel->setText(time);
  const Kind kind = message.contentKind.kind();
  UIColor colour = Theme::textSecondary();
  // The time follows the redacted colours on own bubbles, except that an undelivered message keeps
  // the secondary colour. These choices depend on kind and direction, which is why configure also
  // calls this method after a change of content alone.
  if (message.isOutgoing) {
    colour = kind == Kind::deleted        ? Theme::onAccentMuted()
             : kind == Kind::recalled     ? Theme::onAccentStrong()
             : kind == Kind::notDelivered ? Theme::textSecondary()
                                          : Theme::onAccent();
  } else if (kind == Kind::deleted || kind == Kind::recalled) {
    colour = Theme::textTertiary();
  }
  timeLabel->setTextColor(colour);
  // A call shows its time inside its own view. Passing it on here lets a change of sentAt reach
  // that view without a new content pass.
  if (isCallKind(message.contentKind)) {
    metadataStack->setHidden(true);
    callMessageView->applyTimestamp(time);
    return;
  }
  if (message.isOutgoing) {
    applyStatusIndicator(message, uploadProgress);
  } else {
    // The flags matter beyond display: metadataWidth counts the receipt views only when they are
    // not hidden.
    receiptImageView->setHidden(true);
    receiptLabel->setHidden(true);
  }
}

// Bottom spacing, bubble, avatar, status.

void QuorvelMessageCell::applyBottomSpacing(QuorvelMessageGroupPosition position,
                                            bool usesCompactBottomSpacing,
                                            bool hasFollowingMessage) {
  // Without a following message the gap is 0. Otherwise compact spacing gives 6 whatever the
  // position, the end of a group gives 8, and a bubble with more of its group below gives 4.
  double height = 0;
  if (hasFollowingMessage) {
    if (usesCompactBottomSpacing) {
      height = 6;
    } else if (position == QuorvelMessageGroupPosition::single ||
               position == QuorvelMessageGroupPosition::last) {
      height = 8;
    } else {
      height = 4;
    }
  }
  bottomSpacingHeightConstraint->setConstant(height);
  bottomSpacingHeightConstraint->setActive(true);
  bubbleBottomToSpacingConstraint->setActive(true);
}

// The corners on the sender's side show how bubbles join: right for own messages, left for
// incoming ones. A first or single bubble is square at the bottom of that side, a middle one at
// both ends and a last one at the top. An own middle bubble thus yields 1 + 4 = 5, an incoming one
// 2 + 8 = 10.
unsigned QuorvelMessageCell::roundedCorners(bool isOutgoing, QuorvelMessageGroupPosition position) {
  switch (position) {
    case QuorvelMessageGroupPosition::single:
    case QuorvelMessageGroupPosition::first:
      return isOutgoing ? kTopLeft | kTopRight | kBottomLeft : kTopLeft | kTopRight | kBottomRight;
    case QuorvelMessageGroupPosition::middle:
      return isOutgoing ? kTopLeft | kBottomLeft : kTopRight | kBottomRight;
    case QuorvelMessageGroupPosition::last:
      return isOutgoing ? kTopLeft | kBottomLeft | kBottomRight
                        : kTopRight | kBottomLeft | kBottomRight;
  }
  // Reached only by a value that matches no case; all four corners are then round.
  return kTopLeft | kTopRight | kBottomLeft | kBottomRight;
}

void QuorvelMessageCell::applyBubbleStyle(bool isOutgoing, QuorvelMessageGroupPosition position,
                                          const UIColor& colour) {
  bubbleView->setBackgroundColor(colour);
  bubbleView->setMaskedCorners(roundedCorners(isOutgoing, position));
}

void QuorvelMessageCell::loadAvatar(const std::optional<std::string>& urlString,
                                    std::shared_ptr<UIImage> placeholder) {
  avatarPlaceholder_ = std::move(placeholder);
  avatar_.show(urlString, QuorvelRemoteImageBinding::Variant::keep);
}

// The first matching branch wins, so the order is the priority: upload, read, delivered, failed,
// any other status but zero, and finally sending. A message with status 2 whose delivered flag is
// set therefore shows as delivered, not as failed.
void QuorvelMessageCell::applyStatusIndicator(const QuorvelDisplayMessage& message,
                                              std::optional<double> uploadProgress) {
  std::string icon;
  UIColor colour;
  std::string text;
  std::string label;
  const QuorvelMessageContentKind& kind = message.contentKind;
  // A percentage needs progress above zero, status 0 and a kind that is neither text nor redacted.
  // At exactly zero the later branches decide, usually ending at the sending text.
  if (uploadProgress && *uploadProgress > 0 && message.status == 0 && !isTextKind(kind) &&
      !isRedactedKind(kind)) {
    icon = "icon_pending";
    colour = Theme::textSecondary();
    // Rounds to whole percent: 0.456 becomes 45.6 and is shown as 46.
    text = "上传 " + std::to_string(static_cast<int64_t>(std::round(*uploadProgress * 100))) + "%";
    label = text;
  } else if (message.isRead || message.status == 6 || message.status == 7) {
    icon = "icon_read";
    colour = Theme::receiptRead();
    // Read, delivered and sent fill only the accessibility label. The visible text stays empty, so
    // the receipt label is hidden at the end and the icon stands alone.
    label = "已读";
  } else if (message.isDelivered) {
    icon = "icon_delivered";
    colour = Theme::receiptRead();
    label = "已送达";
  } else if (message.status == 2) {
    icon = "icon_failed";
    colour = Theme::danger();
    text = "发送失败";
    label = text;
  } else if (message.status != 0) {
    icon = "icon_delivered";
    colour = Theme::receiptSent();
    label = "已发送";
  } else {
    icon = "icon_pending";
    colour = Theme::textSecondary();
    text = "发送中";
    label = text;
  }
  receiptImageView->setImage(TemplateAsset(icon));
  receiptImageView->setTintColor(colour);
  receiptImageView->setIsAccessibilityElement(true);
  receiptImageView->setAccessibilityLabel(label);
  receiptImageView->setHidden(false);
  receiptLabel->setText(text);
  receiptLabel->setTextColor(colour);
  receiptLabel->setHidden(text.empty());
}

// Width.

double QuorvelMessageCell::contentWidth(const QuorvelDisplayMessage& message,
                                        double available) const {
  // Gives the width wanted inside the bubble's side insets. The caller adds the insets and applies
  // the limits.
  const QuorvelMessageContentKind& kind = message.contentKind;
  if (isTextKind(kind)) {
    double width =
        std::min(measuredTextWidth(message.text, Theme::regular15(), available), available);
    // A short reply must not squeeze its quote, so the wider of the two decides.
    if (message.quote) width = std::max(width, quotePreviewView->preferredWidth(available));
    return width;
  }
  if (isRedactedKind(kind)) {
    // The icon and the gap beside it take 18 + 8 = 26. With 295 available the text may use 269,
    // and a text measured at 80 gives 106 in all. The lower bound of 1 keeps the measuring width
    // positive in a very narrow row.
    const double symbol = redactedContentStack->spacing() + kRedactedIconSide;
    const std::string& text = redactedLabel->text();
    if (text.empty()) return std::min(symbol, available);
    const double room = std::max(available - symbol, 1.0);
    return std::min(symbol + std::min(measuredTextWidth(text, redactedLabel->font(), room), room),
                    available);
  }
  // These kinds ask for a fixed width, reduced when the row offers less. Kinds not listed, such as
  // a schedule, take the whole available width; calls do not arrive here because applyBubbleWidth
  // returns before asking.
  switch (kind.kind()) {
    case Kind::image:
    case Kind::multiImage:
    case Kind::location:
    case Kind::video:
      return std::min(available, 221.0);
    case Kind::audio:
      return std::min(available, 236.0);
    case Kind::file:
      return std::min(available, 216.0);
    case Kind::contact:
      return std::min(available, 250.0);
    case Kind::link:
      return std::min(available, 212.0);
    case Kind::poll:
      return std::min(available, 244.0);
    case Kind::sticker:
      return std::min(available, 140.0);
    default:
      return available;
  }
}

// Remembers the last measurement only, keyed by text, font and width, since sizing and layout ask
// for the same text again and again. Anything new that influences the measurement must join the
// key, or a stale width would be returned.
double QuorvelMessageCell::measuredTextWidth(const std::string& text, const UIFont& font,
                                             double width) const {
  if (text.empty()) return 0;
  if (measuredText_ && measuredText_->width == width && measuredText_->font == font &&
      measuredText_->text == text) {
    return measuredText_->measured;
  }
  // Rounded up so that a text 100.2 wide gets 101; a fraction too little would push its last word
  // onto another line.
  const double measured = std::ceil(UILabel::wrappedSize(text, font, width).width);
  measuredText_ = MeasuredText{text, font, width, measured};
  return measured;
}

void QuorvelMessageCell::updateBubbleWidth(const std::optional<QuorvelDisplayMessage>& message) {
  // Prefers the message passed in and falls back on the remembered one. After reuse there is
  // neither, and the width is left alone.
  const QuorvelDisplayMessage* shown = message             ? &*message
                                       : configuredMessage ? &*configuredMessage
                                                           : nullptr;
  if (shown == nullptr) return;
  applyBubbleWidth(*shown, contentView()->bounds().width);
}

void QuorvelMessageCell::applyBubbleWidth(const QuorvelDisplayMessage& message,
                                          double rowWidth) const {
  // Before the first layout the content view may have no width yet. The constraint then keeps its
  // value until a later pass or sizeThatFits brings a real one.
  if (rowWidth <= 0) return;
  if (isCallKind(message.contentKind)) {
    bubbleWidthConstraint->setActive(false);
    bubbleMaximumWidthConstraint->setActive(false);
    return;
  }
  const double maximum = std::floor(rowWidth * kMaximumWidthRatio);
  // In a row 20 wide the maximum is 16, and taking off the insets would give -8; the text is
  // measured against 1 instead.
  const double available = std::max(maximum - 2 * kBodyInset, 1.0);
  const double content = contentWidth(message, available);
  // The wider of body and metadata counts. In a row of 390 the maximum is 319: a body of 100 gives
  // 124, a body of 20 with metadata of 40 gives 64 and is raised to 72. The maximum is applied
  // last, so in a very narrow row it overrides the minimum.
  const double width = std::min(
      std::max(std::max(content, metadataWidth()) + 2 * kBodyInset, kMinimumBubbleWidth), maximum);
  // layoutSubviews comes through here on every pass, so an unchanged width is not written again
  // and does not ask for further layout.
  if (bubbleWidthConstraint->constant() != width) bubbleWidthConstraint->setConstant(width);
  bubbleWidthConstraint->setActive(true);
}

// Adds up what the metadata stack will show, with one spacing before each visible receipt view. A
// time of 30, the icon and a status text of 40 give 30 + 3 + 16 + 3 + 40 = 92.
double QuorvelMessageCell::metadataWidth() const {
  double width = std::ceil(timeLabel->sizeThatFits({1e6, 1e6}).width);
  if (!receiptImageView->isHidden()) width += metadataStack->spacing() + kStatusIconWidth;
  if (!receiptLabel->isHidden()) {
    width += metadataStack->spacing() + std::ceil(receiptLabel->sizeThatFits({1e6, 1e6}).width);
  }
  return width;
}

CGSize QuorvelMessageCell::sizeThatFits(CGSize size) const {
  // The table asks for the height before the row has its width: the bubble
  // takes the width of the row asked about first.
  if (configuredMessage) applyBubbleWidth(*configuredMessage, size.width);
  return UITableViewCell::sizeThatFits(size);
}

// Mentions.

std::optional<QuorvelMentionTarget> QuorvelMessageCell::mentionTarget(
    const QuorvelDisplayMessage& message) {
  // Mention type 2 wins over any listed users. Otherwise only the first listed user becomes the
  // target, and an empty list gives none, which keeps the button hidden.
  if (message.mentionType == 2) return QuorvelMentionTarget::allMembers();
  if (!message.mentionedUserIds.empty()) {
    return QuorvelMentionTarget::user(message.mentionedUserIds.front());
  }
  return std::nullopt;
}

void QuorvelMessageCell::clearMentionButton() {
  mentionButton->setHidden(true);
  mentionButton->setAccessibilityIdentifier("");
  mentionButton->setAccessibilityLabel("");
  mentionButton->setAccessibilityValue("");
  mentionButton->setIsAccessibilityElement(false);
}

void QuorvelMessageCell::installMentionButton(
    const QuorvelDisplayMessage& message,
    std::function<void(const QuorvelMentionTarget&)> handler) {
  // Starts from a cleared button, so the early return below leaves no label or identifier of an
  // earlier message behind.
  clearMentionButton();
  std::optional<QuorvelMentionTarget> target;
  // Narrower than isTextKind: a quote, system or streaming message gets no mention button although
  // it is drawn in the same label.
  if (message.contentKind.kind() == Kind::text) target = mentionTarget(message);
  if (!target) {
    // Target and handler are dropped together, since a tap acts only when both are present.
    configuredMentionTarget.reset();
    configuredMentionHandler = nullptr;
    return;
  }
  mentionButton->setHidden(false);
  mentionButton->setAccessibilityIdentifier("messageMentionText");
  mentionButton->setAccessibilityLabel("提及成员");
  mentionButton->setAccessibilityValue("点击查看关联成员");
  mentionButton->setIsAccessibilityElement(true);
  configuredMentionTarget = std::move(target);
  configuredMentionHandler = std::move(handler);
}

void QuorvelMessageCell::handleMentionButtonTap() {
  if (!configuredMentionTarget || !configuredMentionHandler) return;
  // Copies: the handler may configure this cell again.
  auto handler = configuredMentionHandler;
  auto target = *configuredMentionTarget;
  handler(target);
}

void QuorvelMessageCell::placeMentionButton() {
  if (mentionButton->isHidden()) return;
  // The button covers the whole text label, not just the mentioned name. The label lives in the
  // body stack and the button in the bubble, so the rectangle has to be converted, and the label
  // must already be laid out.
  mentionButton->setFrame(messageLabel->convertRect(messageLabel->bounds(), bubbleView.get()));
  bubbleView->bringSubviewToFront(mentionButton);
}

void QuorvelMessageCell::openLinkExternally(const std::string& url) {
  UIApplication::shared().openURL(url);
}

// Kinds.

bool QuorvelMessageCell::isTextKind(const QuorvelMessageContentKind& kind) {
  switch (kind.kind()) {
    case Kind::text:
    case Kind::quote:
    case Kind::streamingTextGenerating:
    case Kind::streamingTextGenerated:
    case Kind::system:
      return true;
    default:
      return false;
  }
}

bool QuorvelMessageCell::isRedactedKind(const QuorvelMessageContentKind& kind) {
  const Kind k = kind.kind();
  return k == Kind::notDelivered || k == Kind::deleted || k == Kind::recalled;
}

// Calls drop the bubble colour, the metadata line and the width constraints; the layout, metadata
// and width methods all ask here, which keeps them in agreement.
bool QuorvelMessageCell::isCallKind(const QuorvelMessageContentKind& kind) {
  const Kind k = kind.kind();
  return k == Kind::call || k == Kind::multiCallOngoing;
}

// Reuse and layout.

void QuorvelMessageCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  avatar_.reset();
  avatarImageView->setImage(nullptr);
  // With the remembered values empty, the next configure treats everything as changed and redraws
  // fully, even if the row receives the same message again.
  configuredMessage.reset();
  configuredGroupPosition.reset();
  configuredShowsSenderIdentity.reset();
  configuredUsesCompactBottomSpacing.reset();
  configuredHasFollowingMessage.reset();
  configuredUploadProgress.reset();
  configuredMentionTarget.reset();
  configuredMentionHandler = nullptr;
  clearMentionButton();
  // Releases the width computed for the old message and leaves only the upper limit until the next
  // one is measured.
  bubbleWidthConstraint->setActive(false);
  bubbleMaximumWidthConstraint->setActive(true);
  bodyStackTopToBubbleConstraint->setConstant(kBodyTop);
  bodyStackBottomToBubbleConstraint->setConstant(-kMetadataBottom);
  bottomSpacingHeightConstraint->setConstant(4);
  redactedContentStack->setHidden(true);
  voiceMessageView->setHidden(true);
  voiceMessageView->resetForReuse();
  pollMessageView->setHidden(true);
  // Dropping the callbacks also releases whatever the owner captured in them.
  pollMessageView->onVote = nullptr;
  pollMessageView->onViewResults = nullptr;
  callMessageView->setHidden(true);
  scheduleMessageView->setHidden(true);
  metadataStack->setHidden(false);
  clearAttachmentActions();
  messageLabel->clearContent();
  // Clears the choice of top and sides, so no constraint from the old state can conflict with
  // those applyLayoutState activates for the next message.
  bubbleTopToContentConstraint->setActive(false);
  bubbleTopToSenderConstraint->setActive(false);
  bubbleLeadingConstraint->setActive(false);
  bubbleLeadingWithAvatarConstraint->setActive(false);
  bubbleTrailingConstraint->setActive(false);
  bodyStackTopToBubbleConstraint->setConstant(kBodyTop);
  quotePreviewHeightConstraint->setActive(false);
  bodyStackBottomToBubbleConstraint->setActive(false);
}

void QuorvelMessageCell::layoutSubviews() {
  // The base class goes first so that the content view has its new size. The forced passes over
  // bubble and body then make the label's bounds current, which placeMentionButton relies on.
  UITableViewCell::layoutSubviews();
  bubbleView->layoutIfNeeded();
  bodyStack->layoutIfNeeded();
  placeMentionButton();
  // Recomputes from the remembered message, so the bubble follows a row whose width changes, as on
  // rotation, without another configure.
  updateBubbleWidth();
}

// The attachment card.

void QuorvelMessageCell::installAttachmentActions(const QuorvelDisplayMessage& message,
                                                  const Actions& actions) {
  QuorvelMessageAttachmentView& card = *attachmentView;
  card.onPreview = actions.imagePreview;
  card.onImageFilePreview = actions.imageFilePreview;
  card.onVideoPreview = actions.videoPreview;
  // Holds its own copy of the message, because the callback can fire after the caller's record is
  // gone. The wrapper is always installed, and therefore tests for an empty handler when it is
  // called.
  card.onAudioPreview = [audio = actions.audioPreview, message](const std::string& url) {
    if (audio) audio(url, message);
  };
  card.onFilePreview = actions.filePreview;
  // Whatever the owner would do with a link, the system opens it.
  card.onLinkOpen = &QuorvelMessageCell::openLinkExternally;
  card.onRemoteMediaError = actions.remoteMediaError;
  card.onContactMessage = actions.contactMessage;
  card.onContactSave = actions.contactSave;
}

// Must stay in step with installAttachmentActions: a callback added there and forgotten here would
// keep its captures alive in a cell waiting for reuse.
void QuorvelMessageCell::clearAttachmentActions() {
  QuorvelMessageAttachmentView& card = *attachmentView;
  card.onPreview = nullptr;
  card.onImageFilePreview = nullptr;
  card.onVideoPreview = nullptr;
  card.onAudioPreview = nullptr;
  card.onFilePreview = nullptr;
  card.onLinkOpen = nullptr;
  card.onRemoteMediaError = nullptr;
  card.onContactMessage = nullptr;
  card.onContactSave = nullptr;
}

void QuorvelMessageCell::configureAttachment(const QuorvelDisplayMessage& message, bool shown) {
  attachmentView->setHidden(!shown);
  // A hidden card is not configured, so messages of other kinds cost it no work.
  if (shown) attachmentView->configure(message);
}
