/*
 * Lays out a table row with an icon on the left and two stacked lines of text beside it, and
 * refills it for each use. The constructor fixes the views and constraints once; after that only
 * their contents change. A user of the cell calls reset() first, then setTexts(), and setIcon()
 * only for rows that have an icon.
 */
#include "Quorvel/Groups/GroupSettingsDetailCell.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;
using groups::Constrained;

GroupSettingsDetailCell::GroupSettingsDetailCell(UITableViewCellStyle style,
                                                 std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      iconImageView(Constrained(std::make_shared<UIImageView>())),
      primaryLabel(groups::Label("", UIFont::systemFont(16), Theme::textPrimary())),
      secondaryLabel(groups::Label("", UIFont::systemFont(12), Theme::textSecondary())) {
  setBackgroundColor(Theme::surface());
  contentView()->setBackgroundColor(UIColor::clear());
  iconImageView->setContentMode(UIViewContentMode::scaleAspectFit);
  primaryLabel->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  secondaryLabel->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  auto texts = Constrained(
      groups::Stack({primaryLabel, secondaryLabel}, UILayoutConstraintAxis::vertical, 2));
  contentView()->addSubview(iconImageView);
  contentView()->addSubview(texts);
  UIView& content = *contentView();
  // The texts start 16 + 22 + 14 = 52 points from the left edge and stop 36 short of the right
  // one. They are tied to the centre only, not to top and bottom, so their height does not stretch
  // the row.
  NSLayoutConstraint::activateConstraints({
      iconImageView->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 16),
      iconImageView->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      iconImageView->widthAnchor().constraintEqualToConstant(22),
      iconImageView->heightAnchor().constraintEqualToConstant(22),
      texts->leadingAnchor().constraintEqualToAnchor(iconImageView->trailingAnchor(), 14),
      texts->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(), -36),
      texts->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      content.heightAnchor().constraintGreaterThanOrEqualToConstant(56),
  });
}

// A reused cell still carries its last row's contents, so whatever a row may leave unset has to be
// cleared here. Hiding the icon keeps its constraints, so texts without an icon keep the same
// indent.
void GroupSettingsDetailCell::reset() {
  setSelectionStyle(UITableViewCellSelectionStyle::defaultStyle);
  setAccessoryType(UITableViewCellAccessoryType::none);
  setAccessibilityIdentifier("");
  setAccessibilityLabel("");
  iconImageView->setImage(nullptr);
  iconImageView->setHidden(true);
  setTexts("", Theme::textPrimary(), "");
}

void GroupSettingsDetailCell::setIcon(const std::string& asset, const UIColor& tint) {
  iconImageView->setImage(groups::TemplateImage(asset));
  iconImageView->setTintColor(tint);
  iconImageView->setHidden(false);
}

void GroupSettingsDetailCell::setTexts(const std::string& text, const UIColor& color,
                                       const std::string& secondary) {
  primaryLabel->setText(text);
  primaryLabel->setTextColor(color);
  secondaryLabel->setText(secondary);
  // Hidden rather than left blank, so that a row with one text, such as "进入聊天", does not keep room
  // for a second line.
  secondaryLabel->setHidden(secondary.empty());
}
