// The pickers a screen presents: photos or videos, documents, and a photo
// from the camera. On the desktop the first two are the toolkit's file
// dialog with filters for the kind asked for. Completions run once, on the
// main queue, with nothing when the person cancelled. Main thread only.
#ifndef PLATFORM_PICKERS_PICKERS_H_
#define PLATFORM_PICKERS_PICKERS_H_

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/scoped_override.h"
#include "platform/graphics/image.h"
#include "platform/pickers/picked_item.h"

namespace platform::uikit {
class UIViewController;
}

namespace platform::pickers {

enum class PhotoFilter { images, videos, any };

struct PhotoPickerConfiguration {
  PhotoFilter filter = PhotoFilter::any;
  int selectionLimit = 1;  // 0 for no limit
};

struct DocumentPickerConfiguration {
  std::vector<ContentType> types = {ContentType::item};
  // The picked file is copied into the app's temporary folder first, so
  // the app keeps it even when the person moves the original.
  bool asCopy = true;
  bool allowsMultipleSelection = false;
};

class Pickers {
 public:
  virtual ~Pickers() = default;

  // The installed pickers (ScopedPickers), else the system's.
  static Pickers& shared();

  virtual void presentPhotoPicker(uikit::UIViewController& presenter,
                                  const PhotoPickerConfiguration& configuration,
                                  std::function<void(std::vector<PickedItem>)> completion) = 0;
  virtual void presentDocumentPicker(
      uikit::UIViewController& presenter, const DocumentPickerConfiguration& configuration,
      std::function<void(std::vector<std::string> paths)> completion) = 0;

  // A camera to take photos with exists.
  virtual bool isCameraAvailable() = 0;
  // The photo taken, as taken (not edited); null when cancelled or failed.
  virtual void presentCamera(uikit::UIViewController& presenter,
                             std::function<void(std::shared_ptr<uikit::UIImage>)> completion) = 0;
};

using ScopedPickers = foundation::ScopedOverride<Pickers*>;

}  // namespace platform::pickers

#endif  // PLATFORM_PICKERS_PICKERS_H_
