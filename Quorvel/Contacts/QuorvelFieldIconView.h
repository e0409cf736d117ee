// The icon at the leading edge of the app's rounded text fields: 40 by 48
// points whatever its frame, an 18-point image centred in it.
#ifndef QUORVEL_CONTACTS_QUORVELFIELDICONVIEW_H_
#define QUORVEL_CONTACTS_QUORVELFIELDICONVIEW_H_

#include <memory>

#include "platform/graphics/image.h"
#include "platform/uikit/view.h"

class QuorvelFieldIconView : public platform::uikit::UIView {
 public:
  static constexpr double kWidth = 40;
  static constexpr double kHeight = 48;

  // The view with |image| (none: an empty view) tinted in the secondary
  // text colour.
  static std::shared_ptr<QuorvelFieldIconView> make(
      std::shared_ptr<platform::uikit::UIImage> image);

  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize) const override {
    return {kWidth, kHeight};
  }
};

#endif  // QUORVEL_CONTACTS_QUORVELFIELDICONVIEW_H_
