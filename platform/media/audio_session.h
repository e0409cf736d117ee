// The process's audio session: what the app is about to do with sound, and
// the permission to record. The desktop has no session to negotiate with
// other apps, so category and activation only succeed or fail, and record
// permission has no prompt: it is granted when the system has a sound input,
// else denied (and hasSoundInput tells the two apart). Main thread only;
// completions run on the main queue.
#ifndef PLATFORM_MEDIA_AUDIO_SESSION_H_
#define PLATFORM_MEDIA_AUDIO_SESSION_H_

#include <functional>

#include "platform/foundation/scoped_override.h"

namespace platform::media {

enum class AudioSessionCategory { ambient, playback, record, playAndRecord };
enum class AudioSessionMode { defaultMode, measurement, spokenAudio };
enum AudioSessionOptions : unsigned {
  kAudioSessionNoOptions = 0,
  kAudioSessionDuckOthers = 1 << 0,
};

enum class RecordPermission { undetermined, denied, granted };

class AudioSession {
 public:
  virtual ~AudioSession() = default;

  // The installed session (ScopedAudioSession), else the system's.
  static AudioSession& shared();

  // False when the session refuses; the previous setting then stays.
  virtual bool setCategory(AudioSessionCategory category, AudioSessionMode mode,
                           unsigned options) = 0;
  // |notifyOthersOnDeactivation| only matters when |active| is false.
  virtual bool setActive(bool active, bool notifyOthersOnDeactivation) = 0;

  virtual RecordPermission recordPermission() = 0;
  // |completion| gets whether recording is allowed now.
  virtual void requestRecordPermission(std::function<void(bool granted)> completion) = 0;
  // A microphone or other sound input exists.
  virtual bool hasSoundInput() = 0;
};

using ScopedAudioSession = foundation::ScopedOverride<AudioSession*>;

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_AUDIO_SESSION_H_
