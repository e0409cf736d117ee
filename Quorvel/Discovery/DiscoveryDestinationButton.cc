/*
 * Builds a row that acts as a single button and keeps its summary current. make() creates the
 * object, lets setupViews add and pin the subviews, and then fills in the summary; from then on
 * setSummary changes the second line and the press state changes the opacity. The subviews take no
 * touches, so a tap anywhere in the row reaches the button itself.
 */
#include "Quorvel/Discovery/DiscoveryDestinationButton.h"

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;

// The labels exist from here on, but the row has no subviews or layout until make() has run.
DiscoveryDestinationButton::DiscoveryDestinationButton()
    : UIButton(UIButtonType::custom),
      summaryLabel_(std::make_shared<UILabel>()),
      titleLabel_(std::make_shared<UILabel>()) {}

std::shared_ptr<DiscoveryDestinationButton> DiscoveryDestinationButton::make(
    const std::string& title, const std::string& summary, std::shared_ptr<UIImage> icon,
    UIColor tint, const std::string& identifier) {
  // Set up once made: a view being made cannot be its subviews' superview.
  auto button = std::make_shared<DiscoveryDestinationButton>();
  button->setupViews(title, std::move(icon), tint);
  button->setAccessibilityIdentifier(identifier);
  button->setSummary(summary);
  return button;
}

void DiscoveryDestinationButton::setupViews(const std::string& title, std::shared_ptr<UIImage> icon,
                                            UIColor tint) {
  setBackgroundColor(Theme::surface());
  setCornerRadius(16);
  // One pixel of the screen: at a scale of 3 the border is a third of a point wide.
  setBorderWidth(1.0 / UIScreen::main().scale());
  setBorderColor(Theme::separator().withAlphaComponent(0.72));
  setAccessibilityLabel(title);

  auto tile = std::make_shared<UIView>();
  tile->setBackgroundColor(tint.withAlphaComponent(0.11));
  tile->setCornerRadius(16);
  auto iconView = std::make_shared<UIImageView>(std::move(icon));
  iconView->setContentMode(UIViewContentMode::scaleAspectFit);
  iconView->setTintColor(tint);
  titleLabel_->setText(title);
  titleLabel_->setFont(Theme::semibold15());
  titleLabel_->setTextColor(Theme::textPrimary());
  summaryLabel_->setFont(Theme::regular11());
  summaryLabel_->setTextColor(Theme::textSecondary());
  summaryLabel_->setNumberOfLines(1);
  auto chevron = std::make_shared<UIImageView>(UIImage::systemImageNamed("chevron.right"));
  chevron->setContentMode(UIViewContentMode::scaleAspectFit);
  chevron->setTintColor(Theme::textTertiary());

  for (const std::shared_ptr<UIView>& view :
       {tile, std::shared_ptr<UIView>(iconView), std::shared_ptr<UIView>(titleLabel_),
        std::shared_ptr<UIView>(summaryLabel_), std::shared_ptr<UIView>(chevron)}) {
    // Left on, the constraints derived from each view's frame would conflict with those activated
    // below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    // A plain view accepts touches by default, so the tile would take those that land on it away
    // from the button.
    view->setUserInteractionEnabled(false);
  }
  // The views join the hierarchy before the constraints are activated, since a constraint needs a
  // common ancestor for the two views it ties.
  addSubview(tile);
  tile->addSubview(iconView);
  addSubview(titleLabel_);
  addSubview(summaryLabel_);
  addSubview(chevron);
  // The texts start 14 + 32 + 12 = 58 points from the leading edge and end at least 14 + 8 + 12 =
  // 34 before the trailing one, so a long text is cut short of the chevron. In the row's height of
  // 68 the margins 14, 3 and 12 leave 39 points for the two lines.
  NSLayoutConstraint::activateConstraints({
      tile->leadingAnchor().constraintEqualToAnchor(leadingAnchor(), 14),
      tile->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      tile->widthAnchor().constraintEqualToConstant(32),
      tile->heightAnchor().constraintEqualToConstant(32),
      iconView->centerXAnchor().constraintEqualToAnchor(tile->centerXAnchor()),
      iconView->centerYAnchor().constraintEqualToAnchor(tile->centerYAnchor()),
      iconView->widthAnchor().constraintEqualToConstant(18),
      iconView->heightAnchor().constraintEqualToConstant(18),
      titleLabel_->leadingAnchor().constraintEqualToAnchor(tile->trailingAnchor(), 12),
      titleLabel_->trailingAnchor().constraintLessThanOrEqualToAnchor(chevron->leadingAnchor(),
                                                                      -12),
      titleLabel_->topAnchor().constraintEqualToAnchor(topAnchor(), 14),
      summaryLabel_->leadingAnchor().constraintEqualToAnchor(titleLabel_->leadingAnchor()),
      summaryLabel_->trailingAnchor().constraintLessThanOrEqualToAnchor(chevron->leadingAnchor(),
                                                                        -12),
      summaryLabel_->topAnchor().constraintEqualToAnchor(titleLabel_->bottomAnchor(), 3),
      summaryLabel_->bottomAnchor().constraintLessThanOrEqualToAnchor(bottomAnchor(), -12),
      chevron->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -14),
      chevron->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      chevron->widthAnchor().constraintEqualToConstant(8),
      chevron->heightAnchor().constraintEqualToConstant(13),
  });
}

// Label and accessibility value are set together, so what is read out matches what is shown.
void DiscoveryDestinationButton::setSummary(const std::string& summary) {
  summaryLabel_->setText(summary);
  setAccessibilityValue(summary);
}

// Read from the labels at each call, so it follows setSummary.
std::string DiscoveryDestinationButton::displayedText() const {
  return titleLabel_->text() + "\n" + summaryLabel_->text();
}

void DiscoveryDestinationButton::stateDidChange() {
  UIButton::stateDidChange();
  // The opacity applies to the subviews too, so the whole row dims while pressed.
  setAlpha(isHighlighted() ? 0.72 : 1.0);
}
