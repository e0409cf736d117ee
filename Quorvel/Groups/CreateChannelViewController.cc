/*
 * Lays out a one-page form and turns a tap on its button into a createChannel request on the
 * session store. The controls exist from construction on, but viewDidLoad configures them and puts
 * them on screen. submit checks the name, locks the form through isCreating_ and hands the store a
 * callback. That callback unlocks the form, then shows the failure, leaves the form, or puts the
 * new channel's detail in its place.
 */
#include "Quorvel/Groups/CreateChannelViewController.h"

#include <optional>
#include <string>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/ChannelDetailViewController.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "Quorvel/Groups/PopShowingToast.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

namespace {

std::shared_ptr<UILabel> Caption(const std::string& text) {
  return groups::Label(text, Theme::medium12(), Theme::textSecondary());
}

}  // namespace

CreateChannelViewController::CreateChannelViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                         ChannelScreens screens)
    : BaseViewController(std::move(store)),
      screens_(std::move(screens)),
      scrollView_(std::make_shared<QuorvelFormCardScrollView>(10)),
      nameField_(std::make_shared<UITextField>()),
      descriptionField_(std::make_shared<UITextField>()),
      visibilityControl_(
          std::make_shared<UISegmentedControl>(std::vector<std::string>{"公开", "私有"})),
      createButton_(UIButton::make(UIButtonType::system)) {}

void CreateChannelViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  navigationItem().setTitle("创建频道");
  buildForm();
}

void CreateChannelViewController::buildForm() {
  nameField_->setAccessibilityIdentifier("channelNameField");
  descriptionField_->setAccessibilityIdentifier("channelDescriptionField");
  // submit sends the segment index itself as the status, so the order of the two segment titles is
  // part of the request.
  visibilityControl_->setSelectedSegmentIndex(0);
  visibilityControl_->setAccessibilityIdentifier("channelVisibility");
  createButton_->setAccessibilityIdentifier("createChannelButton");
  // The screen holds the button and the button holds this closure: a strong reference here would
  // be a cycle and keep the screen alive for good.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  createButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto screen = std::static_pointer_cast<CreateChannelViewController>(weak.lock())) {
      screen->submit();
    }
  });

  UIStackView& stack = *scrollView_->stackView();
  stack.addArrangedSubview(groups::Label("创建一个频道", Theme::bold22(), Theme::textPrimary()));
  stack.addArrangedSubview(
      groups::Label("频道用于持续发布主题内容，创建后可以在频道详情中修改资料。",
                    Theme::regular13(), Theme::textSecondary(), 0));
  stack.addArrangedSubview(Caption("频道名称"));
  AddQuorvelFormField(stack, nameField_, "频道名称");
  stack.addArrangedSubview(Caption("频道简介"));
  AddQuorvelFormField(stack, descriptionField_, "频道简介（可选）");
  stack.addArrangedSubview(Caption("可见性"));
  stack.addArrangedSubview(visibilityControl_);
  AddQuorvelFormButton(stack, createButton_, "创建频道", "dot.radiowaves.left.and.right");

  scrollView_->installIn(*view());
}

void CreateChannelViewController::submit() {
  // submit is public and can run without a tap, so this flag, not the disabled button, is what
  // keeps a second request back.
  if (isCreating_) return;
  const std::string name = QuorvelTrimmed(nameField_->text());
  const std::string description = QuorvelTrimmed(descriptionField_->text());
  // A name such as " \n " trims to nothing and ends here, before the form is locked.
  if (name.empty()) {
    showToast("请输入频道名称");
    return;
  }
  // Locked before the store is called: if the reply came during that call, locking afterwards
  // would leave the form busy for good.
  isCreating_ = true;
  SetQuorvelFormButtonBusy(*createButton_, true);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  store()->createChannel(
      name, description, int32_t(visibilityControl_->selectedSegmentIndex()),
      [weak](QuorvelIMResult<std::optional<QuorvelChannelItem>> created) {
        auto screen = std::static_pointer_cast<CreateChannelViewController>(weak.lock());
        if (!screen) return;
        // Unlocked ahead of the checks below, so that no outcome can leave the form busy.
        screen->isCreating_ = false;
        SetQuorvelFormButtonBusy(*screen->createButton_, false);
        if (!created.ok()) {
          screen->showToast(groups::FailureText("创建频道失败（", created.error->code));
          return;
        }
        // ok() tells of the request, the optional inside tells of the details: *created.value is
        // that optional and **created.value the channel itself.
        if (!*created.value) {
          // Made, but its details did not come back: the list below shows
          // it, and the form must not invite a second one.
          PopShowingToast(*screen, "频道已创建");
          return;
        }
        // Back from the new channel leads where the form was opened from:
        // the filled form would invite a second channel of the same name.
        ReplaceShowingToast(*screen,
                            std::make_shared<ChannelDetailViewController>(
                                screen->store(), **created.value, screen->screens_),
                            "频道已创建");
      });
}
