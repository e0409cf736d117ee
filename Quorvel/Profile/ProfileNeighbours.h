// What the profile screens take from outside their family: the pages of the
// profile tab that other work builds (each made with the tab's store), the
// avatar picker, and the loader of avatar images.
#ifndef QUORVEL_PROFILE_PROFILENEIGHBOURS_H_
#define QUORVEL_PROFILE_PROFILENEIGHBOURS_H_

#include <functional>
#include <memory>
#include <string>

#include "Quorvel/Profile/ProfileAvatarPicker.h"
#include "Quorvel/Profile/ProfileAvatarRefresh.h"
#include "platform/uikit/view_controller.h"

class QuorvelSessionStore;

struct ProfileNeighbours {
  using Screen = std::shared_ptr<platform::uikit::UIViewController>;
  using Store = std::shared_ptr<QuorvelSessionStore>;

  std::function<Screen(Store)> settings;
  // The personal QR code of a user id, shown under a name.
  std::function<Screen(Store, const std::string& userId, const std::string& name)> qrCode;
  std::function<Screen(Store)> storage;
  // None: the avatar row cannot pick.
  std::shared_ptr<ProfileAvatarPicker> avatarPicker;
  ProfileAvatarRefresh::Load avatarLoad = ProfileAvatarRefresh::sharedLoader();
};

#endif  // QUORVEL_PROFILE_PROFILENEIGHBOURS_H_
