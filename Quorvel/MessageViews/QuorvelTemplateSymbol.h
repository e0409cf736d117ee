// A system symbol drawn in its view's tint, as every message view shows its
// symbols; null when the catalog gives none.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELTEMPLATESYMBOL_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELTEMPLATESYMBOL_H_

#include <memory>
#include <string>

#include "platform/graphics/image.h"

inline std::shared_ptr<platform::uikit::UIImage> templateSymbol(const std::string& name) {
  auto image = platform::uikit::UIImage::systemImageNamed(name);
  return image ? image->withRenderingMode(platform::uikit::UIImageRenderingMode::alwaysTemplate)
               : nullptr;
}

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELTEMPLATESYMBOL_H_
