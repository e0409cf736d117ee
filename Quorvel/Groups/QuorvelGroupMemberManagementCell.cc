/*
 * Shows either a member or the notice of an empty list in the same set of views. For a member,
 * configureAvatar brings back the badge and starts the picture, and setRole fills the badge and
 * fits its width; the name and detail are left for the caller to set on the public labels.
 * showEmptyState drops the picture and hides the badge, so a cell that showed it needs
 * configureAvatar before it can serve a member again.
 */
#include "Quorvel/Groups/QuorvelGroupMemberManagementCell.h"

#include <algorithm>
#include <cmath>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/GroupsLayout.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;
using groups::Constrained;

namespace {
// The first is the side the constraints give the image view; the second goes to the image binding
// and has no part in the layout.
constexpr double kMemberAvatarSide = 44;
constexpr double kMemberLoadedAvatarSide = 42;
}  // namespace

QuorvelGroupMemberManagementCell::QuorvelGroupMemberManagementCell(UITableViewCellStyle style,
                                                                   std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      cardView(Constrained(std::make_shared<UIView>())),
      avatarImageView(Constrained(std::make_shared<UIImageView>())),
      nameLabel(groups::Label("", Theme::medium15(), Theme::textPrimary())),
      detailLabel(groups::Label("", Theme::regular12(), Theme::textSecondary())),
      roleLabel(Constrained(std::make_shared<groups::PaddingLabel>())),
      avatar_(groups::ImageViewBinding(avatarImageView, &placeholder_, kMemberLoadedAvatarSide)) {
  // Runs in the constructor's body, after the views exist. It also creates roleWidth_, which
  // setRole uses without a null check.
  setupViews();
}

void QuorvelGroupMemberManagementCell::setupViews() {
  setBackgroundColor(UIColor::clear());
  contentView()->setBackgroundColor(UIColor::clear());
  setAccessoryType(UITableViewCellAccessoryType::none);
  cardView->setBackgroundColor(Theme::surface());
  avatarImageView->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarImageView->setClipsToBounds(true);
  avatarImageView->setCornerRadius(21);
  nameLabel->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  // Cutting the middle keeps both ends of a long id readable, where the name loses its end.
  detailLabel->setLineBreakMode(NSLineBreakMode::byTruncatingMiddle);
  roleLabel->setFont(Theme::medium11());
  roleLabel->setTextAlignment(NSTextAlignment::center);
  roleLabel->setCornerRadius(7);
  roleLabel->setClipsToBounds(true);

  auto texts =
      Constrained(groups::Stack({nameLabel, detailLabel}, UILayoutConstraintAxis::vertical, 3));
  contentView()->addSubview(cardView);
  cardView->addSubview(avatarImageView);
  cardView->addSubview(texts);
  cardView->addSubview(roleLabel);
  UIView& content = *contentView();
  // Kept as a member because setRole changes its constant later; 36 is the width until then. The
  // texts end 12 before the badge, so a wider badge narrows them. A hidden badge still takes part
  // in the layout and keeps its room.
  roleWidth_ = roleLabel->widthAnchor().constraintEqualToConstant(36);
  // The avatar, texts and badge are centred vertically and none is tied to the card's top or
  // bottom, so the row's height has to come from the table.
  NSLayoutConstraint::activateConstraints({
      roleWidth_,
      cardView->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor()),
      cardView->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor()),
      cardView->topAnchor().constraintEqualToAnchor(content.topAnchor()),
      cardView->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()),
      avatarImageView->widthAnchor().constraintEqualToConstant(kMemberAvatarSide),
      avatarImageView->heightAnchor().constraintEqualToConstant(kMemberAvatarSide),
      avatarImageView->leadingAnchor().constraintEqualToAnchor(cardView->leadingAnchor(), 16),
      avatarImageView->centerYAnchor().constraintEqualToAnchor(cardView->centerYAnchor()),
      texts->leadingAnchor().constraintEqualToAnchor(avatarImageView->trailingAnchor(), 12),
      texts->trailingAnchor().constraintEqualToAnchor(roleLabel->leadingAnchor(), -12),
      texts->centerYAnchor().constraintEqualToAnchor(cardView->centerYAnchor()),
      roleLabel->trailingAnchor().constraintEqualToAnchor(cardView->trailingAnchor(), -16),
      roleLabel->centerYAnchor().constraintEqualToAnchor(cardView->centerYAnchor()),
      roleLabel->heightAnchor().constraintEqualToConstant(22),
  });
}

void QuorvelGroupMemberManagementCell::showEmptyState() {
  // The binding is reset and the stored placeholder dropped before the symbol is set, so that
  // neither still refers to the member shown before.
  avatar_.reset();
  placeholder_ = nullptr;
  setAccessibilityIdentifier("groupMember.empty");
  avatarImageView->setImage(groups::TemplateImage("person.3.fill", true));
  avatarImageView->setTintColor(Theme::textTertiary());
  nameLabel->setText("暂无成员信息");
  detailLabel->setText("请返回群组设置点“刷新”");
  roleLabel->setHidden(true);
  setAccessibilityLabel("暂无成员信息，请返回群组设置点“刷新”");
  setAccessoryType(UITableViewCellAccessoryType::none);
}

// Undoes the hiding done by showEmptyState; setRole does not. The placeholder is stored before
// show because the binding knows it by the address of placeholder_.
void QuorvelGroupMemberManagementCell::configureAvatar(const std::optional<std::string>& url,
                                                       std::shared_ptr<UIImage> placeholder) {
  roleLabel->setHidden(false);
  placeholder_ = std::move(placeholder);
  avatarImageView->setImage(placeholder_);
  avatar_.show(url, QuorvelRemoteImageBinding::Variant::restart);
}

void QuorvelGroupMemberManagementCell::setRole(const std::string& text, const UIColor& color,
                                               const UIColor& background) {
  roleLabel->setText(text);
  roleLabel->setTextColor(color);
  roleLabel->setBackgroundColor(background);
  // Measured after the text is set, with a width so large that it sets no limit and the badge's
  // fixed height of 22. Rounding up keeps a fraction of a point from cutting the text: 41.2
  // becomes 42, and 30 is raised to 36.
  roleWidth_->setConstant(std::max(36.0, std::ceil(roleLabel->sizeThatFits({1e4, 22}).width)));
}

// Blanks the texts, since the caller sets them one by one. The badge's width, colours and hidden
// state stay as they were until setRole and configureAvatar run.
void QuorvelGroupMemberManagementCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  avatar_.reset();
  avatarImageView->setImage(nullptr);
  nameLabel->setText("");
  detailLabel->setText("");
  roleLabel->setText("");
}

void QuorvelGroupMemberManagementCell::setSelected(bool selected, bool animated) {
  UITableViewCell::setSelected(selected, animated);
  // The card covers the clear content view, so its colour is what shows the selection.
  cardView->setBackgroundColor(selected ? Theme::background() : Theme::surface());
}
