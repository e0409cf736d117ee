// Ending a screen with a word to the person: the toast goes on the screen
// that comes to the top, since a toast lives on its screen's view.
#ifndef QUORVEL_GROUPS_POPSHOWINGTOAST_H_
#define QUORVEL_GROUPS_POPSHOWINGTOAST_H_

#include <memory>
#include <string>

class BaseViewController;
namespace platform::uikit {
class UIViewController;
}

// Pops |screen| (animated) and shows |message| on the screen that comes to
// the top, where the person sees it; without a navigation controller only
// the toast, on |screen|.
void PopShowingToast(BaseViewController& screen, const std::string& message);

// A finished form gives way to what it made: |next| takes |screen|'s place
// in the navigation stack (animated), so that Back does not bring the filled
// form up again, and |message| shows on |next|. Without a navigation
// controller only the toast, on |screen|.
void ReplaceShowingToast(BaseViewController& screen,
                         std::shared_ptr<platform::uikit::UIViewController> next,
                         const std::string& message);

#endif  // QUORVEL_GROUPS_POPSHOWINGTOAST_H_
