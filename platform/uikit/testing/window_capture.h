// For the toolkit's test driver: the window as a person sees it, in a PNG
// file.
#ifndef PLATFORM_UIKIT_TESTING_WINDOW_CAPTURE_H_
#define PLATFORM_UIKIT_TESTING_WINDOW_CAPTURE_H_

#include <string>

#include "platform/uikit/window.h"

namespace platform::uikit::driving {

// Grabs |window| into a PNG file at |path|; false when it could not be
// grabbed or written.
bool CaptureWindow(UIWindow& window, const std::string& path);

}  // namespace platform::uikit::driving

#endif  // PLATFORM_UIKIT_TESTING_WINDOW_CAPTURE_H_
