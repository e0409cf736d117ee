/*
 * Builds the three card rows of the profile editing table and places their views by hand. Each
 * constructor gives its row height to ProfileCardCell and adds its views to cardView();
 * configure() then fills in the content, and layoutSubviews() runs the base layout before
 * computing frames from the bounds of contentView(). The avatar and account rows create the views
 * they show, whereas the nickname row takes in a text field made by its caller, which may later
 * sit in another cell. Text widths that are the remainder of a row are clamped at zero, so a
 * narrow row gives no negative width.
 */
#include "Quorvel/Profile/ProfileEditCells.h"

#include <algorithm>

#include "Quorvel/AppShell/Theme.h"

using namespace platform::uikit;

namespace {

constexpr double kProfileEditCellsInset = 16;
constexpr double kAvatarRowHeight = 88;
constexpr double kFieldRowHeight = 56;
constexpr double kAccountLine = 20;

}  // namespace

ProfileEditAvatarCell::ProfileEditAvatarCell()
    : ProfileCardCell(kAvatarRowHeight),
      avatarImageView_(std::make_shared<UIImageView>()),
      titleLabel_(makeLabel("头像", Theme::semibold16(), Theme::textPrimary())),
      subtitleLabel_(makeLabel("", Theme::regular13(), Theme::textSecondary())),
      chevronImageView_(std::make_shared<UIImageView>(
          UIImage::systemImageNamed("chevron.right")
              ->withRenderingMode(UIImageRenderingMode::alwaysTemplate))),
      activityIndicator_(std::make_shared<UIActivityIndicatorView>()) {
  // Half the side, 64 / 2 = 32, turns the square into a circle.
  avatarImageView_->setCornerRadius(kAvatarSide / 2);
  avatarImageView_->setClipsToBounds(true);
  avatarImageView_->setContentMode(UIViewContentMode::scaleAspectFill);
  chevronImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  chevronImageView_->setTintColor(Theme::textTertiary());
  // The spinner and the chevron share the right edge, so the spinner must vanish once it stops.
  activityIndicator_->setHidesWhenStopped(true);
  // The explicit conversions give the braced list one element type; with mixed pointer types the
  // loop would not compile.
  for (const auto& view :
       {std::shared_ptr<UIView>(avatarImageView_), std::shared_ptr<UIView>(titleLabel_),
        std::shared_ptr<UIView>(subtitleLabel_), std::shared_ptr<UIView>(chevronImageView_),
        std::shared_ptr<UIView>(activityIndicator_)}) {
    cardView()->addSubview(view);
  }
}

void ProfileEditAvatarCell::configure(const std::shared_ptr<UIImage>& image, bool uploading) {
  avatarImageView_->setImage(image ? Theme::circularImage(*image, kAvatarSide) : nullptr);
  subtitleLabel_->setText(uploading ? "头像上传中…" : "点击更换头像");
  // Chevron and spinner are both set on every call, so a cell configured again keeps nothing of
  // its former state.
  chevronImageView_->setHidden(uploading);
  if (uploading) {
    activityIndicator_->startAnimating();
  } else {
    activityIndicator_->stopAnimating();
  }
}

void ProfileEditAvatarCell::layoutSubviews() {
  ProfileCardCell::layoutSubviews();
  const CGRect b = contentView()->bounds();
  avatarImageView_->setFrame(
      {kProfileEditCellsInset, (b.height - kAvatarSide) / 2, kAvatarSide, kAvatarSide});
  chevronImageView_->setFrame({b.width - kProfileEditCellsInset - 10, (b.height - 16) / 2, 10, 16});
  activityIndicator_->setFrame(
      {b.width - kProfileEditCellsInset - 20, (b.height - 20) / 2, 20, 20});
  const double x = kProfileEditCellsInset + kAvatarSide + 14;
  // Keeps room for the 20-point spinner and a gap of 10 even when the narrower chevron shows, so
  // the text does not shift when an upload starts. At width 320, x is 94 and w is 320 - 16 - 20 -
  // 10 - 94 = 180.
  const double w = std::max(0.0, b.width - kProfileEditCellsInset - 20 - 10 - x);
  const double titleHeight = titleLabel_->sizeThatFits({w, 100}).height;
  const double subtitleHeight = subtitleLabel_->sizeThatFits({w, 100}).height;
  // Centres title, gap and subtitle as one block: heights of 20 and 16 in 88 points give (88 - 20
  // - 4 - 16) / 2 = 24.
  const double top = (b.height - titleHeight - 4 - subtitleHeight) / 2;
  titleLabel_->setFrame({x, top, w, titleHeight});
  subtitleLabel_->setFrame({x, top + titleHeight + 4, w, subtitleHeight});
}

ProfileEditFieldCell::ProfileEditFieldCell()
    : ProfileCardCell(kFieldRowHeight),
      titleLabel_(makeLabel("昵称", Theme::semibold15(), Theme::textPrimary())) {
  setSelectionStyle(UITableViewCellSelectionStyle::none);
  cardView()->addSubview(titleLabel_);
}

void ProfileEditFieldCell::configure(const std::shared_ptr<UITextField>& field) {
  // Adding the field again would disturb an edit in progress, so the same field is left alone.
  if (configuredField_ == field) return;
  if (configuredField_) configuredField_->removeFromSuperview();
  configuredField_ = field;
  if (field) cardView()->addSubview(field);
  setNeedsLayout();
}

void ProfileEditFieldCell::layoutSubviews() {
  ProfileCardCell::layoutSubviews();
  const CGRect b = contentView()->bounds();
  titleLabel_->setFrame({kProfileEditCellsInset, 8, 44, b.height - 16});
  // The field may have moved on to a newer cell of the same row.
  if (configuredField_ && configuredField_->superview() == cardView()) {
    // The field starts at 16 + 44 + 16 = 76, which leaves 228 points at width 320.
    const double x = kProfileEditCellsInset + 44 + 16;
    configuredField_->setFrame(
        {x, 8, std::max(0.0, b.width - kProfileEditCellsInset - x), b.height - 16});
  }
}

// The height is 10 + 20 + 6 + 20 + 10 = 66; layoutSubviews() uses the same numbers, so change both
// together.
ProfileEditAccountCell::ProfileEditAccountCell()
    : ProfileCardCell(10 + kAccountLine + 6 + kAccountLine + 10),
      userIdTitleLabel_(makeLabel("Quorvel ID", Theme::medium13(), Theme::textSecondary())),
      userIdValueLabel_(
          makeLabel("", Theme::regular13(), Theme::textPrimary(), NSTextAlignment::right)),
      mobileTitleLabel_(makeLabel("手机号", Theme::medium13(), Theme::textSecondary())),
      mobileValueLabel_(
          makeLabel("", Theme::regular13(), Theme::textPrimary(), NSTextAlignment::right)) {
  setSelectionStyle(UITableViewCellSelectionStyle::none);
  for (const auto& label :
       {userIdTitleLabel_, userIdValueLabel_, mobileTitleLabel_, mobileValueLabel_}) {
    cardView()->addSubview(label);
  }
  userIdValueLabel_->setLineBreakMode(NSLineBreakMode::byTruncatingMiddle);
  mobileValueLabel_->setLineBreakMode(NSLineBreakMode::byTruncatingMiddle);
}

void ProfileEditAccountCell::configure(const std::string& userId, const std::string& mobile) {
  userIdValueLabel_->setText(userId);
  mobileValueLabel_->setText(mobile);
}

void ProfileEditAccountCell::layoutSubviews() {
  ProfileCardCell::layoutSubviews();
  const CGRect b = contentView()->bounds();
  double y = 10;
  for (const auto& [title, value] : {std::pair{userIdTitleLabel_, userIdValueLabel_},
                                     std::pair{mobileTitleLabel_, mobileValueLabel_}}) {
    // The title is measured so that the value starts 12 points after its real width.
    const double titleWidth = title->sizeThatFits({b.width, kAccountLine}).width;
    title->setFrame({kProfileEditCellsInset, y, titleWidth, kAccountLine});
    const double x = kProfileEditCellsInset + titleWidth + 12;
    value->setFrame({x, y, std::max(0.0, b.width - kProfileEditCellsInset - x), kAccountLine});
    // The second line starts at 10 + 20 + 6 = 36 and ends at 56, leaving the bottom inset of 10.
    y += kAccountLine + 6;
  }
}
