#include "Quorvel/Model/QuorvelImageMessageContent.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelUtilities.h"
#include "platform/uikit/image_codec.h"

namespace {

using platform::uikit::UIImage;

// Writes |bytes| to a file that did not exist before under |folder|, named
// img<milliseconds>.jpg (the next free number when that name is taken).
// Returns the path, also when the write failed.
std::string WriteNewImageFile(const std::string& folder, const std::optional<std::string>& bytes) {
  uint64_t ms = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
  std::string path;
  for (int attempt = 0; attempt < 1000; ++attempt, ++ms) {
    path = folder + "/img" + std::to_string(ms) + ".jpg";
    if (!bytes) {
      if (access(path.c_str(), F_OK) != 0) return path;
      continue;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return path;
    }
    size_t done = 0;
    while (done < bytes->size()) {
      ssize_t n = write(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fd);
    return path;
  }
  return path;
}

}  // namespace

std::shared_ptr<QuorvelImageMessageContent> QuorvelImageMessageContent::init(
    const std::shared_ptr<UIImage>& image) {
  auto content = std::make_shared<QuorvelImageMessageContent>();
  std::shared_ptr<UIImage> scaled = QuorvelUtilities::generateThumbnail(image, 1024, 1024);
  std::optional<std::string> jpeg;
  if (scaled) jpeg = platform::uikit::UIImageJPEGRepresentation(*scaled, 0.85);
  const std::string folder = QuorvelUtilities::getDocumentPathWithComponent("/IMG");
  content->setLocalPath(WriteNewImageFile(folder, jpeg));
  if (scaled) content->size = scaled->size();
  content->thumbnail_ = QuorvelUtilities::generateThumbnail(scaled, 120, 120);
  return content;
}

std::shared_ptr<UIImage> QuorvelImageMessageContent::thumbnail() const {
  if (!thumbnail_) {
    const std::string path = localPath();
    if (!path.empty()) {
      thumbnail_ = QuorvelUtilities::generateThumbnail(
          platform::uikit::ImageWithContentsOfFile(path), 120, 120);
    }
  }
  return thumbnail_;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelImageMessageContent::encode() const {
  auto payload = makeMediaPayload(getContentType(), QUORVEL_MEDIA_IMAGE, "[图片]");
  double w = size.width, h = size.height;
  if (w == 0 && h == 0) {
    const std::string path = localPath();
    if (auto picture = path.empty() ? nullptr : platform::uikit::ImageWithContentsOfFile(path)) {
      w = picture->size().width;
      h = picture->size().height;
    }
  }
  std::optional<std::string> parameter;
  if (thumbParameter && !thumbParameter->empty()) {
    parameter = thumbParameter;
  } else if (auto route = QuorvelIMService::sharedQuorvelIMService().imageThumbnailParameters();
             route && !route->empty()) {
    parameter = route;
  }
  if (parameter && w > 0 && h > 0) {
    payload->content = QuorvelJSON::dump({{"tp", *parameter}, {"w", w}, {"h", h}});
  } else if (auto thumb = thumbnail()) {
    payload->binaryContent = platform::uikit::UIImageJPEGRepresentation(*thumb, 0.45);
  }
  return payload;
}

void QuorvelImageMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  auto media = decodeMedia(payload);
  if (!media) return;
  if (media->binaryContent) thumbnail_ = platform::uikit::ImageWithData(*media->binaryContent);
  if (!media->content) return;
  const QuorvelJSON::Object o = QuorvelJSON::objectFromText(media->content);
  size = {QuorvelJSON::number(o, "w").value_or(0), QuorvelJSON::number(o, "h").value_or(0)};
  thumbParameter = QuorvelJSON::string(o, "tp");
}
