// A label with room around its text: the role badge of the member rows. In
// the groups namespace: the profile pages have a padding label of their own.
#ifndef QUORVEL_GROUPS_PADDINGLABEL_H_
#define QUORVEL_GROUPS_PADDINGLABEL_H_

#include "platform/graphics/geometry.h"
#include "platform/uikit/label.h"

namespace groups {

class PaddingLabel : public platform::uikit::UILabel {
 public:
  PaddingLabel();

  platform::uikit::UIEdgeInsets contentInsets{2, 5, 2, 5};

  // The text's own size plus the insets; the text stays centred in the
  // label, so the insets show as the room around it.
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;
};

}  // namespace groups

#endif  // QUORVEL_GROUPS_PADDINGLABEL_H_
