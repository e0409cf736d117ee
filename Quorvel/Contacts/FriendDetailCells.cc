/*
 * Builds the three kinds of row for a friend's details: a profile with avatar, name and id, an
 * information row with a dot or an icon, and an action row. Each constructor creates its views,
 * lays them on a card that fills the cell, and sets fonts and constraints; names, texts and
 * avatars are left for whoever fills the cell. The views must join the card before their
 * constraints are activated, and the card must join the cell before it is pinned.
 */
#include "Quorvel/Contacts/FriendDetailCells.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

namespace {

// Half the height of a line of the rows' 15-point titles.
constexpr double kTitleLineMiddle = 9;

// Makes a view that is placed by constraints alone. With the flag left on, the view's frame would
// turn into constraints of its own and conflict with those set here.
template <class View>
std::shared_ptr<View> Make() {
  auto view = std::make_shared<View>();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

// Stretches the card over the whole content view and leaves the colour to the card by clearing
// what lies behind it. The card must already be a subview of the content view, since the
// constraints need a common ancestor.
void PinCard(UITableViewCell& cell, UIView& card) {
  cell.setBackgroundColor(UIColor::clear());
  cell.contentView()->setBackgroundColor(UIColor::clear());
  card.setBackgroundColor(Theme::surface());
  UIView& content = *cell.contentView();
  NSLayoutConstraint::activateConstraints({
      card.leadingAnchor().constraintEqualToAnchor(content.leadingAnchor()),
      card.trailingAnchor().constraintEqualToAnchor(content.trailingAnchor()),
      card.topAnchor().constraintEqualToAnchor(content.topAnchor()),
      card.bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()),
  });
}

}  // namespace

// The labels are made without Make() because they go into stacks, and a stack view takes over the
// layout of the views it arranges.
FriendDetailProfileCell::FriendDetailProfileCell(UITableViewCellStyle style,
                                                 std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      cardView(Make<UIView>()),
      avatarImageView(Make<UIImageView>()),
      nameLabel(std::make_shared<UILabel>()),
      verifiedImageView(Make<UIImageView>()),
      idLabel(std::make_shared<UILabel>()) {
  // The profile is not a row to tap, so it shows no selection.
  setSelectionStyle(UITableViewCellSelectionStyle::none);
  contentView()->addSubview(cardView);
  PinCard(*this, *cardView);
  avatarImageView->setContentMode(UIViewContentMode::scaleAspectFill);
  // Half of the 64-point side set below, which makes the avatar a circle. Clipping is needed as
  // well, because an image scaled to fill would run past the rounded edge.
  avatarImageView->setCornerRadius(32);
  avatarImageView->setClipsToBounds(true);
  nameLabel->setFont(Theme::semibold18());
  nameLabel->setTextColor(Theme::textPrimary());
  // Keeps the badge's own colours; as a template it would be painted in the tint colour.
  verifiedImageView->setImage(UIImage::imageNamed("icon_verified_badge")
                                  ->withRenderingMode(UIImageRenderingMode::alwaysOriginal));
  verifiedImageView->setContentMode(UIViewContentMode::scaleAspectFit);
  verifiedImageView->setAccessibilityLabel("已认证机器人");
  idLabel->setFont(Theme::regular13());
  idLabel->setTextColor(Theme::textSecondary());
  // Cuts a long id in the middle, so its beginning and end both stay readable.
  idLabel->setLineBreakMode(NSLineBreakMode::byTruncatingMiddle);

  // The badge sits in a row of its own with the name, so it follows the name's end while the id
  // lines up below both.
  auto nameRow = ContactsStack({nameLabel, verifiedImageView}, UILayoutConstraintAxis::horizontal,
                               5, UIStackViewAlignment::center);
  auto text = ContactsStack({nameRow, idLabel}, UILayoutConstraintAxis::vertical, 5);
  // This outer stack is placed by constraints in a plain view, so its flag has to be turned off by
  // hand.
  text->setTranslatesAutoresizingMaskIntoConstraints(false);
  cardView->addSubview(avatarImageView);
  cardView->addSubview(text);
  // The avatar and the text are centred vertically and tied to neither the top nor the bottom, so
  // they do not stretch the card; the row's height has to come from the table.
  NSLayoutConstraint::activateConstraints({
      avatarImageView->leadingAnchor().constraintEqualToAnchor(cardView->leadingAnchor(), 16),
      avatarImageView->centerYAnchor().constraintEqualToAnchor(cardView->centerYAnchor()),
      avatarImageView->widthAnchor().constraintEqualToConstant(64),
      avatarImageView->heightAnchor().constraintEqualToConstant(64),
      text->leadingAnchor().constraintEqualToAnchor(avatarImageView->trailingAnchor(), 14),
      text->trailingAnchor().constraintEqualToAnchor(cardView->trailingAnchor(), -14),
      text->centerYAnchor().constraintEqualToAnchor(cardView->centerYAnchor()),
      verifiedImageView->widthAnchor().constraintEqualToConstant(18),
      verifiedImageView->heightAnchor().constraintEqualToConstant(18),
  });
}

// The dot and the icon share one 22-point container, so swapping one for the other leaves the text
// where it is.
FriendDetailInfoCell::FriendDetailInfoCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      cardView(Make<UIView>()),
      iconContainerView(Make<UIView>()),
      statusDotView(Make<UIView>()),
      iconImageView(Make<UIImageView>()),
      titleLabel(std::make_shared<UILabel>()),
      subtitleLabel(std::make_shared<UILabel>()) {
  contentView()->addSubview(cardView);
  PinCard(*this, *cardView);
  // Half of the dot's 8-point side, which makes it round.
  statusDotView->setCornerRadius(4);
  iconImageView->setContentMode(UIViewContentMode::scaleAspectFit);
  // A new cell starts with the dot showing; a row that wants the icon has to unhide it.
  iconImageView->setHidden(true);
  titleLabel->setFont(Theme::semibold15());
  titleLabel->setTextColor(Theme::textPrimary());
  subtitleLabel->setFont(Theme::regular11());
  subtitleLabel->setTextColor(Theme::textSecondary());
  subtitleLabel->setLineBreakMode(NSLineBreakMode::byTruncatingMiddle);
  auto text = ContactsStack({titleLabel, subtitleLabel}, UILayoutConstraintAxis::vertical, 3);
  text->setTranslatesAutoresizingMaskIntoConstraints(false);
  iconContainerView->addSubview(statusDotView);
  iconContainerView->addSubview(iconImageView);
  cardView->addSubview(iconContainerView);
  cardView->addSubview(text);
  // The container is centred 9 points below the top of the text, so with its height of 22 it
  // reaches from 2 points above the text to 20 below. The text starts 28 + 22 + 6 = 56 points from
  // the card's edge.
  NSLayoutConstraint::activateConstraints({
      iconContainerView->leadingAnchor().constraintEqualToAnchor(cardView->leadingAnchor(), 28),
      // Level with the title, the first line of the text.
      iconContainerView->centerYAnchor().constraintEqualToAnchor(text->topAnchor(),
                                                                 kTitleLineMiddle),
      iconContainerView->widthAnchor().constraintEqualToConstant(22),
      iconContainerView->heightAnchor().constraintEqualToConstant(22),
      statusDotView->centerXAnchor().constraintEqualToAnchor(iconContainerView->centerXAnchor()),
      statusDotView->centerYAnchor().constraintEqualToAnchor(iconContainerView->centerYAnchor()),
      statusDotView->widthAnchor().constraintEqualToConstant(8),
      statusDotView->heightAnchor().constraintEqualToConstant(8),
      iconImageView->leadingAnchor().constraintEqualToAnchor(iconContainerView->leadingAnchor()),
      iconImageView->trailingAnchor().constraintEqualToAnchor(iconContainerView->trailingAnchor()),
      iconImageView->topAnchor().constraintEqualToAnchor(iconContainerView->topAnchor()),
      iconImageView->bottomAnchor().constraintEqualToAnchor(iconContainerView->bottomAnchor()),
      text->leadingAnchor().constraintEqualToAnchor(iconContainerView->trailingAnchor(), 6),
      text->trailingAnchor().constraintEqualToAnchor(cardView->trailingAnchor(), -16),
      text->centerYAnchor().constraintEqualToAnchor(cardView->centerYAnchor()),
  });
}

// Here the labels are pinned one by one instead of through a stack, so they are made with Make()
// and need their own constraints.
FriendDetailActionCell::FriendDetailActionCell(UITableViewCellStyle style,
                                               std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      cardView(Make<UIView>()),
      iconContainerView(Make<UIView>()),
      iconImageView(Make<UIImageView>()),
      titleLabel(Make<UILabel>()),
      subtitleLabel(Make<UILabel>()) {
  contentView()->addSubview(cardView);
  PinCard(*this, *cardView);
  iconImageView->setContentMode(UIViewContentMode::scaleAspectFit);
  titleLabel->setFont(Theme::semibold15());
  subtitleLabel->setFont(Theme::regular11());
  subtitleLabel->setTextColor(Theme::textSecondary());
  iconContainerView->addSubview(iconImageView);
  cardView->addSubview(iconContainerView);
  cardView->addSubview(titleLabel);
  cardView->addSubview(subtitleLabel);
  // The title hangs 12 points below the card's top and the subtitle 2 points below the title. The
  // last constraint only keeps at least 12 points free at the bottom, so a taller card leaves its
  // extra space there. The icon is centred on the title and not on the card, and the title starts
  // at 56 points, in line with the information rows.
  NSLayoutConstraint::activateConstraints({
      iconContainerView->leadingAnchor().constraintEqualToAnchor(cardView->leadingAnchor(), 28),
      iconContainerView->centerYAnchor().constraintEqualToAnchor(titleLabel->centerYAnchor()),
      iconContainerView->widthAnchor().constraintEqualToConstant(22),
      iconContainerView->heightAnchor().constraintEqualToConstant(22),
      iconImageView->leadingAnchor().constraintEqualToAnchor(iconContainerView->leadingAnchor()),
      iconImageView->trailingAnchor().constraintEqualToAnchor(iconContainerView->trailingAnchor()),
      iconImageView->topAnchor().constraintEqualToAnchor(iconContainerView->topAnchor()),
      iconImageView->bottomAnchor().constraintEqualToAnchor(iconContainerView->bottomAnchor()),
      titleLabel->leadingAnchor().constraintEqualToAnchor(iconContainerView->trailingAnchor(), 6),
      titleLabel->trailingAnchor().constraintEqualToAnchor(cardView->trailingAnchor(), -16),
      titleLabel->topAnchor().constraintEqualToAnchor(cardView->topAnchor(), 12),
      subtitleLabel->leadingAnchor().constraintEqualToAnchor(titleLabel->leadingAnchor()),
      subtitleLabel->trailingAnchor().constraintEqualToAnchor(titleLabel->trailingAnchor()),
      subtitleLabel->topAnchor().constraintEqualToAnchor(titleLabel->bottomAnchor(), 2),
      subtitleLabel->bottomAnchor().constraintLessThanOrEqualToAnchor(cardView->bottomAnchor(),
                                                                      -12),
  });
}

// The card covers the whole content view and would hide a highlight drawn behind it, so the card
// changes colour itself. Deselecting restores the colour that PinCard() gave it. The animated flag
// goes only to the base class.
void FriendDetailActionCell::setSelected(bool selected, bool animated) {
  UITableViewCell::setSelected(selected, animated);
  cardView->setBackgroundColor(selected ? Theme::background() : Theme::surface());
}
