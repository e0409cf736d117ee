/*
 * Builds the card above the channel detail's table and fills it from a channel item. make creates
 * the view and then runs setupViews, which styles the parts and ties them to the card's edges;
 * configure may then be called again whenever the channel changes. The avatar goes through a
 * binding that calls back into this view to ask for, replace or reset the image, using the
 * placeholder kept by loadAvatar.
 */
#include "Quorvel/Groups/QuorvelChannelHeaderView.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/ChannelDisplay.h"
#include "Quorvel/Groups/DetailTableParts.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

namespace {

constexpr double kAvatarSide = 52;
constexpr double kInset = 16;

}  // namespace

QuorvelChannelHeaderView::QuorvelChannelHeaderView()
    : avatarView(std::make_shared<UIImageView>()),
      titleLabel(std::make_shared<UILabel>()),
      subtitleLabel(std::make_shared<UILabel>()),
      stateLabel(std::make_shared<UILabel>()),
      avatar_(QuorvelRemoteImageBinding::View{
          [this] { return avatarView->image() != nullptr; },
          [this] { avatarView->setImage(placeholder_); },
          [this](const QuorvelRemoteImageLoader::Image& image) { avatarView->setImage(image); }}) {}

// Setup runs here and not in the constructor because it uses the view's own anchors, which need a
// shared_ptr owner, and that exists only once make_shared has returned.
std::shared_ptr<QuorvelChannelHeaderView> QuorvelChannelHeaderView::make() {
  auto header = std::make_shared<QuorvelChannelHeaderView>();
  header->setupViews();
  return header;
}

void QuorvelChannelHeaderView::setupViews() {
  ApplyDetailCardLook(*this, 16);

  avatarView->setTranslatesAutoresizingMaskIntoConstraints(false);
  avatarView->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarView->setClipsToBounds(true);
  avatarView->setCornerRadius(28);
  titleLabel->setFont(Theme::semibold20());
  titleLabel->setTextColor(Theme::textPrimary());
  titleLabel->setAccessibilityIdentifier("channelDetailTitle");
  stateLabel->setFont(Theme::medium13());
  stateLabel->setAccessibilityIdentifier("channelDetailState");
  subtitleLabel->setFont(Theme::regular13());
  subtitleLabel->setTextColor(Theme::textSecondary());
  // Zero means no limit on lines, so a long description wraps and the height the card needs
  // depends on its width.
  subtitleLabel->setNumberOfLines(0);
  subtitleLabel->setAccessibilityIdentifier("channelDetailDescription");

  auto texts = std::make_shared<UIStackView>();
  texts->setTranslatesAutoresizingMaskIntoConstraints(false);
  texts->setAxis(UILayoutConstraintAxis::vertical);
  texts->setSpacing(5);
  texts->addArrangedSubview(titleLabel);
  texts->addArrangedSubview(stateLabel);
  texts->addArrangedSubview(subtitleLabel);
  addSubview(avatarView);
  addSubview(texts);
  // With a width of 390 the texts run from 16 + 52 + 12 = 80 to 390 - 16 = 374, which is 294
  // points for wrapping.
  NSLayoutConstraint::activateConstraints({
      avatarView->widthAnchor().constraintEqualToConstant(kAvatarSide),
      avatarView->heightAnchor().constraintEqualToConstant(kAvatarSide),
      avatarView->leadingAnchor().constraintEqualToAnchor(leadingAnchor(), kInset),
      avatarView->topAnchor().constraintEqualToAnchor(topAnchor(), kInset),
      texts->leadingAnchor().constraintEqualToAnchor(avatarView->trailingAnchor(), 12),
      texts->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -kInset),
      texts->topAnchor().constraintEqualToAnchor(topAnchor(), kInset),
  });
  // A fitted header grows to hold the icon and the texts; one not yet
  // fitted (no width yet) may be shorter without that being a fault.
  for (const auto& bottom :
       {avatarView->bottomAnchor().constraintLessThanOrEqualToAnchor(bottomAnchor(), -kInset),
        texts->bottomAnchor().constraintLessThanOrEqualToAnchor(bottomAnchor(), -kInset)}) {
    // One below the required 1000, so these limits give way while the height is too small: the
    // avatar alone asks for 16 + 52 + 16 = 84 points. The priority is set before activation
    // because UIKit doesn't let an active constraint go from required to optional.
    bottom->setPriority(999);
    bottom->setActive(true);
  }
}

void QuorvelChannelHeaderView::configure(const QuorvelChannelItem& channel) {
  loadAvatar(channel.avatarURL, Theme::defaultAvatarImage(channel.channelId));
  titleLabel->setText(ChannelDisplayName(channel));
  // Unlike the list row, a missing description gives a fixed text here, since the state label
  // below is the one that may show the status.
  subtitleLabel->setText(channel.channelDescription.empty() ? "暂无频道简介"
                                                            : channel.channelDescription);
  // Listening takes precedence: a listened channel shows that fact and its status appears nowhere
  // on the card.
  if (channel.isListened) {
    stateLabel->setText("已收听");
    stateLabel->setTextColor(Theme::accent());
  } else {
    stateLabel->setText(ChannelStatusText(channel.status));
    stateLabel->setTextColor(Theme::textSecondary());
  }
}

void QuorvelChannelHeaderView::loadAvatar(const std::optional<std::string>& urlString,
                                          std::shared_ptr<UIImage> placeholder) {
  // Must come before show, whose placeholder callback reads this field.
  placeholder_ = std::move(placeholder);
  avatar_.show(urlString, QuorvelRemoteImageBinding::Variant::keep);
}
