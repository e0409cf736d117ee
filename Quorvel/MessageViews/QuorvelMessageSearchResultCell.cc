/*
 * Lays out one row of message search results and fills it. The constructor builds the views,
 * styles them and ties them together with constraints once; configure() then only swaps the
 * contents, so a cell can be reused for another message. Each call to configure() sets the
 * picture, all three texts and the accessibility strings, blank ones included, which keeps the
 * previous message from showing through. The row has no fixed height: it comes from the two
 * stacked texts and their margins.
 */
#include "Quorvel/MessageViews/QuorvelMessageSearchResultCell.h"

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/MessageViews/QuorvelTemplateSymbol.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

namespace {

// Used for the size constraints, the corner radius and the drawn image alike; the three must agree
// for the avatar to stay a circle.
constexpr double kResultAvatarSide = 44;

// Turns off the constraints the toolkit would derive from a view's frame, which would conflict
// with the ones activated below. It hands the same view back, so it fits in the initializer list,
// where the const members have to be set. cardView skips it because it is sized by its
// autoresizing mask.
template <class View>
std::shared_ptr<View> ConstrainedResultPart(std::shared_ptr<View> view) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

}  // namespace

QuorvelMessageSearchResultCell::QuorvelMessageSearchResultCell(UITableViewCellStyle style,
                                                               std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      cardView(std::make_shared<UIView>()),
      avatarImageView(ConstrainedResultPart(std::make_shared<UIImageView>())),
      senderLabel(ConstrainedResultPart(std::make_shared<UILabel>())),
      timeLabel(ConstrainedResultPart(std::make_shared<UILabel>())),
      messageLabel(ConstrainedResultPart(std::make_shared<UILabel>())),
      chevronImageView(ConstrainedResultPart(std::make_shared<UIImageView>())) {
  setBackgroundColor(UIColor::clear());
  contentView()->setBackgroundColor(UIColor::clear());
  cardView->setBackgroundColor(Theme::surface());
  // It follows the row's size instead of taking part in it: the row's
  // height is what the texts need.
  cardView->setFrame(contentView()->bounds());
  cardView->setAutoresizingMask(UIViewAutoresizingFill);

  avatarImageView->setContentMode(UIViewContentMode::scaleAspectFill);
  // Half the side, 22 of 44, makes the square a circle.
  avatarImageView->setCornerRadius(kResultAvatarSide / 2);
  avatarImageView->setClipsToBounds(true);

  senderLabel->setFont(Theme::semibold15());
  senderLabel->setTextColor(Theme::textPrimary());

  // Digits of equal width keep the times of different rows from looking ragged.
  timeLabel->setFont(UIFont::monospacedDigitSystemFont(11, UIFontWeight::regular));
  timeLabel->setTextColor(Theme::textTertiary());
  timeLabel->setTextAlignment(NSTextAlignment::right);

  messageLabel->setFont(Theme::regular14());
  messageLabel->setTextColor(Theme::textSecondary());
  // The text may grow the row up to a second line; anything longer is cut off there.
  messageLabel->setNumberOfLines(2);

  chevronImageView->setImage(templateSymbol("chevron.right"));
  chevronImageView->setTintColor(Theme::textTertiary());
  chevronImageView->setContentMode(UIViewContentMode::scaleAspectFit);

  UIView& content = *contentView();
  // Added first so that it lies behind the texts and images.
  content.addSubview(cardView);
  for (const auto& view : std::vector<std::shared_ptr<UIView>>{
           avatarImageView, senderLabel, timeLabel, messageLabel, chevronImageView}) {
    // Touches pass through these views, leaving the tap to the row.
    view->setUserInteractionEnabled(false);
    content.addSubview(view);
  }
  // From top to bottom 13, sender, 4, message, 13 form an unbroken chain, which gives the row its
  // height: 30 points plus both labels. The avatar and chevron are only centred, so they add
  // nothing to it. Across, the texts start at 16 + 44 + 12 = 72 and the message ends 10 + 9 + 14 =
  // 33 before the right edge.
  NSLayoutConstraint::activateConstraints({
      avatarImageView->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 16),
      avatarImageView->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      avatarImageView->widthAnchor().constraintEqualToConstant(kResultAvatarSide),
      avatarImageView->heightAnchor().constraintEqualToConstant(kResultAvatarSide),
      senderLabel->leadingAnchor().constraintEqualToAnchor(avatarImageView->trailingAnchor(), 12),
      senderLabel->topAnchor().constraintEqualToAnchor(content.topAnchor(), 13),
      senderLabel->trailingAnchor().constraintEqualToAnchor(timeLabel->leadingAnchor(), -10),
      timeLabel->trailingAnchor().constraintEqualToAnchor(chevronImageView->leadingAnchor(), -10),
      timeLabel->centerYAnchor().constraintEqualToAnchor(senderLabel->centerYAnchor()),
      messageLabel->leadingAnchor().constraintEqualToAnchor(senderLabel->leadingAnchor()),
      messageLabel->trailingAnchor().constraintEqualToAnchor(chevronImageView->leadingAnchor(),
                                                             -10),
      messageLabel->topAnchor().constraintEqualToAnchor(senderLabel->bottomAnchor(), 4),
      messageLabel->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor(), -13),
      chevronImageView->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(), -14),
      chevronImageView->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      chevronImageView->widthAnchor().constraintEqualToConstant(9),
      chevronImageView->heightAnchor().constraintEqualToConstant(14),
  });
}

// Only the message's own text is trimmed, and the trimmed form is what decides: "   " with the
// title "[图片]" gives "[图片]". A title is returned as it stands.
std::string QuorvelMessageSearchResultCell::messageText(const QuorvelDisplayMessage& message) {
  std::string text = QuorvelTrimmed(message.text);
  if (!text.empty()) return text;
  if (!message.contentTitle.empty()) return message.contentTitle;
  return message.contentKind.title();
}

void QuorvelMessageSearchResultCell::configure(const QuorvelDisplayMessage& message) {
  std::shared_ptr<UIImage> avatar = Theme::defaultAvatarImage(message.senderUserId);
  // The image is dereferenced, so it is checked first; with no avatar, null clears the one left
  // from an earlier message.
  avatarImageView->setImage(avatar ? Theme::circularImage(*avatar, kResultAvatarSide) : nullptr);
  senderLabel->setText(message.senderDisplayName);
  // A time of zero or below counts as unknown and leaves the label blank.
  timeLabel->setText(message.sentAt >= 1 ? Theme::timeLabelText(message.sentAt) : std::string());
  messageLabel->setText(messageText(message));
  setAccessibilityIdentifier("messageSearchResult." + std::to_string(message.messageId));
  // Reads the labels back, so it has to come after they are set. A blank time leaves the closing
  // comma: "Bob，[图片]，".
  setAccessibilityLabel(senderLabel->text() + "，" + messageLabel->text() + "，" +
                        timeLabel->text());
}
