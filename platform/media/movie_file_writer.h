// Writes pictures into a QuickTime movie (.mov) as one H.264 video track,
// through FFmpeg and the x264 encoder Debian builds it with: the maker of
// generated test video. Pictures are handed over as 32-bit BGRA pixels.
// A movie that is not finished, or fails on the way, leaves no file behind.
// Not thread-safe; one thread at a time.
#ifndef PLATFORM_MEDIA_MOVIE_FILE_WRITER_H_
#define PLATFORM_MEDIA_MOVIE_FILE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::media {

struct MovieSettings {
  int width = 0;  // pixels, even
  int height = 0;
  int averageBitRate = 0;     // bits per second
  int expectedFrameRate = 0;  // pictures per second; the last one is shown this long
};

class MovieFileWriter {
 public:
  // Null, with |error| set when given, when the settings are unusable, the
  // encoder refuses them or the file cannot be made.
  static std::unique_ptr<MovieFileWriter> Create(const std::string& path,
                                                 const MovieSettings& settings,
                                                 std::string* error = nullptr);
  // Removes the file when finish() was not called or did not succeed.
  virtual ~MovieFileWriter() = default;

  // One picture of width × height pixels whose rows are |bytesPerRow| apart,
  // on screen from |seconds| into the movie, which must be later than the
  // picture before. False, with error() set, when it cannot be taken; the
  // movie is then lost.
  virtual bool append(const uint8_t* bgra, size_t bytesPerRow, double seconds) = 0;
  // Flushes the encoder and completes the file; later calls fail. False, the
  // file removed, when nothing was appended or writing fails.
  virtual bool finish() = 0;
  // What went wrong last, for the log; empty while all is well.
  virtual const std::string& error() const = 0;
};

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_MOVIE_FILE_WRITER_H_
