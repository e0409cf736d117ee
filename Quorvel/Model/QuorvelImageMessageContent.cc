/*
 * Makes a picture message from an image and carries it to and from a payload. Making one scales
 * the picture, writes it as JPEG to a new file and keeps a small thumbnail. Encoding sends either
 * a thumbnail parameter with the picture's width and height or the thumbnail's own bytes, and
 * decoding takes whichever arrived. A thumbnail not yet held is made from the local file when
 * asked for, so encoding may read the disk.
 */
#include "Quorvel/Model/QuorvelImageMessageContent.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelUtilities.h"
#include "platform/graphics/image_codec.h"

namespace {

using platform::uikit::UIImage;

// How many numbers after the current millisecond a new picture may take
// before giving up.
constexpr int kNameAttempts = 1000;

// Creates a file under |folder| that did not exist before, named
// img<milliseconds>.jpg (the next free number when that name is taken), and
// writes |bytes| into it; without bytes the file stays empty, so that the name
// is still this picture's and no later one takes it. Returns the path, also
// when the write failed; absent when no name could be had.
std::optional<std::string> WriteNewImageFile(const std::string& folder,
                                             const std::optional<std::string>& bytes,
                                             platform::dispatch::WallTime now) {
  uint64_t ms = uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  // Stepping the number on a clash means two pictures made in millisecond 1000 become img1000.jpg
  // and img1001.jpg.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt, ++ms) {
    std::string path = folder + "/img" + std::to_string(ms) + ".jpg";
    // O_EXCL makes the check for an existing file and its creation one step, so two callers can't
    // get the same name.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return path;
    }
    size_t done = 0;
    while (bytes && done < bytes->size()) {
      ssize_t n = write(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // write() may take fewer bytes than asked, so the next round starts at the first one not yet
      // written.
      done += size_t(n);
    }
    close(fd);
    return path;
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<QuorvelImageMessageContent> QuorvelImageMessageContent::init(
    const std::shared_ptr<UIImage>& image, const platform::dispatch::Clock& clock) {
  std::shared_ptr<UIImage> scaled = QuorvelUtilities::generateThumbnail(image, 1024, 1024);
  std::optional<std::string> jpeg;
  if (scaled) jpeg = platform::uikit::UIImageJPEGRepresentation(*scaled, 0.85);
  const std::string folder = QuorvelUtilities::getDocumentPathWithComponent("/IMG");
  std::optional<std::string> path = WriteNewImageFile(folder, jpeg, clock.WallNow());
  if (!path) return nullptr;
  auto content = std::make_shared<QuorvelImageMessageContent>();
  content->setLocalPath(std::move(*path));
  if (scaled) content->size = scaled->size();
  content->setThumbnail(QuorvelUtilities::generateThumbnail(scaled, 120, 120));
  return content;
}

std::shared_ptr<UIImage> QuorvelImageMessageContent::thumbnail() const {
  std::shared_ptr<UIImage> held = thumbnail_.image();
  if (!held) {
    const std::string path = localPath();
    if (!path.empty()) {
      held = QuorvelUtilities::generateThumbnail(
          platform::uikit::ImageForScreenWithContentsOfFile(path), 120, 120);
      // Kept even though the method is const, so later calls need not read the file again.
      thumbnail_.setImage(held);
    }
  }
  return held;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelImageMessageContent::encode() const {
  auto payload = makeMediaPayload(getContentType(), QUORVEL_MEDIA_IMAGE, "[图片]");
  double w = size.width, h = size.height;
  // Measures read from the file serve this payload alone; the size member stays as it is.
  if (w == 0 && h == 0) {
    const std::string path = localPath();
    if (auto picture =
            path.empty() ? nullptr : platform::uikit::ImageForScreenWithContentsOfFile(path)) {
      w = picture->size().width;
      h = picture->size().height;
    }
  }
  std::optional<std::string> parameter;
  // An empty parameter counts as none, and the message's own goes before the one from the service.
  if (thumbParameter && !thumbParameter->empty()) {
    parameter = thumbParameter;
  } else if (auto route = QuorvelIMService::sharedQuorvelIMService().imageThumbnailParameters();
             route && !route->empty()) {
    parameter = route;
  }
  // A width of 300 with a height of 0 fails here, so the message falls back to JPEG bytes without
  // measures.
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
  if (media->binaryContent) thumbnail_.setBytes(*media->binaryContent);
  // Without content, size and thumbParameter keep their earlier values; with it, a missing measure
  // becomes 0.
  if (!media->content) return;
  const QuorvelJSON::Object o = QuorvelJSON::objectFromText(media->content);
  size = {QuorvelJSON::numberOrBoolean(o, "w").value_or(0),
          QuorvelJSON::numberOrBoolean(o, "h").value_or(0)};
  thumbParameter = QuorvelJSON::string(o, "tp");
}
