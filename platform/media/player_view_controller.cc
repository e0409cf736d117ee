/*
 * Holds the player until the screen's view exists and places it there: setPlayer() and
 * viewDidLoad() both end in install(), so either may come first.
 */
#include "platform/media/player_view_controller.h"

namespace platform::media {

void PlayerViewController::setPlayer(std::shared_ptr<VideoPlayerView> player) {
  // Setting the same player again must not take it off the screen.
  if (player_ && player_ != player) player_->removeFromSuperview();
  player_ = std::move(player);
  if (isViewLoaded()) install();
}

void PlayerViewController::play() {
  if (player_) player_->play();
}

void PlayerViewController::pause() {
  if (player_) player_->pause();
}

void PlayerViewController::viewDidLoad() {
  view()->setBackgroundColor(uikit::UIColor::black());
  install();
}

void PlayerViewController::install() {
  if (!player_ || player_->superview() == view()) return;
  player_->setFrame(view()->bounds());
  player_->setAutoresizingMask(uikit::UIViewAutoresizingFill);
  view()->addSubview(player_);
}

}  // namespace platform::media
