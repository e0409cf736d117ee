// The screen the window is on.
#ifndef PLATFORM_UIKIT_SCREEN_H_
#define PLATFORM_UIKIT_SCREEN_H_

#include "platform/graphics/geometry.h"

namespace platform::uikit {

class UIScreen {
 public:
  static UIScreen& main();
  // Device pixels per point.
  double scale() const;
  CGRect bounds() const;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_SCREEN_H_
