/*
 * Builds a full-screen page around the player from MakeVideoPlayerView and a close button. Both
 * are made when the view loads and placed by the layout method, and playback is paused whenever
 * the page is about to disappear.
 */
#include "platform/media/video_player_view_controller.h"

#include "platform/uikit/button.h"

namespace platform::media {

VideoPlayerViewController::VideoPlayerViewController(std::string url) : url_(std::move(url)) {
  setModalPresentationStyle(uikit::UIModalPresentationStyle::fullScreen);
}

void VideoPlayerViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(uikit::UIColor::black());
  player_ = MakeVideoPlayerView(url_);
  player_->setAccessibilityIdentifier("videoPlayer");
  view()->addSubview(player_);
  auto close = uikit::UIButton::make(uikit::UIButtonType::system);
  close->setImage(uikit::UIImage::systemImageNamed("xmark.circle.fill"));
  close->setTintColor(uikit::UIColor::white());
  close->setAccessibilityIdentifier("videoPlayerCloseButton");
  close->setAccessibilityLabel("关闭");
  // The controller owns the button and the button owns this action, so a strong capture would keep
  // both alive for ever.
  std::weak_ptr<uikit::UIViewController> weak = weak_from_this();
  close->addAction(uikit::UIControlEventTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->dismiss(true);
  });
  closeButton_ = close;
  // Added after the player so that it lies above it and can be touched.
  view()->addSubview(closeButton_);
  viewDidLayoutSubviews();
}

void VideoPlayerViewController::viewDidLayoutSubviews() {
  // Until viewDidLoad has made the player there is nothing to place.
  if (!player_) return;
  const uikit::CGRect b = view()->bounds();
  player_->setFrame(b);
  // For a width of 390 the left edge is at 340, leaving 16 on the right.
  closeButton_->setFrame({b.width - 16 - 34, 12, 34, 34});
}

void VideoPlayerViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (player_) player_->pause();
}

}  // namespace platform::media
