// Ending a screen with a word to the person: the toast goes on the screen
// that comes to the top, since a toast lives on its screen's view.
#ifndef QUORVEL_GROUPS_POPSHOWINGTOAST_H_
#define QUORVEL_GROUPS_POPSHOWINGTOAST_H_

#include <string>

class BaseViewController;

// Pops |screen| (animated) and shows |message| on the screen that comes to
// the top, where the person sees it; without a navigation controller only
// the toast, on |screen|.
void PopShowingToast(BaseViewController& screen, const std::string& message);

#endif  // QUORVEL_GROUPS_POPSHOWINGTOAST_H_
