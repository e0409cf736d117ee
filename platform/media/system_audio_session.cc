// The desktop's audio session: nothing to negotiate, so settings always
// hold; recording is allowed exactly when there is a sound input.
#include <QAudioDevice>
#include <QMediaDevices>

#include "platform/dispatch/global_queues.h"
#include "platform/media/audio_session.h"
#include "platform/media/media_backend.h"
#include "platform/media/media_module.h"

namespace platform::media {
namespace {

class SystemAudioSession : public AudioSession {
 public:
  bool setCategory(AudioSessionCategory, AudioSessionMode, unsigned) override { return true; }
  bool setActive(bool, bool) override { return true; }
  RecordPermission recordPermission() override {
    return hasSoundInput() ? RecordPermission::granted : RecordPermission::denied;
  }
  bool hasSoundInput() override {
    EnsureMediaBackend();
    return !QMediaDevices::audioInputs().isEmpty();
  }
  void requestRecordPermission(std::function<void(bool granted)> completion) override {
    const bool granted = recordPermission() == RecordPermission::granted;
    dispatch::MainQueue().Async(
        [completion = std::move(completion), granted] { completion(granted); });
  }
};

}  // namespace

AudioSession& QtSystemAudioSession() {
  static SystemAudioSession session;
  return session;
}

}  // namespace platform::media
