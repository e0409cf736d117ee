/*
 * Keeps a subview and its constraints until a shared_ptr owns this view, then puts both in place.
 */
#include "Quorvel/MessageViews/QuorvelLateContentView.h"

void QuorvelLateContentView::setLateContent(std::shared_ptr<platform::uikit::UIView> content,
                                            std::vector<platform::uikit::Constraint> constraints) {
  content_ = std::move(content);
  constraints_ = std::move(constraints);
}

void QuorvelLateContentView::attachContent() {
  // Repeated calls are harmless: content already here is skipped, and a view not yet shared tries
  // again later.
  if (!content_ || content_->superview().get() == this || weak_from_this().expired()) return;
  addSubview(content_);
  platform::uikit::NSLayoutConstraint::activateConstraints(constraints_);
}

void QuorvelLateContentView::didMoveToSuperview() { attachContent(); }

void QuorvelLateContentView::layoutSubviews() {
  attachContent();
  UIView::layoutSubviews();
}
