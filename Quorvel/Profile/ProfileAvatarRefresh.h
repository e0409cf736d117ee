// The signed-in user's avatar as the profile tab and the profile editing
// screen draw it in their first row. A refresh shows the default avatar at
// once and downloads the user's own only when its address changed; an answer
// for an address that is no longer wanted is dropped. The object belongs to
// its screen: once the screen is gone, so is the object, and a late answer
// finds nothing to write into.
#ifndef QUORVEL_PROFILE_PROFILEAVATARREFRESH_H_
#define QUORVEL_PROFILE_PROFILEAVATARREFRESH_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/image.h"
#include "platform/http/http_task.h"

class QuorvelSessionStore;

class ProfileAvatarRefresh : public std::enable_shared_from_this<ProfileAvatarRefresh> {
 public:
  using Image = std::shared_ptr<platform::uikit::UIImage>;
  // Starts loading the image at an address and answers on the main queue;
  // no task when it answered before returning.
  using Load = std::function<std::shared_ptr<platform::http::HttpTask>(
      const std::optional<std::string>& address, std::function<void(Image)> done)>;

  // The app's shared remote image loader.
  static Load sharedLoader();

  // |reloadRow| redraws the screen's avatar row after an answer was kept.
  ProfileAvatarRefresh(Load load, std::function<void()> reloadRow);

  // Main queue only.
  void refresh(QuorvelSessionStore& store);
  // Stops the download under way, if any.
  void cancel();

  const std::optional<std::string>& url() const { return url_; }
  const Image& image() const { return image_; }
  bool isLoading() const { return task_ != nullptr; }
  // Set by the editing screen around an avatar upload.
  void setURL(std::optional<std::string> url) { url_ = std::move(url); }
  void setImage(Image image) { image_ = std::move(image); }

  // The seed of the user's default avatar: the session's user id, else the
  // mobile number the store holds.
  static std::string avatarSeed(QuorvelSessionStore& store);

 private:
  Load load_;
  std::function<void()> reloadRow_;
  std::shared_ptr<platform::http::HttpTask> task_;
  std::optional<std::string> url_;
  Image image_;
};

#endif  // QUORVEL_PROFILE_PROFILEAVATARREFRESH_H_
