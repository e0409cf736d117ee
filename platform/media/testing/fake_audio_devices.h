// Recorders and players for tests. A fake recorder counts recorded time on
// the main queue's clock (virtual in tests) and writes an empty file at its
// path when it starts, so code that sends or deletes the recording finds one.
// A fake player plays for its duration on that clock and then reports its
// finish, unless the test ends it first.
#ifndef PLATFORM_MEDIA_TESTING_FAKE_AUDIO_DEVICES_H_
#define PLATFORM_MEDIA_TESTING_FAKE_AUDIO_DEVICES_H_

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/global_queues.h"
#include "platform/media/audio_player.h"
#include "platform/media/audio_recorder.h"

namespace platform::media::testing {

inline dispatch::TimePoint MainClockNow() { return dispatch::MainQueue().clock().Now(); }
inline double SecondsOf(dispatch::Duration duration) {
  return std::chrono::duration<double>(duration).count();
}

class FakeAudioRecorder : public AudioRecorder {
 public:
  FakeAudioRecorder(std::string path, AudioRecorderSettings settings)
      : settings(settings), path_(std::move(path)) {}

  const std::string& path() const override { return path_; }
  bool prepareToRecord() override {
    ++prepares;
    return !refusePrepare;
  }
  bool record() override {
    ++records;
    if (refuseRecord || stopped) return false;
    if (!recording_) {
      std::ofstream(path_, std::ios::app);
      recording_ = true;
      started_at_ = MainClockNow();
    }
    return true;
  }
  void pause() override {
    ++pauses;
    if (!recording_) return;
    banked_ += MainClockNow() - started_at_;
    recording_ = false;
  }
  void stop() override {
    ++stops;
    recording_ = false;
    banked_ = {};
    stopped = true;
  }
  bool isRecording() const override { return recording_; }
  double currentTime() const override {
    if (stopped) return 0;
    return SecondsOf(banked_ + (recording_ ? MainClockNow() - started_at_ : dispatch::Duration{}));
  }

  AudioRecorderSettings settings;
  bool refusePrepare = false;
  bool refuseRecord = false;
  bool stopped = false;
  int prepares = 0;
  int records = 0;
  int pauses = 0;
  int stops = 0;

 private:
  std::string path_;
  bool recording_ = false;
  dispatch::TimePoint started_at_;
  dispatch::Duration banked_{};
};

class FakeAudioPlayer : public AudioPlayer, public std::enable_shared_from_this<FakeAudioPlayer> {
 public:
  FakeAudioPlayer(std::string path, double duration)
      : duration_(duration), path_(std::move(path)) {}

  const std::string& path() const override { return path_; }
  bool prepareToPlay() override { return true; }
  bool play() override {
    ++plays;
    if (refusePlay) return false;
    playing_ = true;
    std::weak_ptr<FakeAudioPlayer> weak = weak_from_this();
    end_.Cancel();
    end_ = dispatch::MainQueue().AsyncAfter(dispatch::Seconds(duration_), [weak] {
      if (auto self = weak.lock()) self->finish(true);
    });
    return true;
  }
  void pause() override {
    playing_ = false;
    end_.Cancel();
  }
  void stop() override {
    ++stops;
    playing_ = false;
    end_.Cancel();
  }
  bool isPlaying() const override { return playing_; }
  double duration() const override { return duration_; }
  double currentTime() const override { return 0; }
  void setOnFinish(std::function<void(bool)> onFinish) override {
    on_finish_ = std::move(onFinish);
  }

  // Playback ends by itself now.
  void finish(bool successfully) {
    if (!playing_) return;
    playing_ = false;
    end_.Cancel();
    if (on_finish_) on_finish_(successfully);
  }

  bool refusePlay = false;
  int plays = 0;
  int stops = 0;

 private:
  double duration_;
  std::string path_;
  bool playing_ = false;
  dispatch::TaskHandle end_;
  std::function<void(bool)> on_finish_;
};

// Installs factories that make fakes and keeps every one made, newest last.
// A player is made only for a file that exists; it plays |playerDuration|.
class FakeAudioDevices {
 public:
  FakeAudioDevices()
      : recorder_factory_([this](const std::string& path, const AudioRecorderSettings& settings) {
          if (refuseRecorder) return std::shared_ptr<AudioRecorder>();
          auto recorder = std::make_shared<FakeAudioRecorder>(path, settings);
          recorders.push_back(recorder);
          return std::shared_ptr<AudioRecorder>(recorder);
        }),
        player_factory_([this](const std::string& path) {
          if (!std::ifstream(path).good()) return std::shared_ptr<AudioPlayer>();
          auto player = std::make_shared<FakeAudioPlayer>(path, playerDuration);
          players.push_back(player);
          return std::shared_ptr<AudioPlayer>(player);
        }) {}

  bool refuseRecorder = false;
  double playerDuration = 3;
  std::vector<std::shared_ptr<FakeAudioRecorder>> recorders;
  std::vector<std::shared_ptr<FakeAudioPlayer>> players;

 private:
  ScopedAudioRecorderFactory recorder_factory_;
  ScopedAudioPlayerFactory player_factory_;
};

}  // namespace platform::media::testing

#endif  // PLATFORM_MEDIA_TESTING_FAKE_AUDIO_DEVICES_H_
