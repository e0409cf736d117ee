// Creating a group: a name, member ids typed as a comma-separated list, and
// up to four friends offered as quick picks that toggle their ids in that
// list. On success the group's conversation replaces the group list and
// this screen on the navigation stack; failures show under the form and as
// a toast.
#ifndef QUORVEL_GROUPS_CREATEGROUPCHATVIEWCONTROLLER_H_
#define QUORVEL_GROUPS_CREATEGROUPCHATVIEWCONTROLLER_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Groups/GroupsScreenMakers.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "platform/http/http_task.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/text_field.h"

class CreateGroupChatViewController : public BaseViewController {
 public:
  CreateGroupChatViewController(std::shared_ptr<QuorvelSessionStore> store,
                                GroupsScreenMakers makers);
  ~CreateGroupChatViewController() override;

  void viewDidLoad() override;

  // The ids of |text|: split at ASCII commas, trimmed, without empty pieces,
  // the user's own id or repeats, in the order of first appearance.
  std::vector<std::string> parseMemberIds(const std::string& text) const;
  static std::string groupCreationFailureText(int64_t code);

  void memberFieldChanged();
  void toggleMember(const std::string& userId);
  void createGroup();

  const std::vector<std::string>& selectedMemberIds() const { return selectedMemberIds_; }
  const std::shared_ptr<platform::uikit::UITextField>& nameField() const { return nameField_; }
  const std::shared_ptr<platform::uikit::UITextField>& membersField() const {
    return membersField_;
  }
  const std::shared_ptr<platform::uikit::UIButton>& createButton() const { return createButton_; }
  const std::shared_ptr<platform::uikit::UILabel>& selectedCountLabel() const {
    return selectedCountLabel_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& creationStatusLabel() const {
    return creationStatusLabel_;
  }

 private:
  struct Result {
    std::optional<std::string> groupId;
    int64_t code = 0;
  };

  void buildForm();
  std::shared_ptr<platform::uikit::UIView> styleTextField(platform::uikit::UITextField& field);
  void rebuildQuickPicks();
  std::shared_ptr<platform::uikit::UIButton> makeMemberButton(const QuorvelContactItem& contact);
  void refreshMemberButtons();
  void updateSelectedCount();
  void showStatus(const std::string& text);
  void setCreating(bool creating);
  void finishGroupCreation(const Result& result, const std::string& name);

  const GroupsScreenMakers makers_;
  std::shared_ptr<platform::uikit::UITextField> nameField_;
  std::shared_ptr<platform::uikit::UITextField> membersField_;
  std::shared_ptr<platform::uikit::UIButton> createButton_;
  std::shared_ptr<platform::uikit::UIScrollView> scrollView_;
  std::shared_ptr<platform::uikit::UIView> contentView_;
  std::shared_ptr<platform::uikit::UIStackView> mainStack_;
  std::shared_ptr<platform::uikit::UIStackView> quickPickStack_;
  std::shared_ptr<platform::uikit::UILabel> selectedCountLabel_;
  std::shared_ptr<platform::uikit::UILabel> creationStatusLabel_;
  std::vector<std::string> selectedMemberIds_;
  std::map<std::string, std::shared_ptr<platform::uikit::UIButton>> memberButtons_;
  std::map<std::string, std::shared_ptr<platform::http::HttpTask>> memberAvatarTasks_;
};

#endif  // QUORVEL_GROUPS_CREATEGROUPCHATVIEWCONTROLLER_H_
