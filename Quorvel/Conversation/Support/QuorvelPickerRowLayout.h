// The row both pickers list with: a round 44-point avatar 16 points from the
// leading edge, and a title over a second line in a stack 12 points after
// it, up to 16 points before the trailing edge, all centred vertically.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELPICKERROWLAYOUT_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELPICKERROWLAYOUT_H_

#include <memory>

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

inline constexpr double kQuorvelPickerAvatarSide = 44;

// The vertical stack of |title| over |subtitle|, 3 points apart.
std::shared_ptr<platform::uikit::UIView> QuorvelPickerTextStack(
    const std::shared_ptr<platform::uikit::UILabel>& title,
    const std::shared_ptr<platform::uikit::UILabel>& subtitle);
// Rounds |avatar| and places it and |texts| in |cell|'s content view.
void QuorvelLayOutPickerRow(platform::uikit::UITableViewCell& cell,
                            const std::shared_ptr<platform::uikit::UIImageView>& avatar,
                            const std::shared_ptr<platform::uikit::UIView>& texts);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELPICKERROWLAYOUT_H_
