// An audio session for tests: the permission and its answer are the test's,
// and refusals of category or activation can be set; calls are recorded.
#ifndef PLATFORM_MEDIA_TESTING_FAKE_AUDIO_SESSION_H_
#define PLATFORM_MEDIA_TESTING_FAKE_AUDIO_SESSION_H_

#include <functional>
#include <vector>

#include "platform/dispatch/global_queues.h"
#include "platform/media/audio_session.h"

namespace platform::media::testing {

class FakeAudioSession : public AudioSession {
 public:
  struct CategoryCall {
    AudioSessionCategory category;
    AudioSessionMode mode;
    unsigned options;
  };

  bool setCategory(AudioSessionCategory category, AudioSessionMode mode,
                   unsigned options) override {
    categories.push_back({category, mode, options});
    return !refuseCategory;
  }
  bool setActive(bool active, bool notifyOthersOnDeactivation) override {
    activations.push_back(active);
    if (!active) lastNotifiedOthers = notifyOthersOnDeactivation;
    if (refuseActivation && active) return false;
    isActive = active;
    return true;
  }
  RecordPermission recordPermission() override { return permission; }
  bool hasSoundInput() override { return soundInput; }
  // The answer is the test's |grantsRequest|, on the main queue.
  void requestRecordPermission(std::function<void(bool granted)> completion) override {
    ++permissionRequests;
    dispatch::MainQueue().Async([this, completion = std::move(completion)] {
      permission = grantsRequest ? RecordPermission::granted : RecordPermission::denied;
      completion(grantsRequest);
    });
  }

  RecordPermission permission = RecordPermission::granted;
  bool soundInput = true;
  bool grantsRequest = true;
  bool refuseCategory = false;
  bool refuseActivation = false;
  bool isActive = false;
  bool lastNotifiedOthers = false;
  int permissionRequests = 0;
  std::vector<CategoryCall> categories;
  std::vector<bool> activations;
};

}  // namespace platform::media::testing

#endif  // PLATFORM_MEDIA_TESTING_FAKE_AUDIO_SESSION_H_
