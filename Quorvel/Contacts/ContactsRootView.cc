/*
 * Runs the base layout first, then tells a screen held weakly, so the view does not keep its
 * screen alive.
 */
#include "Quorvel/Contacts/ContactsRootView.h"

std::shared_ptr<ContactsRootView> ContactsRootView::reportingTo(
    const std::shared_ptr<platform::uikit::UIViewController>& screen) {
  auto view = std::make_shared<ContactsRootView>();
  view->screen_ = screen;
  return view;
}

void ContactsRootView::layoutSubviews() {
  UIView::layoutSubviews();
  if (auto screen = screen_.lock()) screen->viewDidLayoutSubviews();
}
