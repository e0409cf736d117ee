/*
 * Builds one button of the attachment panel and turns touches and assistive activations into onTap
 * calls. make() constructs the object and then runs build(), which fills in the three subviews,
 * attaches them and lays them out. Whether the action is available is asked once, in the
 * constructor; that stored flag then decides colour, enabled state and accessibility value in
 * build() and gates both routes to onTap.
 */
#include "Quorvel/Conversation/Support/QuorvelAttachmentActionButton.h"

#include <string>

#include "Quorvel/AppShell/Theme.h"
#include "platform/graphics/image.h"
#include "platform/uikit/layout_constraint.h"

namespace ui = platform::uikit;

namespace {

// Tries the action's named asset first and falls back to a system symbol; a missing image and a
// placeholder both count as not found. Gives null when neither is usable, which leaves the image
// view without a picture.
std::shared_ptr<ui::UIImage> Icon(QuorvelAttachmentPanelView::Action action) {
  const std::string asset = QuorvelAttachmentPanelView::assetName(action);
  if (!asset.empty()) {
    auto image = ui::UIImage::imageNamed(asset);
    if (image && !image->isPlaceholder()) {
      return image->withRenderingMode(ui::UIImageRenderingMode::alwaysOriginal);
    }
  }
  auto symbol = ui::UIImage::systemImageNamed(QuorvelAttachmentPanelView::symbolName(action));
  if (!symbol || symbol->isPlaceholder()) return nullptr;
  // A template image takes the tint that build() sets, so the symbol follows availability; an
  // asset, returned above as original, keeps its own colours.
  return symbol->withRenderingMode(ui::UIImageRenderingMode::alwaysTemplate);
}

}  // namespace

std::shared_ptr<QuorvelAttachmentActionButton> QuorvelAttachmentActionButton::make(
    QuorvelAttachmentPanelView::Action action) {
  auto button = std::make_shared<QuorvelAttachmentActionButton>(Key(), action);
  button->build(action);
  return button;
}

QuorvelAttachmentActionButton::QuorvelAttachmentActionButton(
    Key, QuorvelAttachmentPanelView::Action action)
    : UIButton(ui::UIButtonType::system),
      iconContainerView_(std::make_shared<ui::UIView>()),
      iconImageView_(std::make_shared<ui::UIImageView>()),
      actionTitleLabel_(std::make_shared<ui::UILabel>()),
      actionIsAvailable_(QuorvelAttachmentPanelView::isAvailable(action)) {}

void QuorvelAttachmentActionButton::build(QuorvelAttachmentPanelView::Action action) {
  const std::string title = QuorvelAttachmentPanelView::title(action);
  setIsAccessibilityElement(true);
  setAccessibilityLabel(title);
  setAccessibilityValue(actionIsAvailable_ ? "" : "暂不可用");
  setAccessibilityIdentifier(QuorvelAttachmentPanelView::accessibilityIdentifier(action));
  setEnabled(actionIsAvailable_);

  const ui::UIColor colour = actionIsAvailable_ ? Theme::accent() : Theme::textSecondary();
  iconContainerView_->setBackgroundColor(colour.withAlphaComponent(0.1));
  // Half the 32-point side fixed in the constraints below, so the tile's corners meet in a circle;
  // change the two together.
  iconContainerView_->setCornerRadius(16);
  iconContainerView_->setAccessibilityIdentifier("attachmentIconContainer." + title);
  iconContainerView_->setIsAccessibilityElement(false);
  iconContainerView_->setUserInteractionEnabled(false);
  iconContainerView_->setTranslatesAutoresizingMaskIntoConstraints(false);

  iconImageView_->setImage(Icon(action));
  iconImageView_->setTintColor(colour);
  iconImageView_->setContentMode(ui::UIViewContentMode::scaleAspectFit);
  iconImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);

  actionTitleLabel_->setText(title);
  actionTitleLabel_->setFont(Theme::regular12());
  actionTitleLabel_->setTextColor(colour);
  actionTitleLabel_->setTextAlignment(ui::NSTextAlignment::center);
  actionTitleLabel_->setAccessibilityIdentifier("attachmentTitle." + title);
  actionTitleLabel_->setUserInteractionEnabled(false);
  actionTitleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);

  iconContainerView_->addSubview(iconImageView_);
  addSubview(iconContainerView_);
  addSubview(actionTitleLabel_);
  // The subviews are attached before this point because constraints between views need a common
  // ancestor. From the top the stack is 2 + 32 + 4, so the title starts at 38; its bottom edge is
  // held by a limit, not an equality, so spare height collects under the title.
  ui::NSLayoutConstraint::activateConstraints({
      iconContainerView_->widthAnchor().constraintEqualToConstant(32),
      iconContainerView_->heightAnchor().constraintEqualToConstant(32),
      iconContainerView_->topAnchor().constraintEqualToAnchor(topAnchor(), 2),
      iconContainerView_->centerXAnchor().constraintEqualToAnchor(centerXAnchor()),
      iconImageView_->widthAnchor().constraintEqualToConstant(24),
      iconImageView_->heightAnchor().constraintEqualToConstant(24),
      iconImageView_->centerXAnchor().constraintEqualToAnchor(iconContainerView_->centerXAnchor()),
      iconImageView_->centerYAnchor().constraintEqualToAnchor(iconContainerView_->centerYAnchor()),
      actionTitleLabel_->leadingAnchor().constraintEqualToAnchor(leadingAnchor(), 2),
      actionTitleLabel_->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -2),
      actionTitleLabel_->topAnchor().constraintEqualToAnchor(iconContainerView_->bottomAnchor(), 4),
      actionTitleLabel_->bottomAnchor().constraintLessThanOrEqualToAnchor(bottomAnchor(), -2),
  });
}

// An available action without a handler still reports true: it counts as handled although nothing
// runs.
bool QuorvelAttachmentActionButton::accessibilityActivate() {
  if (!actionIsAvailable_) return false;
  if (onTap) onTap();
  return true;
}

bool QuorvelAttachmentActionButton::touchBegan(ui::CGPoint point) {
  UIButton::touchBegan(point);
  // Follow every press so that its end comes back here.
  return true;
}

bool QuorvelAttachmentActionButton::touchEnded(ui::CGPoint point) {
  const bool handled = UIButton::touchEnded(point);
  // The point is tested against the button's own bounds, so a press that slides off and ends
  // outside runs nothing. The value returned is the base class's answer and does not tell whether
  // onTap ran.
  if (actionIsAvailable_ && bounds().contains(point) && onTap) onTap();
  return handled;
}
