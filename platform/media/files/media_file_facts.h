// What a sound or video file holds and how long it plays, read from its
// container by FFmpeg.
#ifndef PLATFORM_MEDIA_FILES_MEDIA_FILE_FACTS_H_
#define PLATFORM_MEDIA_FILES_MEDIA_FILE_FACTS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace platform::media {

struct MediaFileFacts {
  double duration = 0;  // seconds
  bool hasAudio = false;
  bool hasVideo = false;
  int sampleRate = 0;  // of the first sound stream
  int channels = 0;
  std::string audioCodec;  // FFmpeg's name ("aac")
  int width = 0;           // of the first video stream, as stored
  int height = 0;
  int64_t videoFrames = 0;  // as the container counts them; 0 when it does not
  std::string videoCodec;   // FFmpeg's name ("h264")
  std::string majorBrand;   // of an ISO or QuickTime file ("qt  ", "isom", "M4A ")
};

// Absent when the file cannot be opened or holds no stream. Safe on any thread.
std::optional<MediaFileFacts> ReadMediaFileFacts(const std::string& path);

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_FILES_MEDIA_FILE_FACTS_H_
