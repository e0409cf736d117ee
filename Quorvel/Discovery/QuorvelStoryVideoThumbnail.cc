/*
 * Asks for the video's frame at time zero and encodes it as JPEG, returning nothing when no frame
 * comes back.
 */
#include "Quorvel/Discovery/QuorvelStoryVideoThumbnail.h"

#include <chrono>

#include "platform/graphics/image_codec.h"
#include "platform/media/files/video_frame.h"

std::optional<std::string> makeStoryVideoThumbnail(const std::string& path) {
  std::shared_ptr<platform::uikit::UIImage> frame =
      platform::media::CopyVideoFrame(path, std::chrono::duration<double>(0));
  if (!frame) return std::nullopt;
  return platform::uikit::UIImageJPEGRepresentation(*frame, 0.82);
}
