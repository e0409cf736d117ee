/*
 * Builds one row of the channel list and fills it from a channel item. The constructor creates the
 * views, gives the avatar binding three callbacks over the image view and lays everything out
 * once. After that, configure overwrites the texts and the listened colour and passes the avatar
 * address to the binding, whose placeholder callback reads a field of the cell. prepareForReuse
 * clears the avatar state only; the texts stay until the next configure replaces them.
 */
#include "Quorvel/Groups/QuorvelChannelCell.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/ChannelDisplay.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "platform/graphics/image.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

using groups::Constrained;

// The callbacks capture this and read placeholder_ when they run, so they pick up whichever
// placeholder the latest loadAvatar stored. Because they point at this very object, the cell must
// stay at one address for as long as the binding can call them.
QuorvelChannelCell::QuorvelChannelCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      cardView(Constrained(std::make_shared<UIView>())),
      avatarView(Constrained(std::make_shared<UIImageView>())),
      titleLabel(std::make_shared<UILabel>()),
      subtitleLabel(std::make_shared<UILabel>()),
      stateLabel(std::make_shared<UILabel>()),
      chevronImageView(Constrained(std::make_shared<UIImageView>())),
      avatar_(QuorvelRemoteImageBinding::View{
          [this] { return avatarView->image() != nullptr; },
          [this] { avatarView->setImage(placeholder_); },
          [this](const QuorvelRemoteImageLoader::Image& image) { avatarView->setImage(image); }}) {
  setupViews();
}

void QuorvelChannelCell::setupViews() {
  setBackgroundColor(UIColor::clear());
  contentView()->setBackgroundColor(UIColor::clear());
  setSelectionStyle(UITableViewCellSelectionStyle::defaultStyle);
  cardView->setBackgroundColor(Theme::surface());

  avatarView->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarView->setClipsToBounds(true);
  avatarView->setCornerRadius(14);
  titleLabel->setFont(Theme::semibold16());
  titleLabel->setTextColor(Theme::textPrimary());
  stateLabel->setFont(Theme::medium12());
  stateLabel->setTextAlignment(NSTextAlignment::right);
  subtitleLabel->setFont(Theme::regular13());
  subtitleLabel->setTextColor(Theme::textSecondary());
  subtitleLabel->setNumberOfLines(1);
  chevronImageView->setImage(UIImage::systemImageNamed("chevron.right"));
  chevronImageView->setTintColor(Theme::textTertiary());
  chevronImageView->setContentMode(UIViewContentMode::scaleAspectFit);

  auto titleRow = std::make_shared<UIStackView>();
  titleRow->setAxis(UILayoutConstraintAxis::horizontal);
  titleRow->setAlignment(UIStackViewAlignment::center);
  titleRow->setSpacing(8);
  titleRow->addArrangedSubview(titleLabel);
  titleRow->addArrangedSubview(stateLabel);
  auto texts = Constrained(std::make_shared<UIStackView>());
  texts->setAxis(UILayoutConstraintAxis::vertical);
  texts->setSpacing(5);
  texts->addArrangedSubview(titleRow);
  texts->addArrangedSubview(subtitleLabel);

  contentView()->addSubview(cardView);
  cardView->addSubview(avatarView);
  cardView->addSubview(texts);
  cardView->addSubview(chevronImageView);
  UIView& content = *contentView();
  UIView& card = *cardView;
  // On a card 390 points wide the texts start at 16 + 46 + 12 = 74 and end at 390 - 16 - 8 - 10 =
  // 356, so they get 282 points. Avatar, texts and chevron are centred by height and not tied to
  // the card's top or bottom, so they don't set the row height; it has to come from the table.
  NSLayoutConstraint::activateConstraints({
      card.leadingAnchor().constraintEqualToAnchor(content.leadingAnchor()),
      card.trailingAnchor().constraintEqualToAnchor(content.trailingAnchor()),
      card.topAnchor().constraintEqualToAnchor(content.topAnchor()),
      card.bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()),
      avatarView->widthAnchor().constraintEqualToConstant(46),
      avatarView->heightAnchor().constraintEqualToConstant(46),
      avatarView->leadingAnchor().constraintEqualToAnchor(card.leadingAnchor(), 16),
      avatarView->centerYAnchor().constraintEqualToAnchor(card.centerYAnchor()),
      chevronImageView->widthAnchor().constraintEqualToConstant(8),
      chevronImageView->heightAnchor().constraintEqualToConstant(14),
      chevronImageView->trailingAnchor().constraintEqualToAnchor(card.trailingAnchor(), -16),
      chevronImageView->centerYAnchor().constraintEqualToAnchor(card.centerYAnchor()),
      texts->leadingAnchor().constraintEqualToAnchor(avatarView->trailingAnchor(), 12),
      texts->trailingAnchor().constraintEqualToAnchor(chevronImageView->leadingAnchor(), -10),
      texts->centerYAnchor().constraintEqualToAnchor(card.centerYAnchor()),
  });
}

void QuorvelChannelCell::configure(const QuorvelChannelItem& channel) {
  loadAvatar(channel.avatarURL, Theme::defaultAvatarImage(channel.channelId));
  titleLabel->setText(ChannelDisplayName(channel));
  // The state label tells only whether the user listens, so without a description this line
  // carries the status in words.
  subtitleLabel->setText(channel.channelDescription.empty() ? ChannelStatusText(channel.status)
                                                            : channel.channelDescription);
  stateLabel->setText(channel.isListened ? "已收听" : "未收听");
  stateLabel->setTextColor(channel.isListened ? Theme::accent() : Theme::textSecondary());
}

void QuorvelChannelCell::loadAvatar(const std::optional<std::string>& urlString,
                                    std::shared_ptr<UIImage> placeholder) {
  // Stored before show, because the placeholder callback reads this field; the other way round, a
  // callback run during show would put up the previous channel's placeholder.
  placeholder_ = std::move(placeholder);
  avatar_.show(urlString, QuorvelRemoteImageBinding::Variant::keep);
}

void QuorvelChannelCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  // The binding is reset as well as the image cleared. With the image gone, the first callback
  // reports that nothing is shown, so the previous row's avatar can't pass for the next channel's.
  avatar_.reset();
  avatarView->setImage(nullptr);
}
