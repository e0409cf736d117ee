// Saving pictures where the person keeps their photos. On the desktop that
// is the pictures folder (XDG), subfolder "Quorvel"; adding needs no prompt,
// so add-only access is always authorized. Main thread only; completions
// run on the main queue.
#ifndef PLATFORM_PICKERS_PHOTO_LIBRARY_H_
#define PLATFORM_PICKERS_PHOTO_LIBRARY_H_

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/scoped_override.h"
#include "platform/graphics/image.h"

namespace platform::pickers {

enum class PhotoAuthorizationStatus { notDetermined, restricted, denied, authorized, limited };

class PhotoLibrary {
 public:
  virtual ~PhotoLibrary() = default;

  // The installed library (ScopedPhotoLibrary), else the system's.
  static PhotoLibrary& shared();

  virtual PhotoAuthorizationStatus addOnlyAuthorizationStatus() = 0;
  virtual void requestAddOnlyAuthorization(
      std::function<void(PhotoAuthorizationStatus)> completion) = 0;
  // Saves |image| as a PNG file; |completion| gets whether it was saved and
  // the file's path, or else why not.
  virtual void saveImage(
      const uikit::UIImage& image,
      std::function<void(bool saved, std::optional<std::string> pathOrError)> completion) = 0;
};

using ScopedPhotoLibrary = foundation::ScopedOverride<PhotoLibrary*>;

}  // namespace platform::pickers

#endif  // PLATFORM_PICKERS_PHOTO_LIBRARY_H_
