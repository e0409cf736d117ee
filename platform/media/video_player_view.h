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

inline constexpr char kVideoPlayerFailureText[] = "无法播放此视频";
inline constexpr char kVideoPlayerFailureIdentifier[] = "videoPlayerFailure";

class VideoPlayerView : public uikit::UIView {
 public:
  // A file path, or an http or https address.
  virtual const std::string& url() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual bool isPlaying() const = 0;
  // The file or address cannot be played: the player shows
  // kVideoPlayerFailureText instead of a picture and plays nothing.
  virtual bool failed() const { return false; }

 protected:
  VideoPlayerView() = default;
  explicit VideoPlayerView(uikit::NativeWidget* widget) : UIView(widget, nullptr) {}
};

using VideoPlayerViewFactory = std::function<std::shared_ptr<VideoPlayerView>(const std::string&)>;
using ScopedVideoPlayerViewFactory = foundation::ScopedOverride<VideoPlayerViewFactory>;

// A player view for |url| from the installed factory, else the system's. What
// cannot be played (no video, or frames too large to be shown) shows the
// player's own message.
std::shared_ptr<VideoPlayerView> MakeVideoPlayerView(const std::string& url);

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_VIDEO_PLAYER_VIEW_H_
