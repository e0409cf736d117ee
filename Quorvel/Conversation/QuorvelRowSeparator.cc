/*
 * Adds a thin line to a cell's content view and pins it to the bottom edge with constraints, so it
 * follows the row's size.
 */
#include "Quorvel/Conversation/QuorvelRowSeparator.h"

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;

std::shared_ptr<UIView> QuorvelAddRowSeparator(UITableViewCell& cell, double left, double right) {
  auto line = std::make_shared<UIView>();
  line->setTranslatesAutoresizingMaskIntoConstraints(false);
  line->setBackgroundColor(Theme::separator());
  line->setUserInteractionEnabled(false);
  UIView& content = *cell.contentView();
  // The line must be in the content view before the constraints that tie the two together are
  // activated.
  content.addSubview(line);
  const double scale = UIScreen::main().scale();
  NSLayoutConstraint::activateConstraints({
      line->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), left),
      line->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(), -right),
      line->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()),
      line->heightAnchor().constraintEqualToConstant(1.0 / (scale > 0 ? scale : 1.0)),
  });
  return line;
}
