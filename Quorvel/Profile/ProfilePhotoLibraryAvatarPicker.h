// The avatar picker of the app: the platform's photo picker limited to one
// image, whose bytes are read off the main thread.
#ifndef QUORVEL_PROFILE_PROFILEPHOTOLIBRARYAVATARPICKER_H_
#define QUORVEL_PROFILE_PROFILEPHOTOLIBRARYAVATARPICKER_H_

#include "Quorvel/Profile/ProfileAvatarPicker.h"

class ProfilePhotoLibraryAvatarPicker : public ProfileAvatarPicker {
 public:
  // Uses the installed pickers (platform::pickers::Pickers::shared()) at each pick.
  void pickImage(platform::uikit::UIViewController& presenter, Done done) override;
};

#endif  // QUORVEL_PROFILE_PROFILEPHOTOLIBRARYAVATARPICKER_H_
