/*
 * Lays out a group row once, in the constructor, and refills it for each conversation. configure
 * trims the texts, falls back to fixed wording when nothing is left, and passes the picture on to
 * setAvatar, which shows a placeholder first and then asks avatar_ for the real image. The binding
 * and the cell share placeholder_ by address. Between rows prepareForReuse resets the binding and
 * clears the picture, while the labels keep their text until the next configure.
 */
#include "Quorvel/Groups/QuorvelGroupChatCell.h"

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/GroupsLayout.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;
using groups::Constrained;

// avatar_ is given the address of placeholder_, which the class declares just before it. Members
// are built in that order and destroyed in reverse, so the pointer is valid for the binding's
// whole life; keep the two in this order.
QuorvelGroupChatCell::QuorvelGroupChatCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      cardView(Constrained(std::make_shared<UIView>())),
      avatarImageView(Constrained(std::make_shared<UIImageView>())),
      titleLabel(Constrained(groups::Label("", Theme::semibold16(), Theme::textPrimary()))),
      subtitleLabel(Constrained(groups::Label("", Theme::regular12(), Theme::textSecondary()))),
      unreadLabel(Constrained(groups::Label("", Theme::regular11(), UIColor::white()))),
      avatar_(groups::ImageViewBinding(avatarImageView, &placeholder_)) {
  setBackgroundColor(UIColor::clear());
  contentView()->setBackgroundColor(UIColor::clear());
  cardView->setBackgroundColor(Theme::surface());
  avatarImageView->setContentMode(UIViewContentMode::scaleAspectFill);
  // Half of the 48 point side turns the avatar into a circle. The badge's radius of 9 is likewise
  // half of its height of 18, which rounds its ends.
  avatarImageView->setCornerRadius(24);
  avatarImageView->setClipsToBounds(true);
  titleLabel->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  subtitleLabel->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  unreadLabel->setBackgroundColor(Theme::danger());
  unreadLabel->setCornerRadius(9);
  unreadLabel->setClipsToBounds(true);
  unreadLabel->setTextAlignment(NSTextAlignment::center);
  unreadLabel->setHidden(true);

  contentView()->addSubview(cardView);
  cardView->addSubview(avatarImageView);
  cardView->addSubview(titleLabel);
  cardView->addSubview(subtitleLabel);
  cardView->addSubview(unreadLabel);
  UIView& content = *contentView();
  // The labels give the card its height: 13, title, 4, subtitle, 13 from top to bottom. The avatar
  // and the badge are merely centred, so neither adds to it.
  NSLayoutConstraint::activateConstraints({
      cardView->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor()),
      cardView->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor()),
      cardView->topAnchor().constraintEqualToAnchor(content.topAnchor()),
      cardView->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()),
      avatarImageView->widthAnchor().constraintEqualToConstant(48),
      avatarImageView->heightAnchor().constraintEqualToConstant(48),
      avatarImageView->leadingAnchor().constraintEqualToAnchor(cardView->leadingAnchor(), 16),
      avatarImageView->centerYAnchor().constraintEqualToAnchor(cardView->centerYAnchor()),
      titleLabel->leadingAnchor().constraintEqualToAnchor(avatarImageView->trailingAnchor(), 12),
      titleLabel->topAnchor().constraintEqualToAnchor(cardView->topAnchor(), 13),
      // Clear of the badge at its narrowest (18), shown or not.
      titleLabel->trailingAnchor().constraintEqualToAnchor(cardView->trailingAnchor(), -46),
      subtitleLabel->leadingAnchor().constraintEqualToAnchor(titleLabel->leadingAnchor()),
      subtitleLabel->trailingAnchor().constraintEqualToAnchor(titleLabel->trailingAnchor()),
      subtitleLabel->topAnchor().constraintEqualToAnchor(titleLabel->bottomAnchor(), 4),
      subtitleLabel->bottomAnchor().constraintEqualToAnchor(cardView->bottomAnchor(), -13),
      unreadLabel->trailingAnchor().constraintEqualToAnchor(cardView->trailingAnchor(), -16),
      unreadLabel->centerYAnchor().constraintEqualToAnchor(cardView->centerYAnchor()),
      unreadLabel->heightAnchor().constraintEqualToConstant(18),
      unreadLabel->widthAnchor().constraintGreaterThanOrEqualToConstant(18),
  });
}

// 99 gives "99" and 100 gives "99+". A count of zero or less would come out as its plain digits,
// so configure calls this from 1 up.
std::string QuorvelGroupChatCell::unreadBadgeText(int64_t unreadCount) {
  return unreadCount < 100 ? std::to_string(unreadCount) : "99+";
}

void QuorvelGroupChatCell::configure(const QuorvelConversationItem& item,
                                     const std::string& title) {
  setAvatar(item.avatarURL, Theme::defaultAvatarImage(item.targetId));
  std::string shownTitle = QuorvelTrimmed(title);
  if (shownTitle.empty()) shownTitle = "群聊";
  std::string subtitle = QuorvelTrimmed(item.preview);
  if (subtitle.empty()) subtitle = "暂无消息";
  titleLabel->setText(shownTitle);
  subtitleLabel->setText(subtitle);
  setAccessibilityLabel(shownTitle + " " + subtitle);
  // Hiding the badge and emptying its text both depend on the count, so a reused cell does not
  // carry over the previous row's number.
  unreadLabel->setHidden(item.unreadCount < 1);
  unreadLabel->setText(item.unreadCount < 1 ? "" : unreadBadgeText(item.unreadCount));
}

void QuorvelGroupChatCell::setAvatar(const std::optional<std::string>& url,
                                     std::shared_ptr<UIImage> placeholder) {
  // Stored before show runs, because the binding was given the address of placeholder_ and not an
  // image; set later, it would still point at the previous row's placeholder. From here on the
  // parameter is moved from, so the member is used.
  placeholder_ = std::move(placeholder);
  avatarImageView->setImage(placeholder_);
  avatar_.show(url, QuorvelRemoteImageBinding::Variant::restart);
}

void QuorvelGroupChatCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  avatar_.reset();
  avatarImageView->setImage(nullptr);
}

// The cell and its content view are clear, so the selection has to show on the card. The colour
// changes at once; animated reaches the base class alone.
void QuorvelGroupChatCell::setSelected(bool selected, bool animated) {
  UITableViewCell::setSelected(selected, animated);
  cardView->setBackgroundColor(selected ? Theme::background() : Theme::surface());
}
