// Inside the toolkit only: what a table offers on one row, in the window.
// The row's menu is the delegate's context menu, each action with its image
// and destructive ones in red, followed by the row's swipe actions that the
// menu does not already hold under the same title (the desktop has no other
// way to reach a swipe with the pointer but a drag). A full swipe performs
// the first action of the side's configuration; a configuration that does
// not perform on a full swipe opens its actions as a menu instead.
#ifndef PLATFORM_UIKIT_TABLE_ROW_ACTIONS_H_
#define PLATFORM_UIKIT_TABLE_ROW_ACTIONS_H_

#include <optional>

#include "platform/graphics/geometry.h"
#include "platform/uikit/index_path.h"

namespace platform::uikit {

class UITableView;

// The property of a menu item's action that marks it destructive.
inline constexpr char kRowMenuDestructiveProperty[] = "uikitDestructive";

// The row shown under |point| of the table's view, if any.
std::optional<NSIndexPath> VisibleRowAt(const UITableView& table, CGPoint point);
// Opens the row's menu at |point| of the table's view; false when the row
// offers nothing.
bool PopUpRowMenu(UITableView& table, const NSIndexPath& row, CGPoint point);
// A full swipe of |row| showing its |leading| (else trailing) actions, begun
// at |point|; false when that side has none.
bool SwipeRow(UITableView& table, const NSIndexPath& row, bool leading, CGPoint point);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TABLE_ROW_ACTIONS_H_
