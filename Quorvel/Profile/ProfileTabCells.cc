/*
 * Builds the cards of the profile tab on one pattern: a constructor creates and styles the
 * subviews and adds them to the card, and layoutSubviews computes their frames by hand from the
 * content view's bounds. The hero and action cards also have a configure method, which fills in
 * the content and requests a new layout; the logout card's content is fixed at construction. Each
 * layout runs the base class's first and gives its texts the width that the fixed-size items
 * leave, never less than zero.
 */
#include "Quorvel/Profile/ProfileTabCells.h"

#include <algorithm>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;

namespace {

constexpr double kRing = 68;

// |system| chooses between the platform's symbols and the app's own images. Template rendering
// discards the image's own colours, so |tint| alone decides how the icon looks.
std::shared_ptr<UIImageView> MakeTemplateIcon(const std::string& name, bool system,
                                              const UIColor& tint) {
  auto view = std::make_shared<UIImageView>(
      (system ? UIImage::systemImageNamed(name) : UIImage::imageNamed(name))
          ->withRenderingMode(UIImageRenderingMode::alwaysTemplate));
  view->setContentMode(UIViewContentMode::scaleAspectFit);
  view->setTintColor(tint);
  return view;
}

}  // namespace

ProfileHeroCell::ProfileHeroCell()
    : ProfileCardCell(kHeight),
      avatarRingView_(std::make_shared<UIView>()),
      avatarImageView_(std::make_shared<UIImageView>()),
      nameLabel_(makeLabel("", Theme::semibold18(), Theme::textPrimary())),
      idLabel_(makeLabel("", Theme::regular12(), Theme::textSecondary())),
      mobileLabel_(makeLabel("", Theme::regular11(), Theme::textTertiary())),
      editBackgroundView_(std::make_shared<UIView>()),
      editIconImageView_(MakeTemplateIcon("icon_edit", false, Theme::accent())) {
  avatarRingView_->setBackgroundColor(Theme::accent().withAlphaComponent(0.08));
  // A radius of half the side turns the square into a circle; the avatar inside gets the same
  // treatment with its own side.
  avatarRingView_->setCornerRadius(kRing / 2);
  // One physical pixel whatever the screen: a third of a point at scale 3.
  avatarRingView_->setBorderWidth(1 / UIScreen::main().scale());
  avatarRingView_->setBorderColor(Theme::accent().withAlphaComponent(0.16));
  avatarImageView_->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarImageView_->setBackgroundColor(Theme::background());
  avatarImageView_->setCornerRadius(kAvatarSide / 2);
  // Aspect fill can make the picture larger than its view, so it has to be clipped to the circle.
  avatarImageView_->setClipsToBounds(true);
  avatarRingView_->addSubview(avatarImageView_);
  editBackgroundView_->setBackgroundColor(Theme::accent().withAlphaComponent(0.08));
  editBackgroundView_->setCornerRadius(14);
  editBackgroundView_->addSubview(editIconImageView_);
  // The casts give the braced list a single element type, without which the loop could not deduce
  // it. The avatar and the edit icon are absent because they already sit inside the ring and the
  // badge.
  for (const auto& view :
       {avatarRingView_, std::shared_ptr<UIView>(nameLabel_), std::shared_ptr<UIView>(idLabel_),
        std::shared_ptr<UIView>(mobileLabel_), editBackgroundView_}) {
    cardView()->addSubview(view);
  }
}

void ProfileHeroCell::configure(const std::shared_ptr<UIImage>& avatar, const std::string& name,
                                const std::string& idLine, const std::string& mobileLine,
                                bool signedIn) {
  // The picture is prepared at the side it is shown at; a null avatar empties the view.
  avatarImageView_->setImage(avatar ? Theme::circularImage(*avatar, kAvatarSide) : nullptr);
  nameLabel_->setText(name);
  idLabel_->setText(idLine);
  mobileLabel_->setText(mobileLine);
  mobileLabel_->setHidden(mobileLine.empty());
  editBackgroundView_->setHidden(!signedIn);
  setSelectionStyle(signedIn ? UITableViewCellSelectionStyle::defaultStyle
                             : UITableViewCellSelectionStyle::none);
  setNeedsLayout();
}

void ProfileHeroCell::layoutSubviews() {
  ProfileCardCell::layoutSubviews();
  const CGRect bounds = contentView()->bounds();
  // In a cell 88 high the ring starts at (88 - 68) / 2 = 10, and the text lines below hang from
  // this value.
  const double ringY = (bounds.height - kRing) / 2;
  avatarRingView_->setFrame({14, ringY, kRing, kRing});
  // Relative to the ring, not the card: (68 - 60) / 2 = 4 leaves an even rim around the avatar.
  avatarImageView_->setFrame({4, 4, kAvatarSide, kAvatarSide});
  const double badge = 36;
  editBackgroundView_->setFrame(
      {bounds.width - 12 - badge, (bounds.height - badge) / 2, badge, badge});
  editIconImageView_->setFrame({10, 10, 16, 16});
  const double textX = 14 + kRing + 14;
  // The badge's room is kept even while it is hidden, so signing in does not shift the texts. At a
  // width of 320 this is 320 - 12 - 36 - 10 - 96 = 166.
  const double textWidth = std::max(0.0, bounds.width - 12 - badge - 10 - textX);
  const double nameHeight = nameLabel_->sizeThatFits({textWidth, 100}).height;
  nameLabel_->setFrame({textX, ringY + 2, textWidth, nameHeight});
  const double idHeight = idLabel_->sizeThatFits({textWidth, 100}).height;
  idLabel_->setFrame({textX, ringY + 2 + nameHeight + 3, textWidth, idHeight});
  const double mobileY = ringY + 2 + nameHeight + 3 + idHeight + 2;
  // The last line may not pass the ring's lower edge. With ringY 10, a name 22 high and an id 15
  // high, it starts at 10 + 2 + 22 + 3 + 15 + 2 = 54 and gets at most 78 - 54 = 24. Tall texts
  // above can make the result negative, which the frame below turns into 0.
  const double mobileHeight =
      std::min(mobileLabel_->sizeThatFits({textWidth, 100}).height, ringY + kRing - mobileY);
  mobileLabel_->setFrame({textX, mobileY, textWidth, std::max(0.0, mobileHeight)});
}

ProfileActionCell::ProfileActionCell()
    : ProfileCardCell(kHeight),
      iconBackgroundView_(std::make_shared<UIView>()),
      iconImageView_(std::make_shared<UIImageView>()),
      titleLabel_(makeLabel("", Theme::medium15(), Theme::textPrimary())),
      subtitleLabel_(makeLabel("", Theme::regular11(), Theme::textSecondary())),
      separatorView_(std::make_shared<UIView>()),
      chevronImageView_(MakeTemplateIcon("chevron.right", true, Theme::textTertiary())) {
  iconBackgroundView_->setBackgroundColor(Theme::accent().withAlphaComponent(0.1));
  iconBackgroundView_->setCornerRadius(8);
  iconImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  iconImageView_->setTintColor(Theme::accent());
  iconBackgroundView_->addSubview(iconImageView_);
  separatorView_->setBackgroundColor(Theme::separator().withAlphaComponent(0.58));
  for (const auto& view : {iconBackgroundView_, std::shared_ptr<UIView>(titleLabel_),
                           std::shared_ptr<UIView>(subtitleLabel_), separatorView_,
                           std::shared_ptr<UIView>(chevronImageView_)}) {
    cardView()->addSubview(view);
  }
}

void ProfileActionCell::configure(const std::shared_ptr<UIImage>& icon, const std::string& title,
                                  const std::string& subtitle, bool showsSeparator) {
  // A null icon leaves the tinted square empty.
  iconImageView_->setImage(icon ? icon->withRenderingMode(UIImageRenderingMode::alwaysTemplate)
                                : nullptr);
  titleLabel_->setText(title);
  subtitleLabel_->setText(subtitle);
  separatorView_->setHidden(!showsSeparator);
  setNeedsLayout();
}

void ProfileActionCell::layoutSubviews() {
  ProfileCardCell::layoutSubviews();
  const CGRect bounds = contentView()->bounds();
  iconBackgroundView_->setFrame({14, (bounds.height - 28) / 2, 28, 28});
  iconImageView_->setFrame({5, 5, 18, 18});
  chevronImageView_->setFrame({bounds.width - 16 - 9, (bounds.height - 14) / 2, 9, 14});
  const double textX = 14 + 28 + 12;
  // The texts end 12 points before the chevron: at a width of 320 they get 320 - 16 - 9 - 12 - 54
  // = 229.
  const double textWidth = std::max(0.0, bounds.width - 16 - 9 - 12 - textX);
  const double titleHeight = titleLabel_->sizeThatFits({textWidth, 100}).height;
  const double subtitleHeight = subtitleLabel_->sizeThatFits({textWidth, 100}).height;
  // Both lines are centred as one block: in a cell 60 high, texts 18 and 13 high start at (60 - 18
  // - 2 - 13) / 2 = 13.5.
  const double top = (bounds.height - titleHeight - 2 - subtitleHeight) / 2;
  titleLabel_->setFrame({textX, top, textWidth, titleHeight});
  subtitleLabel_->setFrame({textX, top + titleHeight + 2, textWidth, subtitleHeight});
  // The line starts under the texts, leaving the icon column free, and runs to the right edge. Its
  // lower edge meets the bottom of the cell.
  separatorView_->setFrame({textX, bounds.height - 0.5, bounds.width - textX, 0.5});
}

ProfileLogoutCell::ProfileLogoutCell()
    : ProfileCardCell(kHeight),
      iconImageView_(MakeTemplateIcon("rectangle.portrait.and.arrow.right", true, Theme::danger())),
      titleLabel_(makeLabel("", Theme::medium15(), Theme::danger())) {
  titleLabel_->setText("退出登录");
  cardView()->addSubview(iconImageView_);
  cardView()->addSubview(titleLabel_);
}

void ProfileLogoutCell::layoutSubviews() {
  ProfileCardCell::layoutSubviews();
  const CGRect bounds = contentView()->bounds();
  iconImageView_->setFrame({16, (bounds.height - 20) / 2, 20, 20});
  const double x = 16 + 20 + 10;
  // The label takes the full height and relies on a label centring its text vertically, so nothing
  // has to be measured. At a width of 320 it is 320 - 46 - 16 = 258 wide.
  titleLabel_->setFrame({x, 0, std::max(0.0, bounds.width - x - 16), bounds.height});
}
