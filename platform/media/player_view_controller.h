// A screen that plays one video with the player's own controls, to be shown
// as a child of another screen: it is given its player, fills its view with
// it, and plays or pauses only when told.
#ifndef PLATFORM_MEDIA_PLAYER_VIEW_CONTROLLER_H_
#define PLATFORM_MEDIA_PLAYER_VIEW_CONTROLLER_H_

#include <memory>

#include "platform/media/video_player_view.h"
#include "platform/uikit/view_controller.h"

namespace platform::media {

class PlayerViewController : public uikit::UIViewController {
 public:
  // The player shown; null until one is given. A new one replaces the old.
  const std::shared_ptr<VideoPlayerView>& player() const { return player_; }
  void setPlayer(std::shared_ptr<VideoPlayerView> player);

  void play();
  void pause();

 protected:
  void viewDidLoad() override;

 private:
  void install();

  std::shared_ptr<VideoPlayerView> player_;
};

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_PLAYER_VIEW_CONTROLLER_H_
