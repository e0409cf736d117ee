/*
 * Shows a group's avatar and three lines of text above a row of three equal buttons, all on one
 * bordered card. make constructs the header, lets build add and style the views, and then connects
 * each button to its callback. setAvatar and setFavourite update the parts that change later.
 * sizeThatFits repeats the margins and heights of build's constraints as plain numbers, so a
 * change to one needs the same change to the other.
 */
#include "Quorvel/Groups/QuorvelGroupSettingsHeaderView.h"

#include <algorithm>
#include <cmath>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/GroupsLayout.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;
using groups::Constrained;

namespace {

// The first is the side of the image view in the layout and in sizeThatFits; the second is passed
// to the image binding and does not affect the header's size.
constexpr double kHeaderAvatarSide = 56;
constexpr double kHeaderLoadedAvatarSide = 60;

// Takes the configuration by value, so the title and spacing go into a copy. That lets build pass
// the same tinted configuration for two buttons without the first one's title reaching the second.
void Style(UIButton& button, UIButtonConfiguration look, const std::string& title,
           std::shared_ptr<UIImage> image) {
  look.title = title;
  look.imagePadding = 5;
  look.imagePlacement = NSDirectionalRectEdge::leading;
  look.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  button.setConfiguration(look);
  button.setImage(std::move(image));
  button.setFont(Theme::medium12());
}

}  // namespace

std::shared_ptr<QuorvelGroupSettingsHeaderView> QuorvelGroupSettingsHeaderView::make() {
  auto header = std::make_shared<QuorvelGroupSettingsHeaderView>();
  header->build();
  std::weak_ptr<QuorvelGroupSettingsHeaderView> weak = header;
  // The outer lambda may borrow weak by reference since it is used within make alone; each action
  // copies weak and the member pointer, and so outlives this call. Holding the header weakly
  // avoids a cycle, as the header owns the buttons and they own the actions.
  auto wire = [&weak](UIButton& button,
                      std::function<void()> QuorvelGroupSettingsHeaderView::*hook) {
    button.addAction(UIControlEventTouchUpInside, [weak, hook] {
      auto self = weak.lock();
      // The member pointer names the callback's slot, not its present value. A callback set or
      // replaced after make therefore takes effect at the next tap, and an empty one is skipped
      // instead of throwing.
      if (self && (*self).*hook) ((*self).*hook)();
    });
  };
  wire(*header->openChatButton, &QuorvelGroupSettingsHeaderView::onOpenChat);
  wire(*header->membersButton, &QuorvelGroupSettingsHeaderView::onManageMembers);
  wire(*header->favouriteButton, &QuorvelGroupSettingsHeaderView::onToggleFavourite);
  return header;
}

// Creates the views and the binding but adds nothing to the header; build does that. The binding
// gets the address of placeholder_, so later placeholders reach it by assigning that member.
QuorvelGroupSettingsHeaderView::QuorvelGroupSettingsHeaderView()
    : avatarImageView(Constrained(std::make_shared<UIImageView>())),
      titleLabel(groups::Label("", Theme::semibold19(), Theme::textPrimary())),
      identifierLabel(groups::Label("",
                                    UIFont::monospacedDigitSystemFont(11, UIFontWeight::regular),
                                    Theme::textSecondary())),
      summaryLabel(groups::Label("", Theme::medium12(), Theme::textSecondary())),
      openChatButton(UIButton::make(UIButtonType::system)),
      membersButton(UIButton::make(UIButtonType::system)),
      favouriteButton(UIButton::make(UIButtonType::system)),
      avatar_(groups::ImageViewBinding(avatarImageView, &placeholder_, kHeaderLoadedAvatarSide)) {}

void QuorvelGroupSettingsHeaderView::build() {
  setBackgroundColor(UIColor::clear());
  auto card = Constrained(std::make_shared<UIView>());
  card->setBackgroundColor(Theme::surface());
  card->setCornerRadius(12);
  // One device pixel whatever the screen: at a scale of 3 the border is a third of a point wide.
  card->setBorderWidth(1 / UIScreen::main().scale());
  card->setBorderColor(Theme::separator());

  avatarImageView->setContentMode(UIViewContentMode::scaleAspectFill);
  // Derived from the side, 56 / 2 = 28, so the avatar stays a circle if the constant changes.
  avatarImageView->setCornerRadius(kHeaderAvatarSide / 2);
  avatarImageView->setClipsToBounds(true);
  titleLabel->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  titleLabel->setAccessibilityIdentifier("groupSettingsTitle");
  identifierLabel->setLineBreakMode(NSLineBreakMode::byTruncatingMiddle);
  identifierLabel->setAccessibilityIdentifier("groupSettingsIdentifier");
  summaryLabel->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  summaryLabel->setAccessibilityIdentifier("groupSettingsSummary");

  UIButtonConfiguration filled = UIButtonConfiguration::filledButtonConfiguration();
  filled.baseBackgroundColor = Theme::accent();
  filled.baseForegroundColor = UIColor::white();
  Style(*openChatButton, filled, "进入聊天", groups::TemplateImage("icon_message_circle"));
  openChatButton->setTintColor(UIColor::white());
  openChatButton->setAccessibilityLabel("进入群聊");
  openChatButton->setAccessibilityIdentifier("groupSettingsOpenChatButton");
  UIButtonConfiguration tinted = UIButtonConfiguration::tintedButtonConfiguration();
  tinted.baseForegroundColor = Theme::accent();
  Style(*membersButton, tinted, "成员管理", groups::TemplateImage("icon_users"));
  membersButton->setTintColor(Theme::accent());
  membersButton->setAccessibilityLabel("成员管理");
  membersButton->setAccessibilityIdentifier("groupSettingsMembersButton");
  Style(*favouriteButton, tinted, "收藏群聊", groups::TemplateImage("star", true));
  favouriteButton->setTintColor(Theme::accent());
  favouriteButton->setAccessibilityLabel("收藏群聊");
  favouriteButton->setAccessibilityIdentifier("groupSettingsFavouriteButton");

  auto texts = groups::Stack({titleLabel, identifierLabel, summaryLabel},
                             UILayoutConstraintAxis::vertical, 4);
  auto top = Constrained(groups::Stack({avatarImageView, texts}, UILayoutConstraintAxis::horizontal,
                                       12, UIStackViewAlignment::center));
  auto buttons = Constrained(groups::Stack({openChatButton, membersButton, favouriteButton},
                                           UILayoutConstraintAxis::horizontal, 8));
  // Equal shares whatever the titles' lengths. In a header 375 wide the row has 375 - 24 - 28 =
  // 323, and less the two gaps of 8 each button gets about 102.
  buttons->setDistribution(UIStackViewDistribution::fillEqually);
  card->addSubview(top);
  card->addSubview(buttons);
  addSubview(card);
  // One unbroken chain runs from the card's top to its bottom: 14, the avatar and texts, 10, the
  // buttons' 34, then 12. It fixes the card's height, and the outer margins of 8 carry that over
  // to the header.
  NSLayoutConstraint::activateConstraints({
      card->leadingAnchor().constraintEqualToAnchor(leadingAnchor(), 12),
      card->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -12),
      card->topAnchor().constraintEqualToAnchor(topAnchor(), 8),
      card->bottomAnchor().constraintEqualToAnchor(bottomAnchor(), -8),
      avatarImageView->widthAnchor().constraintEqualToConstant(kHeaderAvatarSide),
      avatarImageView->heightAnchor().constraintEqualToConstant(kHeaderAvatarSide),
      top->leadingAnchor().constraintEqualToAnchor(card->leadingAnchor(), 14),
      top->trailingAnchor().constraintEqualToAnchor(card->trailingAnchor(), -14),
      top->topAnchor().constraintEqualToAnchor(card->topAnchor(), 14),
      buttons->leadingAnchor().constraintEqualToAnchor(card->leadingAnchor(), 14),
      buttons->trailingAnchor().constraintEqualToAnchor(card->trailingAnchor(), -14),
      buttons->topAnchor().constraintEqualToAnchor(top->bottomAnchor(), 10),
      buttons->bottomAnchor().constraintEqualToAnchor(card->bottomAnchor(), -12),
      buttons->heightAnchor().constraintEqualToConstant(34),
  });
}

void QuorvelGroupSettingsHeaderView::setAvatar(const std::optional<std::string>& url,
                                               std::shared_ptr<UIImage> placeholder) {
  // Assigned before show is called, since the binding has the address of this member; the image
  // view then reads the member because the parameter has been moved from.
  placeholder_ = std::move(placeholder);
  avatarImageView->setImage(placeholder_);
  avatar_.show(url, QuorvelRemoteImageBinding::Variant::restart);
}

CGSize QuorvelGroupSettingsHeaderView::sizeThatFits(CGSize size) const {
  // The width left for the texts after the card's margins (24), its insets (28), the avatar (56)
  // and the gap (12): 255 of 375. Below 120 it stays at 0 and does not turn negative.
  const double textWidth = std::max(0.0, size.width - 24 - 28 - kHeaderAvatarSide - 12);
  const double texts = titleLabel->sizeThatFits({textWidth, 1e6}).height + 4 +
                       identifierLabel->sizeThatFits({textWidth, 1e6}).height + 4 +
                       summaryLabel->sizeThatFits({textWidth, 1e6}).height;
  // The fixed parts add up to 86, and the avatar's 56 is the least the upper row can be. Texts 50
  // high give 142; texts 60.4 high give 146.4, rounded up to 147 so that the content is not
  // squeezed by a fraction.
  return {size.width, std::ceil(8 + 14 + std::max(texts, kHeaderAvatarSide) + 10 + 34 + 12 + 8)};
}

// Changes the button's look and calls nothing back. A tap runs onToggleFavourite without touching
// the star, so the owner has to call this with the new state.
void QuorvelGroupSettingsHeaderView::setFavourite(bool favourite) {
  // Starts from the button's present configuration to keep the padding, corner style and colour
  // that build gave it, and replaces the title alone. The plain tinted one stands in if the button
  // has none.
  UIButtonConfiguration look =
      favouriteButton->configuration().value_or(UIButtonConfiguration::tintedButtonConfiguration());
  look.title = favourite ? "已收藏" : "收藏群聊";
  favouriteButton->setConfiguration(look);
  favouriteButton->setImage(groups::TemplateImage(favourite ? "star.fill" : "star", true));
}
