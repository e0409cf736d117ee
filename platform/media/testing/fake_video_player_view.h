// A video player view for tests: it records play and pause; installing
// FakeVideoPlayers makes every player view one of these and keeps them.
#ifndef PLATFORM_MEDIA_TESTING_FAKE_VIDEO_PLAYER_VIEW_H_
#define PLATFORM_MEDIA_TESTING_FAKE_VIDEO_PLAYER_VIEW_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/media/video_player_view.h"

namespace platform::media::testing {

class FakeVideoPlayerView : public VideoPlayerView {
 public:
  explicit FakeVideoPlayerView(std::string url) : url_(std::move(url)) {}

  const std::string& url() const override { return url_; }
  void play() override {
    ++plays;
    playing_ = true;
  }
  void pause() override {
    ++pauses;
    playing_ = false;
  }
  bool isPlaying() const override { return playing_; }

  int plays = 0;
  int pauses = 0;

 private:
  std::string url_;
  bool playing_ = false;
};

class FakeVideoPlayers {
 public:
  FakeVideoPlayers()
      : factory_([this](const std::string& url) {
          auto view = std::make_shared<FakeVideoPlayerView>(url);
          views.push_back(view);
          return std::shared_ptr<VideoPlayerView>(view);
        }) {}

  std::vector<std::shared_ptr<FakeVideoPlayerView>> views;

 private:
  ScopedVideoPlayerViewFactory factory_;
};

}  // namespace platform::media::testing

#endif  // PLATFORM_MEDIA_TESTING_FAKE_VIDEO_PLAYER_VIEW_H_
