// A press as the desktop's pointer makes it: it lands on the window at the
// place of a view, and the window's own hit test picks the widget that takes
// it, so a view that takes no touches lets it through to what lies beneath,
// as on screen. (The driver's taps go to the view they name.)
#ifndef TESTS_SUPPORT_UIKIT_DRIVER_POINTER_H_
#define TESTS_SUPPORT_UIKIT_DRIVER_POINTER_H_

#include <string>

#include "platform/graphics/geometry.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace quorvel::testing {

// A press and a release at |point| of the view found by |identifier|, then
// the main queue runs as after a tap; false when the view is not on screen.
bool PressThroughWindow(UIKitDriver& driver, const std::string& identifier,
                        platform::uikit::CGPoint point);

}  // namespace quorvel::testing

#endif  // TESTS_SUPPORT_UIKIT_DRIVER_POINTER_H_
