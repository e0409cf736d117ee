/*
 * Lays out one contact row in the constructor and fills it from a contact in configure(). The user
 * id serves several ends at once: second line, seed of the default avatar and part of the
 * accessibility texts. The avatar load runs through avatar_, which reads placeholder_ by way of a
 * closure, so the placeholder has to be set before the load starts. prepareForReuse() resets that
 * binding and empties the image, which leaves the cell without an avatar until the next
 * configure().
 */
#include "Quorvel/ConversationList/StartConversationContactCell.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "Quorvel/ConversationList/ConversationListViews.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

namespace {

constexpr double kStartConversationContactCellAvatarSide = 44;

}  // namespace

// avatarImageView_ is declared before avatar_ and so is ready when the binding takes it. The
// closure reads placeholder_ anew at each call and thus finds the image of the latest contact.
StartConversationContactCell::StartConversationContactCell(UITableViewCellStyle style,
                                                           std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      avatarImageView_(Constrained(std::make_shared<UIImageView>())),
      titleLabel_(std::make_shared<UILabel>()),
      subtitleLabel_(std::make_shared<UILabel>()),
      presenceDotView_(Constrained(std::make_shared<UIView>())),
      avatar_(ImageViewBinding(avatarImageView_, [this] { return placeholder_; })) {
  setBackgroundColor(Theme::surface());
  contentView()->setBackgroundColor(Theme::surface());

  StyleRowViews(*avatarImageView_, kStartConversationContactCellAvatarSide, *titleLabel_,
                *subtitleLabel_);
  StylePresenceDot(*presenceDotView_);

  textStack_ = Constrained(
      ContactsStack({titleLabel_, subtitleLabel_}, UILayoutConstraintAxis::vertical, 4));
  // Lets touches on the texts reach the cell, so that the row can be selected there too.
  textStack_->setUserInteractionEnabled(false);
  UIView& content = *contentView();
  content.addSubview(avatarImageView_);
  content.addSubview(textStack_);
  content.addSubview(presenceDotView_);
  // The texts may end anywhere up to 12 points before the dot, so short names do not stretch the
  // stack. In a row 375 points wide they start at 16 + 44 + 12 = 72 and must stop 16 + 10 + 12 =
  // 38 before the edge, at most 265 wide.
  NSLayoutConstraint::activateConstraints({
      avatarImageView_->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 16),
      avatarImageView_->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      avatarImageView_->widthAnchor().constraintEqualToConstant(
          kStartConversationContactCellAvatarSide),
      avatarImageView_->heightAnchor().constraintEqualToConstant(
          kStartConversationContactCellAvatarSide),
      textStack_->leadingAnchor().constraintEqualToAnchor(avatarImageView_->trailingAnchor(), 12),
      textStack_->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      textStack_->trailingAnchor().constraintLessThanOrEqualToAnchor(
          presenceDotView_->leadingAnchor(), -12),
      presenceDotView_->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(), -16),
      presenceDotView_->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      presenceDotView_->widthAnchor().constraintEqualToConstant(10),
      presenceDotView_->heightAnchor().constraintEqualToConstant(10),
  });
}

void StartConversationContactCell::configure(const QuorvelContactItem& contact,
                                             std::optional<bool> online) {
  placeholder_ = Theme::defaultAvatarImage(contact.userId);
  // Puts the default avatar in place directly, before the load is started, so the row does not
  // depend on the load to show an image.
  avatarImageView_->setImage(placeholder_);
  avatar_.show(contact.avatarURL, QuorvelRemoteImageBinding::Variant::restart);
  titleLabel_->setText(contact.displayName);
  subtitleLabel_->setText(contact.userId);
  ShowPresence(*presenceDotView_, online);
  setAccessibilityIdentifier("startConversation.contact." + contact.userId);
  setAccessibilityLabel(contact.displayName + "，" + contact.userId);
  // Runs once name and id are set, because the row is laid out around those texts.
  RelayoutRowTexts(*contentView(), *textStack_);
}

void StartConversationContactCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  avatar_.reset();
  // Clears the image after the reset, so that an empty view is the final state and the previous
  // contact's avatar cannot show in a reused row.
  avatarImageView_->setImage(nullptr);
}
