// The form that creates a channel: a name, an optional description and a
// visibility (public or private, sent as the channel's status 0 or 1). One
// request at a time; on success the new channel's detail opens above the
// form, which keeps what was typed.
#ifndef QUORVEL_GROUPS_CREATECHANNELVIEWCONTROLLER_H_
#define QUORVEL_GROUPS_CREATECHANNELVIEWCONTROLLER_H_

#include <memory>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Groups/ChannelScreens.h"
#include "Quorvel/Groups/QuorvelFormCard.h"
#include "platform/uikit/button.h"
#include "platform/uikit/segmented_control.h"
#include "platform/uikit/text_field.h"

class CreateChannelViewController : public BaseViewController {
 public:
  CreateChannelViewController(std::shared_ptr<QuorvelSessionStore> store, ChannelScreens screens);

  void viewDidLoad() override;

  void submit();
  bool isCreating() const { return isCreating_; }

  const std::shared_ptr<QuorvelFormCardScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::uikit::UITextField>& nameField() const { return nameField_; }
  const std::shared_ptr<platform::uikit::UITextField>& descriptionField() const {
    return descriptionField_;
  }
  const std::shared_ptr<platform::uikit::UISegmentedControl>& visibilityControl() const {
    return visibilityControl_;
  }
  const std::shared_ptr<platform::uikit::UIButton>& createButton() const { return createButton_; }

 private:
  void buildForm();

  const ChannelScreens screens_;
  const std::shared_ptr<QuorvelFormCardScrollView> scrollView_;
  const std::shared_ptr<platform::uikit::UITextField> nameField_;
  const std::shared_ptr<platform::uikit::UITextField> descriptionField_;
  const std::shared_ptr<platform::uikit::UISegmentedControl> visibilityControl_;
  const std::shared_ptr<platform::uikit::UIButton> createButton_;
  bool isCreating_ = false;
};

#endif  // QUORVEL_GROUPS_CREATECHANNELVIEWCONTROLLER_H_
