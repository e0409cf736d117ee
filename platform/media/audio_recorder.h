// Records the default sound input into an .m4a file as AAC. A recorder is
// made for one file; it records, pauses and resumes, and stop finishes the
// file. Main thread only.
#ifndef PLATFORM_MEDIA_AUDIO_RECORDER_H_
#define PLATFORM_MEDIA_AUDIO_RECORDER_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/scoped_override.h"

namespace platform::media {

enum class AudioQuality { min = 0, low = 32, medium = 64, high = 96, max = 127 };

struct AudioRecorderSettings {
  int sampleRate = 44100;
  int channels = 1;
  AudioQuality quality = AudioQuality::high;
};

class AudioRecorder {
 public:
  virtual ~AudioRecorder() = default;

  virtual const std::string& path() const = 0;
  // Opens the input and creates the file; false when either fails.
  virtual bool prepareToRecord() = 0;
  // Starts, or resumes after pause; prepares first when needed. False when
  // recording cannot start.
  virtual bool record() = 0;
  virtual void pause() = 0;
  // Finishes the file; the recorder cannot record again.
  virtual void stop() = 0;
  virtual bool isRecording() const = 0;
  // Seconds recorded so far, pauses not counted; 0 once stopped.
  virtual double currentTime() const = 0;
};

using AudioRecorderFactory = std::function<std::shared_ptr<AudioRecorder>(
    const std::string& path, const AudioRecorderSettings& settings)>;
using ScopedAudioRecorderFactory = foundation::ScopedOverride<AudioRecorderFactory>;

// A recorder for |path| from the installed factory, else the system's; null
// when the settings cannot be recorded.
std::shared_ptr<AudioRecorder> MakeAudioRecorder(const std::string& path,
                                                 const AudioRecorderSettings& settings);

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_AUDIO_RECORDER_H_
