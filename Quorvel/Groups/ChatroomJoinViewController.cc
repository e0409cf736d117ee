/*
 * Builds a one-field form and turns its id into a joined chatroom. A tap on the button runs
 * join(), which trims and checks the text, marks the form busy and asks the store to join. The
 * answer frees the form again, then either shows a failure toast or puts the detail screen, made
 * from the returned item, in the form's place. isJoining_ and the button's busy look change
 * together, so that one request runs at a time.
 */
#include "Quorvel/Groups/ChatroomJoinViewController.h"

#include <string>
#include <vector>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/ChatroomDetailViewController.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "Quorvel/Groups/PopShowingToast.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

ChatroomJoinViewController::ChatroomJoinViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                       ChannelScreens screens)
    : BaseViewController(std::move(store)),
      screens_(std::move(screens)),
      scrollView_(std::make_shared<QuorvelFormCardScrollView>(12)),
      chatroomIdField_(std::make_shared<UITextField>()),
      joinButton_(UIButton::make(UIButtonType::system)) {}

void ChatroomJoinViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  navigationItem().setTitle("加入聊天室");
  buildForm();
}

void ChatroomJoinViewController::buildForm() {
  auto icon = std::make_shared<UIImageView>(UIImage::systemImageNamed("person.3.sequence"));
  icon->setTintColor(Theme::accent());
  icon->setContentMode(UIViewContentMode::scaleAspectFit);
  icon->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto title = std::make_shared<UILabel>();
  title->setText("加入一个聊天室");
  title->setFont(Theme::bold22());
  title->setTextColor(Theme::textPrimary());
  auto header = std::make_shared<UIStackView>();
  header->setAxis(UILayoutConstraintAxis::horizontal);
  header->setAlignment(UIStackViewAlignment::center);
  header->setSpacing(10);
  header->addArrangedSubview(icon);
  header->addArrangedSubview(title);
  auto description = std::make_shared<UILabel>();
  description->setText("输入聊天室 ID，加入后即可查看实时消息。聊天室资料由服务端提供。");
  description->setFont(Theme::regular13());
  description->setTextColor(Theme::textSecondary());
  // Zero means no line limit, so the text wraps as far as it needs.
  description->setNumberOfLines(0);

  chatroomIdField_->setAccessibilityIdentifier("chatroomIdField");
  joinButton_->setAccessibilityIdentifier("joinChatroomButton");
  // The screen owns the button and the button owns this action; a strong pointer here would close
  // a cycle and the screen would never be freed.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  joinButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto screen = std::static_pointer_cast<ChatroomJoinViewController>(weak.lock())) {
      screen->join();
    }
  });

  // Views appear in the order they are added: header, description, field, button.
  UIStackView& stack = *scrollView_->stackView();
  stack.addArrangedSubview(header);
  stack.addArrangedSubview(description);
  AddQuorvelFormField(stack, chatroomIdField_, "聊天室 ID");
  AddQuorvelFormButton(stack, joinButton_, "加入聊天室", "arrow.right.circle.fill");
  NSLayoutConstraint::activateConstraints({
      icon->widthAnchor().constraintEqualToConstant(28),
      icon->heightAnchor().constraintEqualToConstant(28),
  });
  scrollView_->installIn(*view());
}

// Public, so it guards itself with the flag and does not rely on the button being disabled.
void ChatroomJoinViewController::join() {
  if (isJoining_) return;
  // "  r1\n" is sent as "r1", while " \n " becomes empty and ends in the toast below, before
  // anything is marked busy or sent.
  const std::string chatroomId = QuorvelTrimmed(chatroomIdField_->text());
  if (chatroomId.empty()) {
    showToast("请输入聊天室 ID");
    return;
  }
  // Set before the request goes out, so that the answer is what clears it last.
  isJoining_ = true;
  SetQuorvelFormButtonBusy(*joinButton_, true);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  store()->joinChatroom(chatroomId, [weak](QuorvelIMResult<QuorvelChatroomItem> joined) {
    // If the form has gone by the time the answer comes, nothing is shown or opened, though the
    // join itself may have succeeded.
    auto screen = std::static_pointer_cast<ChatroomJoinViewController>(weak.lock());
    if (!screen) return;
    // Undone before the outcome is examined, so a failed id can be corrected and sent again. The
    // field is left untouched.
    screen->isJoining_ = false;
    SetQuorvelFormButtonBusy(*screen->joinButton_, false);
    if (!joined.ok()) {
      screen->showToast(groups::FailureText("加入聊天室失败（", joined.error->code));
      return;
    }
    // The joined room takes the form's place: Back leads where the form
    // was opened from, not to the id just used.
    ReplaceShowingToast(*screen,
                        std::make_shared<ChatroomDetailViewController>(
                            screen->store(), *joined.value, screen->screens_),
                        "已加入聊天室");
  });
}
