// A stack of |views| with its axis, spacing and alignment, in one call, and
// a view made ready for constraints, and a screen's table in its place.
#ifndef QUORVEL_CONTACTS_CONTACTSSTACK_H_
#define QUORVEL_CONTACTS_CONTACTSSTACK_H_

#include <memory>
#include <vector>

#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

inline std::shared_ptr<platform::uikit::UIStackView> ContactsStack(
    const std::vector<std::shared_ptr<platform::uikit::UIView>>& views,
    platform::uikit::UILayoutConstraintAxis axis, double spacing,
    platform::uikit::UIStackViewAlignment alignment = platform::uikit::UIStackViewAlignment::fill) {
  auto stack = std::make_shared<platform::uikit::UIStackView>();
  stack->setAxis(axis);
  stack->setSpacing(spacing);
  stack->setAlignment(alignment);
  for (const auto& view : views) stack->addArrangedSubview(view);
  return stack;
}

// |view|, laid out by constraints only.
template <class View>
std::shared_ptr<View> ContactsConstrained(std::shared_ptr<View> view) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

// |view| added to |root|, filling it from the safe area's top down, as the
// screens' tables do.
inline void ContactsFillBelowSafeArea(platform::uikit::UIView& root,
                                      const std::shared_ptr<platform::uikit::UIView>& view) {
  using platform::uikit::NSLayoutConstraint;
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  root.addSubview(view);
  NSLayoutConstraint::activateConstraints({
      view->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      view->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      view->topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      view->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
  });
}

#endif  // QUORVEL_CONTACTS_CONTACTSSTACK_H_
