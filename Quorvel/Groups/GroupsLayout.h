// Layout and image pieces the group screens share: a table under the safe
// area, a table header at its fitting height, and an image view fed by a
// remote image binding.
#ifndef QUORVEL_GROUPS_GROUPSLAYOUT_H_
#define QUORVEL_GROUPS_GROUPSLAYOUT_H_

#include <memory>
#include <optional>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/table_view.h"

namespace groups {

// Pins |view| to |root|'s sides and bottom and to the top of its safe area.
void PinBelowSafeArea(platform::uikit::UIView& view, platform::uikit::UIView& root);

// The table keeps a header's height once it has one (and gives it its own
// width): |header| gets its fitting height, again whenever that changes, so
// a change of its texts resizes it.
void FitTableHeader(platform::uikit::UITableView& table,
                    const std::shared_ptr<platform::uikit::UIView>& header);

// What a binding does to |view|: the image at *|placeholder| until one
// arrives, which is shown filling a circle |roundSide| across when given.
// |placeholder| must outlive the binding (both are members of one view).
QuorvelRemoteImageBinding::View ImageViewBinding(
    const std::shared_ptr<platform::uikit::UIImageView>& view,
    const std::shared_ptr<platform::uikit::UIImage>* placeholder,
    std::optional<double> roundSide = std::nullopt);

}  // namespace groups

#endif  // QUORVEL_GROUPS_GROUPSLAYOUT_H_
