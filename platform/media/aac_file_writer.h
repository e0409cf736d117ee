// Writes sound into an MPEG-4 audio file (.m4a) as AAC, with FFmpeg's own
// encoder: the recorder's encoder, and the maker of generated test sound.
// Not thread-safe; one thread at a time.
#ifndef PLATFORM_MEDIA_AAC_FILE_WRITER_H_
#define PLATFORM_MEDIA_AAC_FILE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::media {

class AacFileWriter {
 public:
  // Null, with |error| set when given, when the file cannot be made or the
  // encoder refuses the format.
  static std::unique_ptr<AacFileWriter> Create(const std::string& path, int sampleRate,
                                               int channels, int bitRate,
                                               std::string* error = nullptr);
  virtual ~AacFileWriter() = default;

  // Interleaved signed 16-bit samples, |frames| per channel.
  virtual bool write(const int16_t* samples, size_t frames) = 0;
  // Flushes the encoder and closes the file; later writes fail. Called by the
  // destructor when not called before (the file is then still complete).
  virtual bool finish() = 0;
  // Seconds of sound written so far.
  virtual double writtenSeconds() const = 0;
};

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_AAC_FILE_WRITER_H_
