// The text of an FFmpeg error code, for the media writers' error reports.
#ifndef PLATFORM_MEDIA_AV_ERROR_H_
#define PLATFORM_MEDIA_AV_ERROR_H_

extern "C" {
#include <libavutil/error.h>
}

#include <string>

namespace platform::media {

inline std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_AV_ERROR_H_
