/*
 * Sets the backend variable before making the toolkit, keeping a value already set.
 */
#include "platform/media/media_backend.h"

#include <cstdlib>

#include "platform/uikit/qt_conversions.h"

namespace platform::media {

void EnsureMediaBackend() {
  setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
  uikit::EnsureToolkit();
}

}  // namespace platform::media
