// Pictures are saved as PNG files in the desktop's pictures folder, in
// "Quorvel", named by the time of saving; the encoding and writing run off
// the main thread.
#include <QStandardPaths>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/dispatch/global_queues.h"
#include "platform/graphics/image_codec.h"
#include "platform/pickers/photo_library.h"
#include "platform/uikit/qt_conversions.h"

namespace platform::pickers {
namespace {

// Saves an image in three hops: the calling thread looks up the folder and wraps the bitmap, a
// user-initiated queue encodes and writes it, and the main queue runs the completion. Save reports
// failure as text and success as an absent value plus a path, and saveImage folds both into the
// one optional string the caller gets. Authorization is a constant, so nothing has to be requested
// before a save. The class has no fields, and its queued work captures values, not the object.
class SystemPhotoLibrary : public PhotoLibrary {
 public:
  PhotoAuthorizationStatus addOnlyAuthorizationStatus() override {
    return PhotoAuthorizationStatus::authorized;
  }
  void requestAddOnlyAuthorization(
      std::function<void(PhotoAuthorizationStatus)> completion) override {
    // Posted instead of called in place, so the answer arrives on the main queue whichever thread
    // asked.
    dispatch::MainQueue().Async(
        [completion = std::move(completion)] { completion(PhotoAuthorizationStatus::authorized); });
  }
  void saveImage(const uikit::UIImage& image,
                 std::function<void(bool, std::optional<std::string>)> completion) override {
    uikit::EnsureToolkit();
    const std::string folder =
        uikit::FromQString(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    // The reference |image| may be gone when the queue runs, so the work shares ownership of a new
    // image with the same bitmap, scale and orientation.
    auto bitmap =
        uikit::UIImage::imageWithCGImage(image.CGImage(), image.scale(), image.imageOrientation());
    dispatch::GlobalQueue(dispatch::QualityOfService::kUserInitiated)
        .Async([folder, bitmap, completion = std::move(completion)] {
          std::string path;
          std::optional<std::string> error = Save(folder, bitmap, path);
          dispatch::MainQueue().Async([completion, error, path] {
            // The string is the reason when the flag is false and the file's path when it is true.
            completion(!error.has_value(), error ? error : std::optional<std::string>(path));
          });
        });
  }

 private:
  // Where the file went in |path|, or why not.
  static std::optional<std::string> Save(const std::string& folder,
                                         const std::shared_ptr<uikit::UIImage>& image,
                                         std::string& path) {
    namespace fs = std::filesystem;
    if (folder.empty()) return "no pictures folder";
    if (image == nullptr) return "no image";
    const std::optional<std::string> png = uikit::UIImagePNGRepresentation(*image);
    if (!png) return "the image cannot be encoded";
    std::error_code ec;
    const fs::path dir = fs::path(folder) / "Quorvel";
    // A folder that already exists is not an error here, so |ec| is set only when it could not be
    // made.
    fs::create_directories(dir, ec);
    if (ec) return ec.message();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const fs::path target = dir / ("quorvel-" + std::to_string(ms) + ".png");
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(png->data(), std::streamsize(png->size()));
    // Closing flushes what is still buffered. A failed open, write or flush each leaves the stream
    // in a failed state, so the one test after it covers all three.
    out.close();
    if (!out) return "cannot write " + target.string();
    path = target.string();
    return std::nullopt;
  }
};

}  // namespace

PhotoLibrary& PhotoLibrary::shared() {
  // Built on the first call and kept until the program ends, so the reference handed to
  // InstalledOr does not dangle.
  static SystemPhotoLibrary library;
  return foundation::InstalledOr<PhotoLibrary>(library);
}

}  // namespace platform::pickers
