// A person's presses on the rows of a table in the driver's window (a long
// press, a right click, a sideways drag), and the menu they open there: its
// items as a person reads them, a click on one, Escape. The presses are real
// mouse events on the widget under the row's middle, so a view inside the
// row that takes touches takes them first, as on screen.
#ifndef TESTS_SUPPORT_UIKIT_DRIVER_ROW_GESTURES_H_
#define TESTS_SUPPORT_UIKIT_DRIVER_ROW_GESTURES_H_

#include <string>
#include <vector>

#include "platform/uikit/index_path.h"
#include "platform/uikit/testing/native_events.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace quorvel::testing {

using platform::uikit::driving::OpenMenuItem;

// Each is false when there is no such table or the row is not in view.
// A press on the middle of |row| held |seconds| on the clock, then released.
bool longPressRow(UIKitDriver& driver, const std::string& table, platform::uikit::NSIndexPath row,
                  double seconds);
bool rightClickRow(UIKitDriver& driver, const std::string& table, platform::uikit::NSIndexPath row);
// A press on the middle of |row| released |dx| points to the right (left
// when negative).
bool dragRow(UIKitDriver& driver, const std::string& table, platform::uikit::NSIndexPath row,
             double dx);

// The items of the menu open over the window, separators left out; empty
// when none is open.
std::vector<OpenMenuItem> openMenuItems();
std::vector<std::string> openMenuTitles();
// A click on the open menu's enabled item |title|; false when there is none.
bool clickOpenMenuItem(UIKitDriver& driver, const std::string& title);
// Closes the open menu without choosing, as Escape does.
void closeOpenMenu(UIKitDriver& driver);

}  // namespace quorvel::testing

#endif  // TESTS_SUPPORT_UIKIT_DRIVER_ROW_GESTURES_H_
