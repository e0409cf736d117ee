/*
 * Walks from the touched view up through its superviews and refuses the touch at the first control
 * or at the contact view.
 */
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardTouch.h"

#include <memory>

#include "platform/uikit/control.h"
#include "platform/uikit/view.h"

namespace ui = platform::uikit;

bool cardTapAcceptsTouch(const ui::UIView* touched, const ui::UIView* contactView) {
  // Keeps the superview alive while the raw pointer stands on it.
  std::shared_ptr<const ui::UIView> holder;
  for (const ui::UIView* view = touched; view != nullptr;) {
    if (dynamic_cast<const ui::UIControl*>(view) != nullptr) return false;
    if (contactView != nullptr && view == contactView) return false;
    holder = view->superview();
    view = holder.get();
  }
  return true;
}
