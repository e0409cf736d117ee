// "我的二维码": the signed-in user's QR code (their user link) under their
// avatar, name and id, saved as a picture into the photo library, and the
// id copied for pasting. Everything shown is worked out once, at load.
#ifndef QUORVEL_PROFILE_QUORVELQRCODEVIEWCONTROLLER_H_
#define QUORVEL_PROFILE_QUORVELQRCODEVIEWCONTROLLER_H_

#include <memory>
#include <string>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Profile/ProfileAvatarRefresh.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

class QuorvelQRCodeViewController : public BaseViewController {
 public:
  static constexpr double kQRCodeSide = 276;

  QuorvelQRCodeViewController(
      std::shared_ptr<QuorvelSessionStore> store, std::string userId, std::string displayName,
      ProfileAvatarRefresh::Load avatarLoad = ProfileAvatarRefresh::sharedLoader());
  ~QuorvelQRCodeViewController() override;

  void viewDidLoad() override;

  void saveQRCode();
  void copyUserId();

  // The name line and the id line as the page shows them.
  std::string nameText() const;
  std::string idText() const;

  const std::shared_ptr<platform::uikit::UIImageView>& qrImageView() const { return qrImageView_; }
  const std::shared_ptr<platform::uikit::UIImageView>& avatarView() const { return avatarView_; }

 private:
  void buildPage();
  // Places every part for a page body of |bounds|.
  void layoutPage(platform::uikit::CGRect bounds);
  void startAvatarDownload();
  void writeToPhotoLibrary();

  const std::string userId_;
  const std::string displayName_;
  ProfileAvatarRefresh::Load avatarLoad_;
  std::shared_ptr<platform::uikit::UIView> body_;
  std::shared_ptr<platform::uikit::UIScrollView> scrollView_;
  std::shared_ptr<platform::uikit::UIImageView> avatarView_;
  std::shared_ptr<platform::uikit::UIImageView> qrImageView_;
  std::shared_ptr<platform::uikit::UIView> qrCard_;
  std::shared_ptr<platform::uikit::UILabel> nameLabel_;
  std::shared_ptr<platform::uikit::UILabel> idLabel_;
  std::shared_ptr<platform::uikit::UILabel> hintLabel_;
  std::shared_ptr<platform::uikit::UIButton> copyButton_;
  std::shared_ptr<platform::http::HttpTask> avatarTask_;
};

#endif  // QUORVEL_PROFILE_QUORVELQRCODEVIEWCONTROLLER_H_
