// Thumbnails and the sandbox path helpers shared by the contents and the IM
// bridge.
#ifndef QUORVEL_MODEL_QUORVELUTILITIES_H_
#define QUORVEL_MODEL_QUORVELUTILITIES_H_

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/image.h"

class QuorvelUtilities {
 public:
  // |image| scaled to fit a box of |width| by |height| with its aspect kept;
  // an image 2.4 times longer than wide (or wider than long) is shrunk to a
  // strip 100 across and cut to at most 240 along its length. Absent for an
  // absent image or a side that is not positive.
  static std::shared_ptr<platform::uikit::UIImage> generateThumbnail(
      const std::shared_ptr<platform::uikit::UIImage>& image, double width, double height);

  // A path stored under an earlier home folder of the application, moved
  // onto the current one; a path that exists, or does not lie in an
  // application container, is returned unchanged. An absent or empty path
  // gives the Documents folder.
  static std::string getSandBoxFilePath(const std::optional<std::string>& path);

  // Documents/<current user id>/<component>, made if missing.
  static std::string getDocumentPathWithComponent(const std::string& component);
};

#endif  // QUORVEL_MODEL_QUORVELUTILITIES_H_
