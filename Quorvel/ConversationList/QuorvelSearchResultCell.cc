/*
 * Lays out one search result row once in the constructor and refills it for each result in
 * configure(). The avatar passes through avatar_, a binding that loads the image and asks a
 * closure for the placeholder, so placeholder_ is the state the two share. configure() must
 * therefore set placeholder_ before it starts the load. When a cell is recycled, prepareForReuse()
 * resets the binding, and the next configure() fills in the texts, badge and presence dot again.
 */
#include "Quorvel/ConversationList/QuorvelSearchResultCell.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "Quorvel/ConversationList/ConversationListViews.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

namespace {

// Used for the binding, the row styling and the size constraints alike, so that the three agree.
constexpr double kSearchResultCellAvatarSide = 48;

}  // namespace

// Members are initialised in the order of their declaration, so avatarImageView_ exists by the
// time the binding takes it. The closure holds a plain this and reads placeholder_ when it is
// called, not when it is made.
QuorvelSearchResultCell::QuorvelSearchResultCell(UITableViewCellStyle style,
                                                 std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      avatarImageView_(Constrained(std::make_shared<UIImageView>())),
      titleLabel_(std::make_shared<UILabel>()),
      subtitleLabel_(std::make_shared<UILabel>()),
      badgeLabel_(Constrained(std::make_shared<UILabel>())),
      presenceDotView_(Constrained(std::make_shared<UIView>())),
      avatar_(ImageViewBinding(
          avatarImageView_, [this] { return placeholder_; }, kSearchResultCellAvatarSide)) {
  setBackgroundColor(Theme::surface());
  contentView()->setBackgroundColor(Theme::surface());

  StyleRowViews(*avatarImageView_, kSearchResultCellAvatarSide, *titleLabel_, *subtitleLabel_);
  badgeLabel_->setFont(Theme::medium11());
  badgeLabel_->setTextColor(Theme::accent());
  badgeLabel_->setBackgroundColor(Theme::background());
  badgeLabel_->setTextAlignment(NSTextAlignment::center);
  // Half of the 18-point height set below, which gives the badge fully round ends; a new height
  // needs a new radius.
  badgeLabel_->setCornerRadius(9);
  badgeLabel_->setClipsToBounds(true);
  StylePresenceDot(*presenceDotView_);

  textStack_ = Constrained(
      ContactsStack({titleLabel_, subtitleLabel_}, UILayoutConstraintAxis::vertical, 4));
  // Touches on the texts fall through to the cell, so a tap there still selects the row.
  textStack_->setUserInteractionEnabled(false);
  UIView& content = *contentView();
  // Later subviews are drawn over earlier ones: the dot comes last because it overlaps the avatar.
  for (const std::shared_ptr<UIView>& view : std::vector<std::shared_ptr<UIView>>{
           avatarImageView_, textStack_, badgeLabel_, presenceDotView_}) {
    content.addSubview(view);
  }
  // The texts fill the space between avatar and badge. In a row 375 points wide they start at 16 +
  // 48 + 12 = 76 and end 16 + 52 + 12 = 80 before the edge, which leaves 219. These constraints
  // stay active when the badge is hidden, so the text width is the same in rows without one.
  NSLayoutConstraint::activateConstraints({
      avatarImageView_->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 16),
      avatarImageView_->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      avatarImageView_->widthAnchor().constraintEqualToConstant(kSearchResultCellAvatarSide),
      avatarImageView_->heightAnchor().constraintEqualToConstant(kSearchResultCellAvatarSide),
      textStack_->leadingAnchor().constraintEqualToAnchor(avatarImageView_->trailingAnchor(), 12),
      textStack_->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      textStack_->trailingAnchor().constraintEqualToAnchor(badgeLabel_->leadingAnchor(), -12),
      badgeLabel_->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(), -16),
      badgeLabel_->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      badgeLabel_->heightAnchor().constraintEqualToConstant(18),
      // The badges are short words; the toolkit widens a lower bound to the
      // space left, so the width is fixed.
      badgeLabel_->widthAnchor().constraintEqualToConstant(52),
      presenceDotView_->trailingAnchor().constraintEqualToAnchor(avatarImageView_->trailingAnchor(),
                                                                 2),
      presenceDotView_->bottomAnchor().constraintEqualToAnchor(avatarImageView_->bottomAnchor(), 2),
      presenceDotView_->widthAnchor().constraintEqualToConstant(10),
      presenceDotView_->heightAnchor().constraintEqualToConstant(10),
  });
}

void QuorvelSearchResultCell::configure(const Content& content) {
  // Must come before show(), since the binding reads the placeholder through the closure given in
  // the constructor.
  placeholder_ = Theme::defaultAvatarImage(content.avatarSeed);
  avatar_.show(content.avatarURL, QuorvelRemoteImageBinding::Variant::restart);
  titleLabel_->setText(content.title);
  subtitleLabel_->setText(content.subtitle);
  badgeLabel_->setText(content.badge);
  badgeLabel_->setHidden(content.badge.empty());
  setAccessibilityIdentifier("mainSearchResult." + content.rowId);
  setAccessibilityLabel(content.title + "，" + content.subtitle);
  ShowPresence(*presenceDotView_, content.online);
  // Comes after both texts are set, so that the row is laid out for the new ones.
  RelayoutRowTexts(*contentView(), *textStack_);
}

void QuorvelSearchResultCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  avatar_.reset();
}

// The colour goes on the content view, which covers the cell's own background. It is set here
// directly; the animated flag only reaches the base class.
void QuorvelSearchResultCell::setSelected(bool selected, bool animated) {
  UITableViewCell::setSelected(selected, animated);
  contentView()->setBackgroundColor(selected ? Theme::background() : Theme::surface());
}
