// The last step of adding a friend: who the found user is (avatar, name,
// account line, verified badge, two info rows), the verification message
// to send, and the send button. A sent request returns to the root of the
// navigation stack; a failed one leaves the screen as it was for another try.
#ifndef QUORVEL_CONTACTS_ADDFRIENDPROFILEVIEWCONTROLLER_H_
#define QUORVEL_CONTACTS_ADDFRIENDPROFILEVIEWCONTROLLER_H_

#include <memory>
#include <string>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"
#include "platform/http/http_task.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/text_field.h"

// A forward declaration is enough for the shared_ptr that localUser returns; code that reads the
// record's fields needs the full definition.
struct QuorvelUserInfo;

// Instances must be owned by a shared_ptr before their view loads, because loading calls
// shared_from_this.
class AddFriendProfileViewController : public BaseViewController {
 public:
  // Serves twice: as the field's initial text and as the message sent when the field is blank.
  static constexpr char kDefaultReason[] = "你好，我想加你为好友";

  AddFriendProfileViewController(std::shared_ptr<QuorvelSessionStore> store,
                                 QuorvelUserSearchItem user);
  ~AddFriendProfileViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  // Refreshes name, avatar and badge from the local record; does nothing until the view is loaded.
  void storeDidChange() override;

  // Returns at once; the outcome arrives later as a toast, and on success with a pop to the root.
  void sendFriendRequest();

  const QuorvelUserSearchItem& user() const { return user_; }
  const std::shared_ptr<platform::uikit::UILabel>& nameLabel() const { return nameLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& accountLabel() const { return accountLabel_; }
  const std::shared_ptr<platform::uikit::UIImageView>& verifiedImageView() const {
    return verifiedImageView_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& avatarView() const { return avatarView_; }
  const std::shared_ptr<platform::uikit::UITextField>& reasonField() const { return reasonField_; }
  const std::shared_ptr<platform::uikit::UIButton>& sendButton() const { return sendButton_; }
  // True from the moment a request is handed to the store until its result is handled.
  bool isSending() const { return isSending_; }

 private:
  void setupViews();
  std::shared_ptr<platform::uikit::UIView> makeInfoRow(const std::string& title,
                                                       const std::string& value);
  std::string accountText() const;
  // May return null, which means the search item is all there is to show.
  std::shared_ptr<QuorvelUserInfo> localUser() const;
  void refreshVerifiedBadge();
  void loadAvatar();
  void setSending(bool sending);

  // Fixed after construction: store changes update the labels, not this copy.
  QuorvelUserSearchItem user_;
  std::shared_ptr<platform::uikit::UIScrollView> scrollView_;
  // Positioned by frame in viewDidLayoutSubviews, unlike the constrained scroll view around it.
  std::shared_ptr<platform::uikit::UIView> contentView_;
  std::shared_ptr<platform::uikit::UIStackView> mainStack_;
  std::shared_ptr<platform::uikit::UIImageView> avatarView_;
  std::shared_ptr<platform::uikit::UILabel> nameLabel_;
  std::shared_ptr<platform::uikit::UILabel> accountLabel_;
  std::shared_ptr<platform::uikit::UIImageView> verifiedImageView_;
  std::shared_ptr<platform::uikit::UITextField> reasonField_;
  std::shared_ptr<platform::uikit::UIButton> sendButton_;
  // The avatar download in progress; null when there was no address to load or the last load has
  // been delivered.
  std::shared_ptr<platform::http::HttpTask> avatarTask_;
  // Written by setSending alone, and read by sendFriendRequest to turn away a second request.
  bool isSending_ = false;
};

#endif  // QUORVEL_CONTACTS_ADDFRIENDPROFILEVIEWCONTROLLER_H_
