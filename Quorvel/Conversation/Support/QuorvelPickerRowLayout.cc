/*
 * Builds the picker row in two steps: the labels are stacked first, then the stack and the avatar
 * are placed in a cell's content view. The caller keeps the labels and the image view and fills
 * them for each row. A cell should be laid out once, since each call adds subviews and constraints
 * again.
 */
#include "Quorvel/Conversation/Support/QuorvelPickerRowLayout.h"

#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

std::shared_ptr<UIView> QuorvelPickerTextStack(const std::shared_ptr<UILabel>& title,
                                               const std::shared_ptr<UILabel>& subtitle) {
  auto stack = std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{title, subtitle});
  stack->setAxis(UILayoutConstraintAxis::vertical);
  stack->setSpacing(3);
  stack->setAlignment(UIStackViewAlignment::fill);
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Touches on the text fall through to the cell, so a tap there still selects the row.
  stack->setUserInteractionEnabled(false);
  return stack;
}

void QuorvelLayOutPickerRow(UITableViewCell& cell, const std::shared_ptr<UIImageView>& avatar,
                            const std::shared_ptr<UIView>& texts) {
  avatar->setTranslatesAutoresizingMaskIntoConstraints(false);
  avatar->setContentMode(UIViewContentMode::scaleAspectFill);
  // Half of 44 is 22, which turns the square into a circle. The image is cut to it only because
  // clipping is on.
  avatar->setCornerRadius(kQuorvelPickerAvatarSide / 2);
  avatar->setClipsToBounds(true);
  UIView& content = *cell.contentView();
  // Both views must be in the content view before the constraints are activated, as constraints
  // between views need a common ancestor.
  content.addSubview(avatar);
  content.addSubview(texts);
  // A negative constant on a trailing edge moves it inwards. Vertically the views are only
  // centred, so these constraints do not give the cell a height.
  NSLayoutConstraint::activateConstraints({
      avatar->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 16),
      avatar->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      avatar->widthAnchor().constraintEqualToConstant(kQuorvelPickerAvatarSide),
      avatar->heightAnchor().constraintEqualToConstant(kQuorvelPickerAvatarSide),
      texts->leadingAnchor().constraintEqualToAnchor(avatar->trailingAnchor(), 12),
      texts->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(), -16),
      texts->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
  });
}
