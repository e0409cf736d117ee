// What a sound or video file holds and how long it plays, read from its
// container by FFmpeg.
#ifndef PLATFORM_MEDIA_MEDIA_FILE_FACTS_H_
#define PLATFORM_MEDIA_MEDIA_FILE_FACTS_H_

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
};

// Absent when the file cannot be opened or holds no stream. Safe on any thread.
std::optional<MediaFileFacts> ReadMediaFileFacts(const std::string& path);

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_MEDIA_FILE_FACTS_H_
