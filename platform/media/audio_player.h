// Plays one sound file (a voice message: AAC in .m4a) on the default output.
// Main thread only; the end of playback is reported on the main queue.
#ifndef PLATFORM_MEDIA_AUDIO_PLAYER_H_
#define PLATFORM_MEDIA_AUDIO_PLAYER_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/scoped_override.h"

namespace platform::media {

class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;

  virtual const std::string& path() const = 0;
  virtual bool prepareToPlay() = 0;
  // Starts, or resumes after pause; false when the output cannot play.
  virtual bool play() = 0;
  virtual void pause() = 0;
  // Stops without reporting a finish; play starts again from the start.
  virtual void stop() = 0;
  virtual bool isPlaying() const = 0;
  // Seconds.
  virtual double duration() const = 0;
  virtual double currentTime() const = 0;
  // Called once per playback that ends by itself: true at the end of the
  // file, false when decoding or the output broke off.
  virtual void setOnFinish(std::function<void(bool successfully)> onFinish) = 0;
};

using AudioPlayerFactory = std::function<std::shared_ptr<AudioPlayer>(const std::string& path)>;
using ScopedAudioPlayerFactory = foundation::ScopedOverride<AudioPlayerFactory>;

// A player for the file at |path| from the installed factory, else the
// system's; null when the file holds no sound that can be played.
std::shared_ptr<AudioPlayer> MakeAudioPlayer(const std::string& path);

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_AUDIO_PLAYER_H_
