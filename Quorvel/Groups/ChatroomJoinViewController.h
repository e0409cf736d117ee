// Joining a chatroom by its id: the trimmed id is sent once per tap, the
// button is busy until the answer, and a join opens the chatroom's detail
// above this screen, which keeps the typed id.
#ifndef QUORVEL_GROUPS_CHATROOMJOINVIEWCONTROLLER_H_
#define QUORVEL_GROUPS_CHATROOMJOINVIEWCONTROLLER_H_

#include <memory>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Groups/ChannelScreens.h"
#include "Quorvel/Groups/QuorvelFormCard.h"
#include "platform/uikit/button.h"
#include "platform/uikit/text_field.h"

class ChatroomJoinViewController : public BaseViewController {
 public:
  ChatroomJoinViewController(std::shared_ptr<QuorvelSessionStore> store, ChannelScreens screens);

  void viewDidLoad() override;

  void join();
  bool isJoining() const { return isJoining_; }

  const std::shared_ptr<QuorvelFormCardScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::uikit::UITextField>& chatroomIdField() const {
    return chatroomIdField_;
  }
  const std::shared_ptr<platform::uikit::UIButton>& joinButton() const { return joinButton_; }

 private:
  void buildForm();

  const ChannelScreens screens_;
  const std::shared_ptr<QuorvelFormCardScrollView> scrollView_;
  const std::shared_ptr<platform::uikit::UITextField> chatroomIdField_;
  const std::shared_ptr<platform::uikit::UIButton> joinButton_;
  bool isJoining_ = false;
};

#endif  // QUORVEL_GROUPS_CHATROOMJOINVIEWCONTROLLER_H_
