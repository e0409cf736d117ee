/*
 * Builds the group form and keeps its member field and friend buttons in step. Typing parses the
 * field into selectedMemberIds_; a tap on a friend changes that list and writes it back as text;
 * both then refresh the count and the buttons. createGroup parses the field once more, sends the
 * store a request and passes the reply to finishGroupCreation, which shows the failure or
 * registers the conversation and opens its chat. Avatar loads run beside this and are tied to the
 * buttons by user id.
 */
#include "Quorvel/Groups/CreateGroupChatViewController.h"

#include <algorithm>

#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"
#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "Quorvel/Profile/ProfileFormScrollView.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;
using groups::Constrained;

namespace {

// The first contacts in the store's order get a button, up to this many; other members are added
// by typing their ids.
constexpr size_t kQuickPickLimit = 4;
constexpr double kQuickPickAvatarSide = 40;

// A null image stays null, because the drawing call takes a reference and needs a real image.
std::shared_ptr<UIImage> RoundAvatar(const std::shared_ptr<UIImage>& image) {
  return image ? Theme::circularImage(*image, kQuickPickAvatarSide) : nullptr;
}

// Stacks size their views by sizeThatFits: these views tell theirs.
class FormSection : public UIView {
 public:
  // sizeThatFits dereferences this without a check, so it must be set before the first layout, as
  // Section does.
  std::shared_ptr<UIStackView> stack;
  CGSize sizeThatFits(CGSize size) const override {
    // 28 is the inset of 14 on two sides: at a width of 320 the stack is measured at 292, and a
    // stack 100 high makes a section of 128. The constraints in Section must change together with
    // it.
    return {size.width, stack->sizeThatFits({size.width - 28, size.height}).height + 28};
  }
};

class FixedHeightView : public UIView {
 public:
  explicit FixedHeightView(double height) : height_(height) {}
  // Takes the offered width and ignores the content; the height given must match the height
  // constraint set on the same view.
  CGSize sizeThatFits(CGSize size) const override { return {size.width, height_}; }

 private:
  double height_;
};

class QuickPickButton : public UIButton {
 public:
  QuickPickButton() : UIButton(UIButtonType::system) {}
  // The same 54 is set as a height constraint in makeMemberButton: the stack asks here, the
  // constraints decide there, and the two must agree.
  CGSize sizeThatFits(CGSize size) const override { return {size.width, 54}; }
};

// A section of the form: a clear box holding a vertical stack inset 14.
std::shared_ptr<UIView> Section(const std::vector<std::shared_ptr<UIView>>& views, double spacing) {
  auto section = std::make_shared<FormSection>();
  section->setBackgroundColor(UIColor::clear());
  auto stack = Constrained(groups::Stack(views, UILayoutConstraintAxis::vertical, spacing));
  section->stack = stack;
  section->addSubview(stack);
  // Offsets at the trailing and bottom edges are negative, as they count from those edges inward.
  NSLayoutConstraint::activateConstraints({
      stack->leadingAnchor().constraintEqualToAnchor(section->leadingAnchor(), 14),
      stack->trailingAnchor().constraintEqualToAnchor(section->trailingAnchor(), -14),
      stack->topAnchor().constraintEqualToAnchor(section->topAnchor(), 14),
      stack->bottomAnchor().constraintEqualToAnchor(section->bottomAnchor(), -14),
  });
  return section;
}

}  // namespace

// The fields, button and labels exist from here on, so their accessors work before the view loads.
// scrollView_ and contentView_ stay null until buildForm.
CreateGroupChatViewController::CreateGroupChatViewController(
    std::shared_ptr<QuorvelSessionStore> store, GroupsScreenMakers makers)
    : BaseViewController(std::move(store)),
      makers_(std::move(makers)),
      nameField_(Constrained(std::make_shared<UITextField>())),
      membersField_(Constrained(std::make_shared<UITextField>())),
      createButton_(UIButton::make(UIButtonType::system)),
      mainStack_(Constrained(std::make_shared<UIStackView>())),
      quickPickStack_(std::make_shared<UIStackView>()),
      selectedCountLabel_(groups::Label("", Theme::medium12(), Theme::textSecondary())),
      creationStatusLabel_(groups::Label("", Theme::regular13(), Theme::danger(), 0)) {}

// The load callbacks hold this screen weakly, so cancelling spares needless loading and is not
// what keeps them valid.
CreateGroupChatViewController::~CreateGroupChatViewController() {
  for (auto& [id, task] : memberAvatarTasks_) {
    if (task) task->Cancel();
  }
}

void CreateGroupChatViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("发起群聊");
  navigationItem().setTitle("发起群聊");
  buildForm();
  navigationItem().setRightBarButtonItem(UIBarButtonItem::withCustomView(createButton_));
}

// Returns the box that now holds the field: the caller must lay out the box, not the field. The
// field has to be owned by a shared_ptr already, or shared_from_this throws.
std::shared_ptr<UIView> CreateGroupChatViewController::styleTextField(UITextField& field) {
  field.setBorderStyle(UITextBorderStyle::none);
  field.setBackgroundColor(Theme::background());
  field.setFont(Theme::regular16());
  field.setTextColor(Theme::textPrimary());
  field.setTintColor(Theme::accent());
  // Members are matched by exact id, so a capital or a correction put in by the keyboard would
  // name somebody else.
  field.setAutocapitalizationType(UITextAutocapitalizationType::none);
  field.setAutocorrectionType(UITextAutocorrectionType::no);
  field.setClearButtonMode(UITextFieldViewMode::whileEditing);
  // The toolkit's field has no padding views: a rounded box holds it 12 in.
  auto box = std::make_shared<FixedHeightView>(44);
  box->setBackgroundColor(Theme::background());
  box->setCornerRadius(12);
  box->setClipsToBounds(true);
  // One device pixel: at a scale of 3 this is a third of a point.
  box->setBorderWidth(1 / UIScreen::main().scale());
  box->setBorderColor(Theme::separator());
  box->addSubview(std::static_pointer_cast<UIView>(field.shared_from_this()));
  NSLayoutConstraint::activateConstraints({
      box->heightAnchor().constraintEqualToConstant(44),
      field.leadingAnchor().constraintEqualToAnchor(box->leadingAnchor(), 12),
      field.trailingAnchor().constraintEqualToAnchor(box->trailingAnchor(), -12),
      field.topAnchor().constraintEqualToAnchor(box->topAnchor()),
      field.bottomAnchor().constraintEqualToAnchor(box->bottomAnchor()),
  });
  return box;
}

void CreateGroupChatViewController::buildForm() {
  UIView& root = *view();
  // shared_from_this works only once a shared_ptr owns the screen, so the form is built on view
  // load and not in the constructor.
  std::weak_ptr<CreateGroupChatViewController> weak =
      std::static_pointer_cast<CreateGroupChatViewController>(shared_from_this());

  nameField_->setPlaceholder("群名称");
  nameField_->setAccessibilityIdentifier("groupNameField");
  membersField_->setPlaceholder("成员 ID，英文逗号分隔");
  membersField_->setAccessibilityIdentifier("groupMembersField");
  membersField_->addAction(UIControlEventEditingChanged, [weak] {
    if (auto self = weak.lock()) self->memberFieldChanged();
  });
  auto nameBox = styleTextField(*nameField_);
  auto membersBox = styleTextField(*membersField_);
  creationStatusLabel_->setHidden(true);
  creationStatusLabel_->setAccessibilityIdentifier("groupCreationStatus");
  selectedCountLabel_->setAccessibilityIdentifier("groupSelectedCount");

  UIButtonConfiguration look = UIButtonConfiguration::plainButtonConfiguration();
  look.title = "创建";
  look.baseForegroundColor = Theme::accent();
  createButton_->setConfiguration(look);
  createButton_->setFont(Theme::medium13());
  createButton_->setAccessibilityIdentifier("createGroupButton");
  // The closures on the controls hold the screen weakly, because the screen owns the controls and
  // a strong reference would close a cycle.
  createButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->createGroup();
  });

  auto intro =
      Section({groups::Label("创建一个新的群聊", Theme::semibold18(), Theme::textPrimary()),
               groups::Label("设置群名称并选择成员，创建后直接进入聊天。", Theme::regular13(),
                             Theme::textSecondary(), 0)},
              4);
  auto form = Section({groups::Label("群名称", Theme::medium12(), Theme::textSecondary()), nameBox,
                       groups::Label("成员 ID", Theme::medium12(), Theme::textSecondary()),
                       membersBox, selectedCountLabel_, creationStatusLabel_},
                      8);
  quickPickStack_->setAxis(UILayoutConstraintAxis::vertical);
  quickPickStack_->setSpacing(0);
  auto picks = Section(
      {groups::Label("快速选择好友", Theme::medium13(), Theme::textSecondary()), quickPickStack_},
      8);

  mainStack_->setAxis(UILayoutConstraintAxis::vertical);
  mainStack_->setSpacing(16);
  for (const auto& section : {intro, form, picks}) mainStack_->addArrangedSubview(section);
  // The form's own height at the width, with its insets and 20 to spare.
  std::weak_ptr<UIStackView> stack = mainStack_;
  // The stack ends up inside this scroll view, so the closure holds it weakly; once it is gone the
  // height is 0.
  scrollView_ = Constrained(std::make_shared<ProfileFormScrollView>([stack](double width) {
    auto shown = stack.lock();
    // 24 is the side inset of 12 taken twice, and 1e4 is simply more height than the form should
    // need. At a width of 390 the stack is measured at 366; if it comes out 600 high, the content
    // is 644.
    return shown ? shown->sizeThatFits({width - 24, 1e4}).height + 8 + 16 + 20 : 0.0;
  }));
  // The cast holds because scrollView_ was made as a ProfileFormScrollView just above; the member
  // itself has only the base type.
  contentView_ = static_cast<ProfileFormScrollView&>(*scrollView_).contentView();
  contentView_->addSubview(mainStack_);
  scrollView_->setAlwaysBounceVertical(true);
  scrollView_->setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::interactive);
  scrollView_->setAccessibilityIdentifier("createGroupForm");
  root.addSubview(scrollView_);
  // The bottom edge follows the keyboard, so the visible part shrinks as it rises and the rest can
  // be scrolled to. mainStack_ gets no bottom constraint: the closure above supplies the content
  // height.
  NSLayoutConstraint::activateConstraints({
      scrollView_->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      scrollView_->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      scrollView_->topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      scrollView_->bottomAnchor().constraintEqualToAnchor(root.keyboardLayoutGuide().topAnchor()),
      mainStack_->leadingAnchor().constraintEqualToAnchor(contentView_->leadingAnchor(), 12),
      mainStack_->trailingAnchor().constraintEqualToAnchor(contentView_->trailingAnchor(), -12),
      mainStack_->topAnchor().constraintEqualToAnchor(contentView_->topAnchor(), 8),
  });

  // Cleared before the picks are built, since their colours and accessibility values are taken
  // from this list.
  selectedMemberIds_.clear();
  updateSelectedCount();
  rebuildQuickPicks();
}

// Walks the text from comma to comma. For a user whose own id is "me", the text " a,b,,a, me"
// gives a and b: the blank piece, the repeat and the own id drop out.
std::vector<std::string> CreateGroupChatViewController::parseMemberIds(
    const std::string& text) const {
  const std::optional<QuorvelLoginSession>& session = store()->loginSession.get();
  std::vector<std::string> ids;
  size_t start = 0;
  // The test is <= so that the piece after the last comma gets its turn too. Text "a," has size 2:
  // the round at 2 finds an empty piece, start becomes 3 and the loop ends. Empty text takes one
  // such round.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string id = QuorvelTrimmed(std::string_view(text).substr(start, comma - start));
    // With no login session there is no own id to compare with, so nothing is dropped on that
    // ground. The linear search keeps the order of first appearance.
    if (!id.empty() && !(session && id == session->userId) &&
        std::find(ids.begin(), ids.end(), id) == ids.end()) {
      ids.push_back(std::move(id));
    }
    start = comma + 1;
  }
  return ids;
}

// Two codes have a text of their own; any other code is shown as its number, for instance the -1
// that createGroup fills in when a failure carries no error.
std::string CreateGroupChatViewController::groupCreationFailureText(int64_t code) {
  if (code == 249) return "创建群聊请求超时，请确认网络连接后重试。";
  if (code == 246) return "无法邀请该成员：双方存在黑名单限制，请先解除黑名单后重试。";
  return "创建群聊失败（错误码：" + std::to_string(code) + "），请确认成员关系和网络后重试。";
}

// Starts from nothing each time: loads are cancelled, old rows taken out and the button map
// emptied before new rows are made from the store's contacts.
void CreateGroupChatViewController::rebuildQuickPicks() {
  for (auto& [id, task] : memberAvatarTasks_) {
    if (task) task->Cancel();
  }
  memberAvatarTasks_.clear();
  // Loops over a copy, because removing a row changes the stack's own list.
  for (const auto& arranged : std::vector(quickPickStack_->arrangedSubviews())) {
    quickPickStack_->removeArrangedSubview(arranged);
    arranged->removeFromSuperview();
  }
  // Emptying the map also shuts out late images: their callbacks no longer find their button
  // recorded and stop.
  memberButtons_.clear();
  const std::vector<QuorvelContactItem>& contacts = store()->contacts.get();
  if (contacts.empty()) {
    auto none = groups::Label("暂无可选好友", Theme::regular13(), Theme::textSecondary());
    none->setAccessibilityIdentifier("groupQuickPickEmpty");
    quickPickStack_->addArrangedSubview(none);
    return;
  }
  for (size_t i = 0; i < contacts.size() && i < kQuickPickLimit; ++i) {
    quickPickStack_->addArrangedSubview(makeMemberButton(contacts[i]));
  }
  // New buttons carry no selection look yet; this gives it to those whose id is already in the
  // list.
  refreshMemberButtons();
}

// Besides building the row, this records the button under the user id and starts its avatar load,
// so it belongs to rebuildQuickPicks, which clears both maps first.
std::shared_ptr<UIButton> CreateGroupChatViewController::makeMemberButton(
    const QuorvelContactItem& contact) {
  // The toolkit's button configuration has no subtitle: the button is the
  // pressable background and its avatar and two lines are laid over it.
  std::shared_ptr<UIButton> button = std::make_shared<QuickPickButton>();
  UIButtonConfiguration look = UIButtonConfiguration::plainButtonConfiguration();
  look.title = "";
  button->setConfiguration(look);
  button->setCornerRadius(10);
  button->setAccessibilityIdentifier("groupMember." + contact.userId);
  // The title is empty, so the name has to be given here for a screen reader to have something to
  // say.
  button->setAccessibilityLabel(contact.displayName);
  auto avatar = Constrained(std::make_shared<UIImageView>());
  avatar->setContentMode(UIViewContentMode::scaleAspectFill);
  avatar->setClipsToBounds(true);
  avatar->setImage(RoundAvatar(Theme::defaultAvatarImage(contact.userId)));
  auto name = groups::Label(contact.displayName, Theme::semibold15(), Theme::textPrimary());
  name->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  auto id = groups::Label(contact.userId, Theme::regular11(), Theme::textSecondary());
  id->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  auto texts = Constrained(groups::Stack({name, id}, UILayoutConstraintAxis::vertical, 2));
  // The avatar and the texts cover the button; if they took touches, a tap on them would not reach
  // it.
  avatar->setUserInteractionEnabled(false);
  texts->setUserInteractionEnabled(false);
  button->addSubview(avatar);
  button->addSubview(texts);
  NSLayoutConstraint::activateConstraints({
      button->heightAnchor().constraintEqualToConstant(54),
      avatar->leadingAnchor().constraintEqualToAnchor(button->leadingAnchor(), 10),
      avatar->centerYAnchor().constraintEqualToAnchor(button->centerYAnchor()),
      avatar->widthAnchor().constraintEqualToConstant(kQuickPickAvatarSide),
      avatar->heightAnchor().constraintEqualToConstant(kQuickPickAvatarSide),
      texts->leadingAnchor().constraintEqualToAnchor(avatar->trailingAnchor(), 8),
      texts->trailingAnchor().constraintEqualToAnchor(button->trailingAnchor(), -10),
      texts->centerYAnchor().constraintEqualToAnchor(button->centerYAnchor()),
  });

  std::weak_ptr<CreateGroupChatViewController> weak =
      std::static_pointer_cast<CreateGroupChatViewController>(shared_from_this());
  // Copied, because the closures outlive this call while the contact is only a reference into the
  // store's list.
  const std::string userId = contact.userId;
  button->addAction(UIControlEventTouchUpInside, [weak, userId] {
    if (auto self = weak.lock()) self->toggleMember(userId);
  });
  // Recorded before the load starts, so that the callback finds the button even if the image is
  // there at once.
  memberButtons_[userId] = button;

  std::weak_ptr<UIButton> weakButton = button;
  std::weak_ptr<UIImageView> weakAvatar = avatar;
  auto task = QuorvelRemoteImageLoader::shared()->loadImage(
      contact.avatarURL,
      [weak, weakButton, weakAvatar, userId](const QuorvelRemoteImageLoader::Image& image) {
        auto self = weak.lock();
        auto shownButton = weakButton.lock();
        auto shownAvatar = weakAvatar.lock();
        // Without an image the default avatar simply stays.
        if (!self || !shownButton || !shownAvatar || !image) return;
        auto recorded = self->memberButtons_.find(userId);
        // After a rebuild the same id may belong to a newer button. Comparing the pointers keeps
        // an old load from erasing the task of the new one.
        if (recorded == self->memberButtons_.end() || recorded->second != shownButton) return;
        shownAvatar->setImage(RoundAvatar(image));
        self->memberAvatarTasks_.erase(userId);
      });
  if (task) memberAvatarTasks_[userId] = task;
  return button;
}

// Sets both states in full for each button, so it can run after any change to the list without
// knowing what changed.
void CreateGroupChatViewController::refreshMemberButtons() {
  for (const auto& [userId, button] : memberButtons_) {
    const bool selected = std::find(selectedMemberIds_.begin(), selectedMemberIds_.end(), userId) !=
                          selectedMemberIds_.end();
    button->setBackgroundColor(selected ? Theme::accent().withAlphaComponent(0.12)
                                        : UIColor::clear());
    button->setBorderWidth(selected ? 1 : 0);
    button->setBorderColor(selected ? Theme::accent() : UIColor::clear());
    button->setAccessibilityValue(selected ? "已选择" : "未选择");
    for (const auto& part : button->subviews()) {
      // The text stack is found by its type among the button's subviews, and the name is its first
      // row. A new order of rows in makeMemberButton would tint the wrong label.
      auto texts = std::dynamic_pointer_cast<UIStackView>(part);
      if (!texts || texts->arrangedSubviews().empty()) continue;
      if (auto name = std::dynamic_pointer_cast<UILabel>(texts->arrangedSubviews().front())) {
        name->setTextColor(selected ? Theme::accent() : Theme::textPrimary());
      }
    }
  }
}

void CreateGroupChatViewController::updateSelectedCount() {
  const size_t count = selectedMemberIds_.size();
  selectedCountLabel_->setText("已选择 " + std::to_string(count) + " 位成员");
  selectedCountLabel_->setTextColor(count > 0 ? Theme::accent() : Theme::textSecondary());
}

void CreateGroupChatViewController::memberFieldChanged() {
  // The text itself is not rewritten while the person types, so a half-finished "a, " stays as it
  // is and counts as one member.
  selectedMemberIds_ = parseMemberIds(membersField_->text());
  // A message about the earlier attempt no longer fits once the members have changed.
  creationStatusLabel_->setText("");
  creationStatusLabel_->setHidden(true);
  updateSelectedCount();
  refreshMemberButtons();
}

// Adds the id at the end or takes it out, then rewrites the whole field from the list. With "a, b"
// typed, a tap on b leaves "a", and a tap on c gives "a,b,c": spaces, repeats and empty pieces
// vanish.
void CreateGroupChatViewController::toggleMember(const std::string& userId) {
  auto found = std::find(selectedMemberIds_.begin(), selectedMemberIds_.end(), userId);
  if (found != selectedMemberIds_.end()) {
    selectedMemberIds_.erase(found);
  } else {
    selectedMemberIds_.push_back(userId);
  }
  std::string joined;
  // Only the first id finds joined empty, so commas stand between ids and not at the ends.
  for (const std::string& id : selectedMemberIds_) joined += (joined.empty() ? "" : ",") + id;
  membersField_->setText(joined);
  updateSelectedCount();
  refreshMemberButtons();
}

void CreateGroupChatViewController::showStatus(const std::string& text) {
  creationStatusLabel_->setText(text);
  creationStatusLabel_->setHidden(text.empty());
  showToast(text);
}

// configuration() is changed as a copy and takes effect only when set again. Without a
// configuration just the enabled state changes.
void CreateGroupChatViewController::setCreating(bool creating) {
  createButton_->setEnabled(!creating);
  std::optional<UIButtonConfiguration> look = createButton_->configuration();
  if (look) {
    look->showsActivityIndicator = creating;
    createButton_->setConfiguration(look);
  }
}

void CreateGroupChatViewController::createGroup() {
  const std::string name = QuorvelTrimmed(nameField_->text());
  // Read from the field and not from selectedMemberIds_, so the request matches the text as it
  // stands at the tap.
  const std::vector<std::string> members = parseMemberIds(membersField_->text());
  if (name.empty()) {
    showStatus("请输入群名称");
    return;
  }
  if (members.empty()) {
    showStatus("请至少输入一个成员 ID");
    return;
  }
  // Comes after the checks, so a refused attempt leaves the keyboard up for the correction.
  view()->endEditing(true);
  creationStatusLabel_->setText("");
  creationStatusLabel_->setHidden(true);
  // Must precede the store call: a reply during that call would otherwise be followed by a lock
  // that nothing lifts.
  setCreating(true);
  std::weak_ptr<CreateGroupChatViewController> weak =
      std::static_pointer_cast<CreateGroupChatViewController>(shared_from_this());
  // The name goes along by value: the title is then the name that was sent, even if the field is
  // edited before the reply.
  store()->createGroup(name, members, [weak, name](QuorvelIMResult<std::string> result) {
    auto self = weak.lock();
    if (!self) return;
    Result outcome;
    if (result.ok()) {
      outcome.groupId = *result.value;
    } else {
      // groupId stays unset here, which is what marks the failure; the code is read in that case
      // alone.
      outcome.code = result.error ? result.error->code : -1;
    }
    self->finishGroupCreation(outcome, name);
  });
}

void CreateGroupChatViewController::finishGroupCreation(const Result& result,
                                                        const std::string& name) {
  // Done first, so that failure and success both free the button.
  setCreating(false);
  if (!result.groupId) {
    const std::string text = groupCreationFailureText(result.code);
    creationStatusLabel_->setText(text);
    creationStatusLabel_->setHidden(text.empty());
    showToast(text);
    return;
  }
  creationStatusLabel_->setText("");
  creationStatusLabel_->setHidden(true);
  QuorvelConversationItem item;
  item.conversationType = 1;
  item.targetId = *result.groupId;
  item.title = name;
  // Registered before any chat is opened, so the conversation is recorded even when no chat can be
  // shown below.
  store()->registerCreatedGroupConversation(item);
  UINavigationController* navigation = navigationController();
  // With no chat maker or no navigation controller there is nowhere to go: the group exists, and
  // this screen stays and says so.
  if (!makers_.chat || navigation == nullptr) {
    showToast("群聊已创建");
    return;
  }
  GroupsScreenMakers::Screen chat = makers_.chat(store(), item);
  std::vector<std::shared_ptr<UIViewController>> stack;
  // Keeps only the bottom screen: root, group list and form become root and chat, so Back from the
  // chat leads to the root.
  if (!navigation->viewControllers().empty())
    stack.push_back(navigation->viewControllers().front());
  stack.push_back(chat);
  navigation->setViewControllers(std::move(stack), true);
  // Over the conversation the person now sees, not the form that leaves.
  if (auto shown = std::dynamic_pointer_cast<BaseViewController>(chat)) {
    shown->showToast("群聊已创建");
  } else {
    // A chat screen of another type has no showToast to call, so this screen shows the message
    // itself.
    showToast("群聊已创建");
  }
}
