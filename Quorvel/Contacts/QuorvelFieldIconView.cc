/*
 * Builds a fixed-size view around one tinted icon that is laid out by constraints.
 */
#include "Quorvel/Contacts/QuorvelFieldIconView.h"

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

std::shared_ptr<QuorvelFieldIconView> QuorvelFieldIconView::make(std::shared_ptr<UIImage> image) {
  auto view = std::make_shared<QuorvelFieldIconView>();
  view->setFrame({0, 0, kWidth, kHeight});
  auto icon = std::make_shared<UIImageView>(std::move(image));
  icon->setTintColor(Theme::textSecondary());
  icon->setContentMode(UIViewContentMode::scaleAspectFit);
  icon->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Touches on the icon go to the surrounding view instead.
  icon->setUserInteractionEnabled(false);
  view->addSubview(icon);
  // An 18-point square centred in 40 by 48 leaves 11 points on either side and 15 above and below.
  NSLayoutConstraint::activateConstraints({
      icon->widthAnchor().constraintEqualToConstant(18),
      icon->heightAnchor().constraintEqualToConstant(18),
      icon->centerXAnchor().constraintEqualToAnchor(view->centerXAnchor()),
      icon->centerYAnchor().constraintEqualToAnchor(view->centerYAnchor()),
  });
  return view;
}
