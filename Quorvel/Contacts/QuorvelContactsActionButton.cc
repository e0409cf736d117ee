/*
 * Lays out and fills a wide button with a tinted icon box, a title over a subtitle and a chevron
 * at the trailing edge. The constructor only creates the parts; make() then has setupViews put
 * them into the tree, and configure fills them in. The parts take no touches themselves, so the
 * button handles a tap anywhere on it.
 */
#include "Quorvel/Contacts/QuorvelContactsActionButton.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

// Leaves the parts unattached: a button made this way without setupViews shows none of them, so
// callers go through make().
QuorvelContactsActionButton::QuorvelContactsActionButton()
    : UIButton(UIButtonType::custom),
      iconContainer_(std::make_shared<UIView>()),
      iconView_(std::make_shared<UIImageView>()),
      titleLabelView_(std::make_shared<UILabel>()),
      subtitleLabelView_(std::make_shared<UILabel>()),
      disclosureView_(std::make_shared<UIImageView>(UIImage::systemImageNamed("chevron.right"))) {}

std::shared_ptr<QuorvelContactsActionButton> QuorvelContactsActionButton::make() {
  // Set up once made: a view being made cannot be its subviews' superview.
  auto button = std::make_shared<QuorvelContactsActionButton>();
  button->setupViews();
  return button;
}

void QuorvelContactsActionButton::setupViews() {
  setBackgroundColor(UIColor::clear());
  iconContainer_->setCornerRadius(10);
  // A view that takes no touches is passed over when a tap is placed, so the tap lands on the
  // button behind it.
  iconContainer_->setUserInteractionEnabled(false);
  iconView_->setContentMode(UIViewContentMode::scaleAspectFit);
  titleLabelView_->setFont(Theme::medium13());
  titleLabelView_->setTextColor(Theme::textPrimary());
  subtitleLabelView_->setFont(Theme::regular11());
  subtitleLabelView_->setTextColor(Theme::textSecondary());
  disclosureView_->setTintColor(Theme::textTertiary());
  disclosureView_->setContentMode(UIViewContentMode::scaleAspectFit);

  auto text = ContactsStack({titleLabelView_, subtitleLabelView_}, UILayoutConstraintAxis::vertical,
                            3, UIStackViewAlignment::leading);
  text->setUserInteractionEnabled(false);
  disclosureView_->setUserInteractionEnabled(false);

  // The casts give the list a single element type, which a braced list in a loop must have.
  // Turning the flag off keeps constraints derived from the views' frames from clashing with those
  // below.
  for (const std::shared_ptr<UIView>& view :
       {iconContainer_, std::shared_ptr<UIView>(iconView_), std::shared_ptr<UIView>(text),
        std::shared_ptr<UIView>(disclosureView_)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  addSubview(iconContainer_);
  iconContainer_->addSubview(iconView_);
  addSubview(text);
  addSubview(disclosureView_);
  // The texts start at 16 + 36 + 12 = 64 points and may reach to 16 + 12 + 12 = 40 points before
  // the trailing edge. That end is only an upper limit, so short texts keep their own width.
  NSLayoutConstraint::activateConstraints({
      iconContainer_->leadingAnchor().constraintEqualToAnchor(leadingAnchor(), 16),
      iconContainer_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      iconContainer_->widthAnchor().constraintEqualToConstant(36),
      iconContainer_->heightAnchor().constraintEqualToConstant(36),
      iconView_->centerXAnchor().constraintEqualToAnchor(iconContainer_->centerXAnchor()),
      iconView_->centerYAnchor().constraintEqualToAnchor(iconContainer_->centerYAnchor()),
      iconView_->widthAnchor().constraintEqualToConstant(20),
      iconView_->heightAnchor().constraintEqualToConstant(20),
      text->leadingAnchor().constraintEqualToAnchor(iconContainer_->trailingAnchor(), 12),
      text->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      text->trailingAnchor().constraintLessThanOrEqualToAnchor(disclosureView_->leadingAnchor(),
                                                               -12),
      disclosureView_->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -16),
      disclosureView_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      disclosureView_->widthAnchor().constraintEqualToConstant(12),
      disclosureView_->heightAnchor().constraintEqualToConstant(18),
  });
}

void QuorvelContactsActionButton::configure(const std::string& title, const std::string& subtitle,
                                            std::shared_ptr<UIImage> icon, UIColor tint) {
  titleLabelView_->setText(title);
  subtitleLabelView_->setText(subtitle);
  iconView_->setImage(std::move(icon));
  iconView_->setTintColor(tint);
  // The box takes the icon's colour at 12 percent opacity, so one tint sets both.
  iconContainer_->setBackgroundColor(tint.withAlphaComponent(0.12));
  // Only the title becomes the label, which is why setSubtitle can change the other line without
  // updating it.
  setAccessibilityLabel(title);
}

void QuorvelContactsActionButton::setSubtitle(const std::string& subtitle) {
  subtitleLabelView_->setText(subtitle);
}

std::string QuorvelContactsActionButton::displayedText() const {
  // The line break is there even when a text is empty: the title "A" with no subtitle gives "A\n".
  return titleLabelView_->text() + "\n" + subtitleLabelView_->text();
}

void QuorvelContactsActionButton::stateDidChange() {
  UIButton::stateDidChange();
  // Dims the button with all its parts while it is pressed, since a view's alpha applies to its
  // subviews too. Any other state restores full opacity.
  setAlpha(isHighlighted() ? 0.56 : 1.0);
}
