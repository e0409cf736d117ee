/*
 * Draws a settings row in two steps: configure puts the content into the subviews and decides
 * which trailing items are hidden, and layoutSubviews reads those hidden flags and the text sizes
 * to place everything. The trailing items are placed first, from the right edge inwards, and the
 * title and subtitle share the width that is left. The texts are also joined into the
 * accessibility label, which displayedText hands back.
 */
#include "Quorvel/Profile/ProfileSettingsCell.h"

#include <algorithm>
#include <vector>

#include "Quorvel/AppShell/Theme.h"

using namespace platform::uikit;

namespace {

constexpr double kIconBackgroundSide = 40;
constexpr double kProfileSettingsCellIconSide = 20;
constexpr double kCardInset = 14;
constexpr double kTrailingInset = 16;
constexpr double kVerticalInset = 11;
constexpr double kStatusHeight = 22;
constexpr double kStatusMaxWidth = 170;
constexpr double kChevronWidth = 10;
constexpr double kChevronHeight = 16;
constexpr double kTrailingSpacing = 8;

UIColor PositiveGreen() { return UIColor(34 / 255.0, 197 / 255.0, 94 / 255.0); }

}  // namespace

PaddingLabel::PaddingLabel() : label_(std::make_shared<UILabel>()) { addSubview(label_); }

// The padding is taken off the offered width before measuring and added back afterwards, so a text
// 40 wide asks for 56. An offer below 16 is measured against 0, not against a negative width.
CGSize PaddingLabel::sizeThatFits(CGSize size) const {
  CGSize text =
      label_->sizeThatFits({std::max(0.0, size.width - 2 * kHorizontalPadding), size.height});
  return {text.width + 2 * kHorizontalPadding, text.height};
}

void PaddingLabel::layoutSubviews() {
  const CGRect b = bounds();
  label_->setFrame(
      {kHorizontalPadding, 0, std::max(0.0, b.width - 2 * kHorizontalPadding), b.height});
}

ProfileSettingsCell::ProfileSettingsCell()
    : UITableViewCell(UITableViewCellStyle::defaultStyle, ""),
      cardView_(std::make_shared<UIView>()),
      iconBackgroundView_(std::make_shared<UIView>()),
      iconImageView_(std::make_shared<UIImageView>()),
      titleLabel_(std::make_shared<UILabel>()),
      subtitleLabel_(std::make_shared<UILabel>()),
      statusLabel_(std::make_shared<PaddingLabel>()),
      chevronImageView_(std::make_shared<UIImageView>()) {
  // The card covers the whole content view and carries the surface colour, so the layers behind it
  // stay clear.
  setBackgroundColor(UIColor::clear());
  contentView()->setBackgroundColor(UIColor::clear());
  cardView_->setBackgroundColor(Theme::surface());
  iconBackgroundView_->setCornerRadius(12);
  iconImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  titleLabel_->setFont(Theme::semibold15());
  titleLabel_->setTextColor(Theme::textPrimary());
  subtitleLabel_->setFont(Theme::regular12());
  subtitleLabel_->setTextColor(Theme::textSecondary());
  subtitleLabel_->setNumberOfLines(1);
  statusLabel_->label()->setFont(Theme::medium11());
  statusLabel_->label()->setTextAlignment(NSTextAlignment::center);
  statusLabel_->label()->setNumberOfLines(1);
  statusLabel_->setCornerRadius(9);
  statusLabel_->setClipsToBounds(true);
  // Hidden until configure passes a status, so that an unconfigured cell reserves no room for the
  // pill.
  statusLabel_->setHidden(true);
  chevronImageView_->setImage(UIImage::systemImageNamed("chevron.right")
                                  ->withRenderingMode(UIImageRenderingMode::alwaysTemplate));
  chevronImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  chevronImageView_->setTintColor(Theme::textTertiary());

  contentView()->addSubview(cardView_);
  cardView_->addSubview(iconBackgroundView_);
  iconBackgroundView_->addSubview(iconImageView_);
  cardView_->addSubview(titleLabel_);
  cardView_->addSubview(subtitleLabel_);
  cardView_->addSubview(statusLabel_);
  cardView_->addSubview(chevronImageView_);
}

bool ProfileSettingsCell::isPositiveStatus(const std::string& status) {
  // The first two texts must match exactly. The last is a prefix test: rfind with a start of 0 can
  // match only at the beginning, so a status that goes on after 上传成功 still counts.
  return status == "已开启" || status == "已允许" || status.rfind("上传成功", 0) == 0;
}

void ProfileSettingsCell::configure(std::shared_ptr<UIImage> icon, const std::string& title,
                                    const std::string& subtitle,
                                    const std::optional<std::string>& status, bool showsChevron) {
  iconBackgroundView_->setBackgroundColor(Theme::accent().withAlphaComponent(0.11));
  // A null icon clears the image view instead of being dereferenced.
  iconImageView_->setImage(icon ? icon->withRenderingMode(UIImageRenderingMode::alwaysTemplate)
                                : nullptr);
  iconImageView_->setTintColor(Theme::accent());
  titleLabel_->setText(title);
  subtitleLabel_->setText(subtitle);
  statusLabel_->label()->setText(status.value_or(""));

  std::vector<std::string> parts;
  // Empty parts are dropped so that no stray separator is spoken: title A, an empty subtitle and
  // status B give "A，B".
  for (const std::string* part : {&title, &subtitle}) {
    if (!part->empty()) parts.push_back(*part);
  }
  if (status && !status->empty()) parts.push_back(*status);
  std::string spoken;
  // An empty |spoken| marks the first part, which gets no separator. This works because no part in
  // the list is empty.
  for (const std::string& part : parts) spoken += (spoken.empty() ? "" : "，") + part;
  setAccessibilityLabel(spoken);

  // Presence decides here, not content: an empty status is left out of the spoken text but its
  // label still takes part in the layout.
  statusLabel_->setHidden(!status.has_value());
  chevronImageView_->setHidden(!showsChevron);
  if (status && isPositiveStatus(*status)) {
    statusLabel_->label()->setTextColor(PositiveGreen());
    statusLabel_->setBackgroundColor(PositiveGreen().withAlphaComponent(0.12));
  } else {
    // Both branches set both colours, so calling configure again leaves nothing of an earlier
    // positive status.
    statusLabel_->label()->setTextColor(Theme::textSecondary());
    statusLabel_->setBackgroundColor(UIColor::clear());
  }
  setNeedsLayout();
}

std::string ProfileSettingsCell::displayedText() const { return accessibilityLabel(); }

// The row never gets lower than the icon square with its insets, 40 + 2 * 11 = 62. Texts 18 and 15
// high need 11 + 18 + 3 + 15 + 11 = 58, so they still give 62.
CGSize ProfileSettingsCell::sizeThatFits(CGSize size) const {
  const double titleHeight = titleLabel_->sizeThatFits({size.width, 100}).height;
  const double subtitleHeight = subtitleLabel_->sizeThatFits({size.width, 100}).height;
  const double content = kVerticalInset + titleHeight + 3 + subtitleHeight + kVerticalInset;
  return {size.width, std::max(content, kIconBackgroundSide + 2 * kVerticalInset)};
}

void ProfileSettingsCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGRect b = contentView()->bounds();
  cardView_->setFrame(b);
  iconBackgroundView_->setFrame(
      {kCardInset, (b.height - kIconBackgroundSide) / 2, kIconBackgroundSide, kIconBackgroundSide});
  iconImageView_->setFrame({(kIconBackgroundSide - kProfileSettingsCellIconSide) / 2,
                            (kIconBackgroundSide - kProfileSettingsCellIconSide) / 2,
                            kProfileSettingsCellIconSide, kProfileSettingsCellIconSide});
  const double titleX = kCardInset + kIconBackgroundSide + 14;

  // The trailing items, laid out from the right edge.
  double trailingX = b.width - kTrailingInset;
  // From here on trailingX is the right limit for the next item. In a row 320 wide it starts at
  // 304; the chevron takes 294 to 304, and the gap moves the limit to 286.
  if (!chevronImageView_->isHidden()) {
    trailingX -= kChevronWidth;
    chevronImageView_->setFrame(
        {trailingX, (b.height - kChevronHeight) / 2, kChevronWidth, kChevronHeight});
    trailingX -= kTrailingSpacing;
  }
  if (!statusLabel_->isHidden()) {
    // The pill may not come closer than 12 points to titleX, which is 68. In the same row the room
    // is 286 - 80 = 206, so a pill 60 wide spans 226 to 286 and leaves trailingX at 218. When
    // there is no room, its width becomes 0.
    const double room = std::max(0.0, trailingX - (titleX + 12));
    const double width =
        std::min({statusLabel_->sizeThatFits({kStatusMaxWidth, kStatusHeight}).width,
                  kStatusMaxWidth, room});
    trailingX -= width;
    statusLabel_->setFrame({trailingX, (b.height - kStatusHeight) / 2, width, kStatusHeight});
    trailingX -= kTrailingSpacing;
  }
  // The gap of 8 taken after the last item is given back and replaced by 12: 218 + 8 - 12 = 214,
  // which is 12 short of the pill at 226. Without trailing items the texts run to the right inset.
  const double textRight = chevronImageView_->isHidden() && statusLabel_->isHidden()
                               ? b.width - kTrailingInset
                               : trailingX + kTrailingSpacing - 12;
  const double width = std::max(0.0, textRight - titleX);
  const double titleHeight = titleLabel_->sizeThatFits({width, 100}).height;
  const double subtitleHeight = subtitleLabel_->sizeThatFits({width, 100}).height;
  // Title and subtitle are centred as one block. In a row 62 high, with texts 18 and 15 high, top
  // is (62 - 18 - 3 - 15) / 2 = 13.
  const double top = (b.height - titleHeight - 3 - subtitleHeight) / 2;
  titleLabel_->setFrame({titleX, top, width, titleHeight});
  subtitleLabel_->setFrame({titleX, top + titleHeight + 3, width, subtitleHeight});
}
