// Where the profile editing screen gets a new avatar from: a picker of one
// image from the photo library, shown over the screen.
#ifndef QUORVEL_PROFILE_PROFILEAVATARPICKER_H_
#define QUORVEL_PROFILE_PROFILEAVATARPICKER_H_

#include <functional>
#include <optional>
#include <string>

#include "platform/uikit/view_controller.h"

class ProfileAvatarPicker {
 public:
  // What was picked: the item's bytes, or none when an image was picked but
  // could not be read.
  struct Picked {
    std::optional<std::string> data;
  };
  // Nothing picked: cancelled, or the item is not an image.
  using Done = std::function<void(std::optional<Picked>)>;

  virtual ~ProfileAvatarPicker() = default;
  // Presents the picker over |presenter| and answers once, on any thread,
  // after it was dismissed.
  virtual void pickImage(platform::uikit::UIViewController& presenter, Done done) = 0;
};

#endif  // QUORVEL_PROFILE_PROFILEAVATARPICKER_H_
