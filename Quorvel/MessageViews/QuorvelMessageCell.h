// The table row of one message: in conversations with several members the
// sender's avatar and name, then the bubble with exactly one content view
// (text with mentions, redacted notice, voice, poll, schedule, call pill or
// the attachment card), the quoted message above it, and the time with, for
// own messages, the delivery state. The owner hands it a display record and
// where the record stands in its run; the cell remembers what it drew and
// touches nothing when handed the same again, and only the time and status
// when nothing else changed. It reads no store and keeps no data beyond its
// last configuration; taps reach the owner only through the actions given.
// Main thread only.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELMESSAGECELL_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELMESSAGECELL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"
#include "Quorvel/Conversation/Support/QuorvelMentionTarget.h"
#include "Quorvel/Conversation/Support/QuorvelMessageGroupPosition.h"
#include "Quorvel/Conversation/Support/QuorvelQuotePreviewView.h"
#include "Quorvel/MessageViews/QuorvelCallMessageView.h"
#include "Quorvel/MessageViews/QuorvelMentionLabel.h"
#include "Quorvel/MessageViews/QuorvelMessageAttachmentView.h"
#include "Quorvel/MessageViews/QuorvelPollMessageView.h"
#include "Quorvel/MessageViews/QuorvelScheduleMessageView.h"
#include "Quorvel/MessageViews/QuorvelVoiceMessageView.h"
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/table_view_cell.h"
#include "platform/uikit/view.h"

// The bubble: corners of radius 6 that may be square one by one, clipping
// its content. Its fitting size is what the cell's measure gives.
class QuorvelMessageBubbleView : public platform::uikit::UIView {
 public:
  using Measure = std::function<platform::uikit::CGSize(platform::uikit::CGSize)>;

  QuorvelMessageBubbleView();
  void setMeasure(Measure measure) { measure_ = std::move(measure); }
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

 private:
  Measure measure_;
};

class QuorvelMessageCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelMessageCell";

  // What the owner does on a tap; an unset action does nothing.
  struct Actions {
    std::function<void(const std::string& imageData)> imagePreview;
    std::function<void(const std::string& fileURL)> imageFilePreview;
    std::function<void(const std::string& fileURL)> videoPreview;
    // With the message the audio belongs to.
    std::function<void(const std::string& fileURL, const QuorvelDisplayMessage& message)>
        audioPreview;
    std::function<void(const std::string& fileURL)> filePreview;
    std::function<void()> remoteMediaError;
    QuorvelPollMessageView::VoteCallback pollVote;
    std::function<void()> pollResults;
    std::function<void(const std::string& userId)> contactMessage;
    std::function<void(const std::string& userId)> contactSave;
    std::function<void(const QuorvelMentionTarget& target)> mention;
  };

  // Without |imageLoader|, the process's image loader (avatars).
  explicit QuorvelMessageCell(
      platform::uikit::UITableViewCellStyle style =
          platform::uikit::UITableViewCellStyle::defaultStyle,
      std::string reuseIdentifier = kReuseIdentifier,
      std::shared_ptr<QuorvelRemoteImageLoader> imageLoader = QuorvelRemoteImageLoader::shared());
  ~QuorvelMessageCell() override;

  // Draws |message|. |uploadProgress| (0 to 1) only for an own media message
  // being sent. False when the cell already showed all of it as given, so
  // that its height stands.
  bool configure(const QuorvelDisplayMessage& message, QuorvelMessageGroupPosition position,
                 bool showsSenderIdentity, bool usesCompactBottomSpacing, bool hasFollowingMessage,
                 std::optional<double> uploadProgress, Actions actions);

  // The gap under the bubble: none without a following message, 6 when
  // compact, else 8 after a single or last message and 4 inside a run.
  void applyBottomSpacing(QuorvelMessageGroupPosition position, bool usesCompactBottomSpacing,
                          bool hasFollowingMessage);
  // Colour and which corners are round, never animated.
  void applyBubbleStyle(bool isOutgoing, QuorvelMessageGroupPosition position,
                        const platform::uikit::UIColor& colour);
  // The same trimmed address again keeps the image shown (or loading).
  void loadAvatar(const std::optional<std::string>& urlString,
                  std::shared_ptr<platform::uikit::UIImage> placeholder);
  void applyStatusIndicator(const QuorvelDisplayMessage& message,
                            std::optional<double> uploadProgress);
  // Without |message|, the one configured; nothing before the row has a width.
  void updateBubbleWidth(const std::optional<QuorvelDisplayMessage>& message = std::nullopt);
  double metadataWidth() const;
  static std::optional<QuorvelMentionTarget> mentionTarget(const QuorvelDisplayMessage& message);
  // Hands |url| to the system; the attachment card's link action.
  static void openLinkExternally(const std::string& url);

  // The corner-mask bits (1 top left, 2 top right, 4 bottom left, 8 bottom
  // right) that are round for a bubble of this direction and position.
  static unsigned roundedCorners(bool isOutgoing, QuorvelMessageGroupPosition position);
  // Of the content kind groups the cell draws by.
  static bool isTextKind(const QuorvelMessageContentKind& kind);
  static bool isRedactedKind(const QuorvelMessageContentKind& kind);
  static bool isCallKind(const QuorvelMessageContentKind& kind);

  void prepareForReuse() override;
  void layoutSubviews() override;
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;
  void handleMentionButtonTap();

  const std::shared_ptr<platform::uikit::UIImageView> avatarImageView;
  const std::shared_ptr<platform::uikit::UILabel> senderLabel;
  const std::shared_ptr<platform::uikit::UIView> bottomSpacingView;
  const std::shared_ptr<QuorvelMessageBubbleView> bubbleView;
  const std::shared_ptr<platform::uikit::UIStackView> bodyStack;
  const std::shared_ptr<QuorvelQuotePreviewView> quotePreviewView;
  const std::shared_ptr<platform::uikit::UIStackView> redactedContentStack;
  const std::shared_ptr<platform::uikit::UIImageView> redactedIconView;
  const std::shared_ptr<platform::uikit::UILabel> redactedLabel;
  const std::shared_ptr<QuorvelMentionLabel> messageLabel;
  const std::shared_ptr<platform::uikit::UIButton> mentionButton;
  const std::shared_ptr<QuorvelVoiceMessageView> voiceMessageView;
  const std::shared_ptr<QuorvelMessageAttachmentView> attachmentView;
  const std::shared_ptr<QuorvelPollMessageView> pollMessageView;
  const std::shared_ptr<QuorvelCallMessageView> callMessageView;
  const std::shared_ptr<QuorvelScheduleMessageView> scheduleMessageView;
  const std::shared_ptr<platform::uikit::UILabel> timeLabel;
  const std::shared_ptr<platform::uikit::UIImageView> receiptImageView;
  const std::shared_ptr<platform::uikit::UILabel> receiptLabel;
  const std::shared_ptr<platform::uikit::UIStackView> metadataStack;

  platform::uikit::Constraint bubbleTopToContentConstraint;
  platform::uikit::Constraint bubbleTopToSenderConstraint;
  platform::uikit::Constraint senderTopConstraint;
  platform::uikit::Constraint bubbleLeadingConstraint;
  platform::uikit::Constraint bubbleLeadingWithAvatarConstraint;
  platform::uikit::Constraint bubbleTrailingConstraint;
  platform::uikit::Constraint bubbleWidthConstraint;
  platform::uikit::Constraint bubbleMaximumWidthConstraint;
  platform::uikit::Constraint bubbleBottomToSpacingConstraint;
  platform::uikit::Constraint bottomSpacingHeightConstraint;
  platform::uikit::Constraint bodyStackTopToBubbleConstraint;
  platform::uikit::Constraint bodyStackToMetadataConstraint;
  platform::uikit::Constraint bodyStackBottomToBubbleConstraint;
  platform::uikit::Constraint metadataInsideBubbleBottomConstraint;
  platform::uikit::Constraint quotePreviewHeightConstraint;

  std::optional<QuorvelDisplayMessage> configuredMessage;
  std::optional<QuorvelMessageGroupPosition> configuredGroupPosition;
  std::optional<bool> configuredShowsSenderIdentity;
  std::optional<bool> configuredUsesCompactBottomSpacing;
  std::optional<bool> configuredHasFollowingMessage;
  std::optional<double> configuredUploadProgress;
  std::optional<QuorvelMentionTarget> configuredMentionTarget;
  std::function<void(const QuorvelMentionTarget& target)> configuredMentionHandler;

  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }
  const std::shared_ptr<platform::http::HttpTask>& avatarTask() const { return avatar_.task(); }

 private:
  void buildViewTree();
  void applyLayoutState(const QuorvelDisplayMessage& message, bool showsSenderIdentity,
                        QuorvelMessageGroupPosition position);
  void applyContent(const QuorvelDisplayMessage& message, const Actions& actions);
  void applyRedactedContent(const QuorvelDisplayMessage& message);
  void applyQuote(const QuorvelDisplayMessage& message);
  void applyMetadata(const QuorvelDisplayMessage& message, std::optional<double> uploadProgress);
  void installMentionButton(const QuorvelDisplayMessage& message,
                            std::function<void(const QuorvelMentionTarget&)> handler);
  void clearMentionButton();
  void installAttachmentActions(const QuorvelDisplayMessage& message, const Actions& actions);
  void clearAttachmentActions();
  // The card shows |message| when |shown|, else is hidden.
  void configureAttachment(const QuorvelDisplayMessage& message, bool shown);
  // The width rule at a row |rowWidth| wide; nothing at 0.
  void applyBubbleWidth(const QuorvelDisplayMessage& message, double rowWidth) const;
  double contentWidth(const QuorvelDisplayMessage& message, double available) const;
  // The width |text| takes in |font| wrapped at |width|, rounded up. Every
  // layout and measure of the row asks for it again with the same text:
  // the last answer is kept.
  double measuredTextWidth(const std::string& text, const platform::uikit::UIFont& font,
                           double width) const;
  // The bubble's height at its width: the body's and the time row's heights
  // with the insets of the layout state.
  platform::uikit::CGSize bubbleFittingSize(platform::uikit::CGSize size) const;
  // The mention button over the text: the two are not siblings, so the
  // button follows the label's frame by hand.
  void placeMentionButton();

  struct MeasuredText {
    std::string text;
    platform::uikit::UIFont font;
    double width = 0;
    double measured = 0;
  };
  mutable std::optional<MeasuredText> measuredText_;
  std::shared_ptr<platform::uikit::UIImage> avatarPlaceholder_;
  // Last, so that it goes first: its load may still answer into the views.
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELMESSAGECELL_H_
