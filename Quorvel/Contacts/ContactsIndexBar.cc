/*
 * Keeps a vertical stack of letter buttons in step with a list of titles and passes taps on to
 * onSelect. Create it with make(), which also puts the stack into the bar; the bare constructor
 * leaves it out.
 */
#include "Quorvel/Contacts/ContactsIndexBar.h"

#include "platform/uikit/button.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

// Starts hidden, in line with the empty title list; setTitles() shows the bar.
ContactsIndexBar::ContactsIndexBar() : stack_(std::make_shared<UIStackView>()) {
  setBackgroundColor(UIColor::clear());
  stack_->setAxis(UILayoutConstraintAxis::vertical);
  stack_->setAlignment(UIStackViewAlignment::fill);
  stack_->setTranslatesAutoresizingMaskIntoConstraints(false);
  setHidden(true);
}

std::shared_ptr<ContactsIndexBar> ContactsIndexBar::make() {
  // Filled once made: a view being made cannot be its subviews' superview.
  auto bar = std::make_shared<ContactsIndexBar>();
  bar->addSubview(bar->stack_);
  NSLayoutConstraint::activateConstraints({
      bar->stack_->leadingAnchor().constraintEqualToAnchor(bar->leadingAnchor()),
      bar->stack_->trailingAnchor().constraintEqualToAnchor(bar->trailingAnchor()),
      bar->stack_->centerYAnchor().constraintEqualToAnchor(bar->centerYAnchor()),
  });
  return bar;
}

void ContactsIndexBar::setTitles(const std::vector<std::string>& titles) {
  setHidden(titles.empty());
  // Equal titles keep their buttons. Visibility has been settled above, so returning here is
  // enough.
  if (titles == titles_) return;
  titles_ = titles;
  // Walks a copy, because removing a view changes the stack's own list during the loop.
  for (const auto& view : std::vector<std::shared_ptr<UIView>>(stack_->arrangedSubviews())) {
    stack_->removeArrangedSubview(view);
    view->removeFromSuperview();
  }
  for (size_t i = 0; i < titles_.size(); ++i) {
    auto letter = UIButton::make(UIButtonType::custom);
    letter->setTitle(titles_[i]);
    letter->setFont(UIFont::systemFont(11, UIFontWeight::semibold));
    letter->setTitleColor(UIColor::secondaryLabel());
    letter->setAccessibilityIdentifier("contacts.index." + titles_[i]);
    // The bar owns its buttons: the action never outlives it.
    letter->addAction(UIControlEventTouchUpInside, [this, title = titles_[i], position = int(i)] {
      // onSelect is read at the time of the tap, so it may be set or replaced after the titles.
      if (onSelect) onSelect(title, position);
    });
    stack_->addArrangedSubview(letter);
    letter->heightAnchor().constraintEqualToConstant(kLetterHeight)->setActive(true);
  }
  setNeedsLayout();
}
