// The system's screen for watching one video: the player filling the
// screen on black, and a close button. Presenting it does not start
// playback; the presenter does, once the presentation has finished.
#ifndef PLATFORM_MEDIA_VIDEO_PLAYER_VIEW_CONTROLLER_H_
#define PLATFORM_MEDIA_VIDEO_PLAYER_VIEW_CONTROLLER_H_

#include <memory>
#include <string>

#include "platform/media/video_player_view.h"
#include "platform/uikit/view_controller.h"

namespace platform::media {

class VideoPlayerViewController : public uikit::UIViewController {
 public:
  // A file path, or an http or https address.
  explicit VideoPlayerViewController(std::string url);

  const std::string& url() const { return url_; }
  // Made with the view.
  const std::shared_ptr<VideoPlayerView>& player() const { return player_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewWillDisappear(bool animated) override;

 private:
  std::string url_;
  std::shared_ptr<VideoPlayerView> player_;
  std::shared_ptr<uikit::UIView> closeButton_;
};

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_VIDEO_PLAYER_VIEW_CONTROLLER_H_
