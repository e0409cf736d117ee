// The one-pixel line under a list row, in the theme's separator colour and
// inset from the row's edges. The toolkit's tables draw no separators of
// their own, so the rows that want one carry it.
#ifndef QUORVEL_CONVERSATION_QUORVELROWSEPARATOR_H_
#define QUORVEL_CONVERSATION_QUORVELROWSEPARATOR_H_

#include <memory>

#include "platform/uikit/table_view_cell.h"

// Adds the line at the bottom of |cell|'s content view, |left| points from
// its leading edge and |right| from its trailing edge; the view returned is the line.
std::shared_ptr<platform::uikit::UIView> QuorvelAddRowSeparator(
    platform::uikit::UITableViewCell& cell, double left, double right);

#endif  // QUORVEL_CONVERSATION_QUORVELROWSEPARATOR_H_
