// A stack of |views| with its axis, spacing and alignment, in one call, and
// a view made ready for constraints.
#ifndef QUORVEL_CONTACTS_CONTACTSSTACK_H_
#define QUORVEL_CONTACTS_CONTACTSSTACK_H_

#include <memory>
#include <vector>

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

#endif  // QUORVEL_CONTACTS_CONTACTSSTACK_H_
