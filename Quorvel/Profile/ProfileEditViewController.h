// "编辑资料": the signed-in user's nickname and avatar, and the account's id
// and mobile number. A nickname is saved with one profile change and the
// screen closes; a picked avatar is encoded as JPEG, uploaded, and its
// address written into the profile, the screen staying open. While an upload
// runs, nothing else starts and store changes are not drawn; when it fails,
// the avatar shown before the pick comes back.
#ifndef QUORVEL_PROFILE_PROFILEEDITVIEWCONTROLLER_H_
#define QUORVEL_PROFILE_PROFILEEDITVIEWCONTROLLER_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Profile/ProfileAvatarRefresh.h"
#include "Quorvel/Profile/ProfileNeighbours.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"

class ProfileEditViewController : public BaseViewController,
                                  public platform::uikit::UITableViewDataSource,
                                  public platform::uikit::UITableViewDelegate,
                                  public platform::uikit::UITextFieldDelegate {
 public:
  static constexpr size_t kMaxNicknameLength = 32;

  ProfileEditViewController(std::shared_ptr<QuorvelSessionStore> store,
                            const ProfileNeighbours& neighbours);
  ~ProfileEditViewController() override;

  void viewDidLoad() override;
  void storeDidChange() override;

  void saveProfile();
  void presentAvatarPicker();
  // On the thread the picker answers on: decodes and encodes there, then
  // goes on with |screen| on the main queue, if it still exists.
  static void handlePickedImageData(std::weak_ptr<platform::uikit::UIViewController> screen,
                                    const std::optional<std::string>& data);
  void uploadAvatar(std::shared_ptr<platform::uikit::UIImage> image, std::string jpeg);

  // User-perceived characters of |text|.
  static size_t graphemeCount(const std::string& text);

  bool textFieldShouldReturn(platform::uikit::UITextField& field) override;
  int numberOfSections(platform::uikit::UITableView&) override { return 2; }
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView&, const platform::uikit::NSIndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(platform::uikit::UITableView&,
                                                 int section) override;
  std::shared_ptr<platform::uikit::UIView> viewForHeaderInSection(platform::uikit::UITableView&,
                                                                  int section) override;
  void didSelectRowAt(platform::uikit::UITableView&,
                      const platform::uikit::NSIndexPath& indexPath) override;

  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::uikit::UITextField>& displayNameField() const {
    return displayNameField_;
  }
  const std::string& originalDisplayName() const { return originalDisplayName_; }
  bool isSaving() const { return isSaving_; }
  bool isUploadingAvatar() const { return isUploadingAvatar_; }
  const ProfileAvatarRefresh& avatar() const { return *avatar_; }

 private:
  std::string ownNickname();
  void finishSave(const std::string& name, std::optional<int64_t> failure);
  void finishAvatarUpload(std::optional<int64_t> failure);
  void reloadAvatarRow();

  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::shared_ptr<platform::uikit::UITextField> displayNameField_;
  std::shared_ptr<platform::uikit::UIBarButtonItem> saveItem_;
  std::string originalDisplayName_;
  bool isSaving_ = false;
  bool isUploadingAvatar_ = false;
  std::shared_ptr<ProfileAvatarPicker> picker_;
  ProfileAvatarRefresh::Load avatarLoad_;
  std::shared_ptr<ProfileAvatarRefresh> avatar_;
  // What the avatar row showed before the upload under way; no image while
  // its download had not answered yet.
  std::optional<std::string> avatarURLBeforeUpload_;
  ProfileAvatarRefresh::Image avatarImageBeforeUpload_;
};

#endif  // QUORVEL_PROFILE_PROFILEEDITVIEWCONTROLLER_H_
