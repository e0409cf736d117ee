// A video with playback controls (play and pause, position), filling its
// bounds letter-boxed on black: the video preview's player. Main thread only.
#ifndef PLATFORM_MEDIA_VIDEO_PLAYER_VIEW_H_
#define PLATFORM_MEDIA_VIDEO_PLAYER_VIEW_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/scoped_override.h"
#include "platform/uikit/view.h"

namespace platform::media {

class VideoPlayerView : public uikit::UIView {
 public:
  // A file path, or an http or https address.
  virtual const std::string& url() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual bool isPlaying() const = 0;

 protected:
  VideoPlayerView() = default;
  explicit VideoPlayerView(uikit::NativeWidget* widget) : UIView(widget, nullptr) {}
};

using VideoPlayerViewFactory = std::function<std::shared_ptr<VideoPlayerView>(const std::string&)>;
using ScopedVideoPlayerViewFactory = foundation::ScopedOverride<VideoPlayerViewFactory>;

// A player view for |url| from the installed factory, else the system's. What
// cannot be played shows the player's own message.
std::shared_ptr<VideoPlayerView> MakeVideoPlayerView(const std::string& url);

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_VIDEO_PLAYER_VIEW_H_
