/*
 * Keeps the first responder in one static pointer and passes the place on: the holder must agree
 * to resign before the next one is recorded and told.
 */
#include "platform/uikit/responder.h"

namespace platform::uikit {

UIResponder* UIResponder::current_ = nullptr;

UIResponder::~UIResponder() {
  if (current_ == this) current_ = nullptr;
}

bool UIResponder::becomeFirstResponder() {
  if (current_ == this) return true;
  if (!canBecomeFirstResponder()) return false;
  if (current_ != nullptr && !current_->resignFirstResponder()) return false;
  current_ = this;
  didBecomeFirstResponder();
  return true;
}

bool UIResponder::resignFirstResponder() {
  if (current_ != this) return true;
  // Cleared before the hook runs, so the hook already sees no first responder.
  current_ = nullptr;
  didResignFirstResponder();
  return true;
}

}  // namespace platform::uikit
