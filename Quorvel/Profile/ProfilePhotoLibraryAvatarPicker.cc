#include "Quorvel/Profile/ProfilePhotoLibraryAvatarPicker.h"

#include <utility>
#include <vector>

#include "platform/pickers/pickers.h"

using platform::pickers::ContentType;
using platform::pickers::PickedItem;

void ProfilePhotoLibraryAvatarPicker::pickImage(platform::uikit::UIViewController& presenter,
                                                Done done) {
  platform::pickers::PhotoPickerConfiguration configuration;
  configuration.filter = platform::pickers::PhotoFilter::images;
  configuration.selectionLimit = 1;
  platform::pickers::Pickers::shared().presentPhotoPicker(
      presenter, configuration, [done = std::move(done)](std::vector<PickedItem> items) {
        if (items.empty() || !items.front().hasItemConformingTo(ContentType::image)) {
          done(std::nullopt);
          return;
        }
        items.front().loadDataRepresentation(
            ContentType::image,
            [done](std::optional<std::string> data, std::optional<platform::pickers::PickerError>) {
              // An image that cannot be read (or is too large) still counts as
              // picked, so the screen can say it could not use it.
              done(Picked{std::move(data)});
            });
      });
}
