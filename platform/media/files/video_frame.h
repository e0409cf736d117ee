// The still of a video at a moment: the frame shown then, turned the way the
// file says the video is shown. The platform's stand-in for a media asset's
// image generator.
#ifndef PLATFORM_MEDIA_FILES_VIDEO_FRAME_H_
#define PLATFORM_MEDIA_FILES_VIDEO_FRAME_H_

#include <chrono>
#include <memory>
#include <string>

#include "platform/graphics/image.h"

namespace platform::media {

// The frame on screen |at| into the video of the file at |path| (the first
// one when the video starts later, the last one when it ends earlier), as an
// image of scale 1 whose orientation carries the video's quarter turn. Null
// when the file holds no video that can be decoded. Safe on any thread.
std::shared_ptr<uikit::UIImage> CopyVideoFrame(const std::string& path,
                                               std::chrono::duration<double> at);

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_FILES_VIDEO_FRAME_H_
