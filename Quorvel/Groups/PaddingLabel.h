// A label with room around its text: the role badge of the member rows.
#ifndef QUORVEL_GROUPS_PADDINGLABEL_H_
#define QUORVEL_GROUPS_PADDINGLABEL_H_

#include "platform/uikit/geometry.h"
#include "platform/uikit/label.h"

class PaddingLabel : public platform::uikit::UILabel {
 public:
  PaddingLabel();

  platform::uikit::UIEdgeInsets contentInsets{2, 5, 2, 5};

  // The text's own size plus the insets; the text stays centred in the
  // label, so the insets show as the room around it.
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;
};

#endif  // QUORVEL_GROUPS_PADDINGLABEL_H_
