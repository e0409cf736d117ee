/*
 * Builds the lookup form and leads from an id, or from a chosen user, to the next screen. Typed
 * and scanned ids both pass through lookUpUser(), which trims and checks them and lets one search
 * run at a time; the answer reaches handleLookupResult() on the main thread, and that pushes the
 * profile of an exact match. A user picked in the user search skips the lookup, since the item
 * already tells what is needed. Callbacks hold the screen weakly and do nothing once it is gone.
 */
#include "Quorvel/Contacts/AddFriendViewController.h"

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/AppShell/ThemeIcon.h"
#include "Quorvel/Contacts/ContactsIcons.h"
#include "Quorvel/Contacts/ContactsMainThread.h"
#include "Quorvel/Contacts/ContactsRootView.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "Quorvel/Contacts/FriendDetailViewController.h"
#include "Quorvel/Contacts/QuorvelFieldIconView.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/tap_gesture_recognizer.h"
#include "platform/uikit/window.h"

using namespace platform::uikit;

namespace {

constexpr char kLookUpTitle[] = "查询用户";
constexpr char kLookingUpTitle[] = "查询中…";
constexpr int32_t kUserSearchMode = 1;

// Returns a complete look rather than just a title: setLookingUp() replaces the whole
// configuration, so colours and corner style have to be given again each time.
UIButtonConfiguration LookUpLook(const std::string& title) {
  UIButtonConfiguration look = UIButtonConfiguration::filledButtonConfiguration();
  look.title = title;
  look.baseBackgroundColor = Theme::accent();
  look.baseForegroundColor = UIColor::white();
  look.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  return look;
}

std::shared_ptr<UIButton> BarButton(std::shared_ptr<UIImage> image, const std::string& label,
                                    const std::string& identifier) {
  auto button = UIButton::make(UIButtonType::system);
  button->setImage(std::move(image));
  button->setTintColor(Theme::accent());
  // The button shows only an image, so this label is the text a screen reader has to speak.
  button->setAccessibilityLabel(label);
  button->setAccessibilityIdentifier(identifier);
  button->setFrame({0, 0, 32, 32});
  return button;
}

}  // namespace

// The views exist from construction on, so userIdField() and sendButton() return objects even
// before the view is loaded. They get their style, actions and place only in buildForm().
AddFriendViewController::AddFriendViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                 ContactsScreenMakers makers)
    : BaseViewController(std::move(store)),
      makers_(std::move(makers)),
      userIdField_(std::make_shared<UITextField>()),
      sendButton_(UIButton::make(UIButtonType::system)),
      scrollView_(std::make_shared<UIScrollView>()),
      contentView_(std::make_shared<UIView>()),
      fieldGroup_(std::make_shared<UIView>()),
      mainStack_(std::make_shared<UIStackView>()) {}

void AddFriendViewController::loadView() {
  // shared_from_this() needs a shared_ptr that already owns the screen, so the view must not be
  // loaded from the constructor.
  auto root = ContactsRootView::reportingTo(shared_from_this());
  root->setFrame(UIWindow::kDefaultFrame);
  setView(root);
}

void AddFriendViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("添加好友");
  navigationItem().setTitle("添加好友");
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Wraps a member function in an action that runs it only while the screen is alive. The buttons
  // are reachable from the screen, so a strong pointer in their actions would form a cycle that
  // keeps both alive. The static cast holds because the weak pointer was taken from this very
  // object.
  const auto onScreen = [weak](void (AddFriendViewController::*action)()) {
    return [weak, action] {
      if (auto self = std::static_pointer_cast<AddFriendViewController>(weak.lock())) {
        ((*self).*action)();
      }
    };
  };
  auto scan = BarButton(UIImage::systemImageNamed("qrcode"), "扫码", "addFriendScanButton");
  scan->addAction(UIControlEventTouchUpInside,
                  onScreen(&AddFriendViewController::openQRCodeScanner));
  auto search =
      BarButton(ContactsTemplateIcon(ThemeIcon::searchBroken), "搜索用户", "addFriendSearchButton");
  search->addAction(UIControlEventTouchUpInside,
                    onScreen(&AddFriendViewController::openUserSearch));
  navigationItem().setRightBarButtonItems(
      {UIBarButtonItem::withCustomView(scan), UIBarButtonItem::withCustomView(search)});
  buildForm();
}

// Nests the form as scroll view, content view and vertical stack, the stack holding header, field
// group, button and hint from top to bottom. The constraints settle the stack's sides and top
// only; the size of the content is worked out in viewDidLayoutSubviews().
void AddFriendViewController::buildForm() {
  UIView& root = *view();
  root.setBackgroundColor(Theme::background());
  scrollView_->setAccessibilityIdentifier("addFriendForm");
  scrollView_->setAlwaysBounceVertical(true);

  // The header: the icon badge beside the title and the hint.
  auto badge = std::make_shared<UIView>();
  badge->setBackgroundColor(Theme::accent().withAlphaComponent(0.1));
  badge->setCornerRadius(18);
  auto badgeIcon = std::make_shared<UIImageView>(ContactsTemplateIcon(ThemeIcon::addUser));
  badgeIcon->setTintColor(Theme::accent());
  badgeIcon->setContentMode(UIViewContentMode::scaleAspectFit);
  badgeIcon->setTranslatesAutoresizingMaskIntoConstraints(false);
  badge->addSubview(badgeIcon);
  auto title = std::make_shared<UILabel>();
  title->setText("添加联系人");
  title->setFont(Theme::semibold18());
  title->setTextColor(Theme::textPrimary());
  auto subtitle = std::make_shared<UILabel>();
  subtitle->setText("输入 Quorvel ID，或使用右上角扫码查找用户。");
  subtitle->setFont(Theme::regular13());
  subtitle->setTextColor(Theme::textSecondary());
  // Zero lifts the line limit, so the text wraps and the height of the form depends on its width.
  // The hint below the button does the same.
  subtitle->setNumberOfLines(0);
  auto texts = ContactsStack({title, subtitle}, UILayoutConstraintAxis::vertical, 4);
  auto header = ContactsStack({badge, texts}, UILayoutConstraintAxis::horizontal, 12,
                              UIStackViewAlignment::center);

  // The field in its group. The toolkit's field has no side views, so the
  // group draws the rounded box and holds the search icon beside the field.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  userIdField_->setBorderStyle(UITextBorderStyle::none);
  userIdField_->setAutocapitalizationType(UITextAutocapitalizationType::none);
  userIdField_->setAutocorrectionType(UITextAutocorrectionType::no);
  userIdField_->setClearButtonMode(UITextFieldViewMode::whileEditing);
  userIdField_->setFont(Theme::regular16());
  userIdField_->setTextColor(Theme::textPrimary());
  userIdField_->setTintColor(Theme::accent());
  userIdField_->setPlaceholder("输入 Quorvel ID");
  userIdField_->setAccessibilityIdentifier("addFriendUserIdField");
  userIdField_->addAction(UIControlEventTouchDown, [weak] {
    if (auto self = std::static_pointer_cast<AddFriendViewController>(weak.lock())) {
      self->userIdField_->becomeFirstResponder();
    }
  });
  fieldGroup_->setBackgroundColor(Theme::background());
  fieldGroup_->setCornerRadius(10);
  // One device pixel instead of one point: at a screen scale of 3 the border is a third of a point
  // wide.
  fieldGroup_->setBorderWidth(1 / UIScreen::main().scale());
  fieldGroup_->setBorderColor(Theme::separator());
  fieldGroup_->setClipsToBounds(true);
  auto icon = QuorvelFieldIconView::make(ContactsTemplateIcon(ThemeIcon::searchBroken));
  icon->setTranslatesAutoresizingMaskIntoConstraints(false);
  userIdField_->setTranslatesAutoresizingMaskIntoConstraints(false);
  fieldGroup_->addSubview(icon);
  fieldGroup_->addSubview(userIdField_);
  // Makes the whole box a target, so that a tap on the icon or the margin beside the field also
  // puts the caret into it.
  auto tap = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
    if (auto self = std::static_pointer_cast<AddFriendViewController>(weak.lock())) {
      self->focusFieldLater();
    }
  });
  // The recognizer covers the field too. With cancelling left on, a recognized tap would take the
  // touch away from the field and its clear button.
  tap->setCancelsTouchesInView(false);
  fieldGroup_->addGestureRecognizer(tap);

  sendButton_->setConfiguration(LookUpLook(kLookUpTitle));
  sendButton_->setImage(ContactsTemplateIcon(ThemeIcon::searchBroken));
  sendButton_->setFont(Theme::medium15());
  sendButton_->setAccessibilityIdentifier("addFriendSendButton");
  sendButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<AddFriendViewController>(weak.lock())) {
      self->sendRequest();
    }
  });

  auto hint = std::make_shared<UILabel>();
  hint->setText("对方会在“好友申请”里看到这条申请。");
  hint->setFont(Theme::regular12());
  hint->setTextColor(Theme::textSecondary());
  hint->setNumberOfLines(0);

  for (const std::shared_ptr<UIView>& part :
       std::vector<std::shared_ptr<UIView>>{header, fieldGroup_, sendButton_, hint}) {
    mainStack_->addArrangedSubview(part);
  }
  mainStack_->setAxis(UILayoutConstraintAxis::vertical);
  mainStack_->setSpacing(14);
  mainStack_->setTranslatesAutoresizingMaskIntoConstraints(false);
  contentView_->addSubview(mainStack_);
  scrollView_->addSubview(contentView_);
  // The scroll view is placed by constraints, whereas contentView_ is left to its frame, which
  // viewDidLayoutSubviews() sets by hand.
  scrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  root.addSubview(scrollView_);
  // Activated only after every view has been added, because a constraint between two views needs a
  // common ancestor. The badge, for one, reaches the root through the header, the stack and the
  // content view.
  NSLayoutConstraint::activateConstraints({
      scrollView_->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      scrollView_->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      scrollView_->topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      scrollView_->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
      badge->widthAnchor().constraintEqualToConstant(36),
      badge->heightAnchor().constraintEqualToConstant(36),
      badgeIcon->centerXAnchor().constraintEqualToAnchor(badge->centerXAnchor()),
      badgeIcon->centerYAnchor().constraintEqualToAnchor(badge->centerYAnchor()),
      badgeIcon->widthAnchor().constraintEqualToConstant(20),
      badgeIcon->heightAnchor().constraintEqualToConstant(20),
      fieldGroup_->heightAnchor().constraintEqualToConstant(48),
      icon->leadingAnchor().constraintEqualToAnchor(fieldGroup_->leadingAnchor()),
      icon->centerYAnchor().constraintEqualToAnchor(fieldGroup_->centerYAnchor()),
      icon->widthAnchor().constraintEqualToConstant(QuorvelFieldIconView::kWidth),
      icon->heightAnchor().constraintEqualToConstant(QuorvelFieldIconView::kHeight),
      userIdField_->leadingAnchor().constraintEqualToAnchor(icon->trailingAnchor()),
      userIdField_->trailingAnchor().constraintEqualToAnchor(fieldGroup_->trailingAnchor(), -12),
      userIdField_->topAnchor().constraintEqualToAnchor(fieldGroup_->topAnchor()),
      userIdField_->bottomAnchor().constraintEqualToAnchor(fieldGroup_->bottomAnchor()),
      sendButton_->heightAnchor().constraintEqualToConstant(48),
      mainStack_->leadingAnchor().constraintEqualToAnchor(contentView_->leadingAnchor(), 16),
      mainStack_->trailingAnchor().constraintEqualToAnchor(contentView_->trailingAnchor(), -16),
      mainStack_->topAnchor().constraintEqualToAnchor(contentView_->topAnchor(), 20),
  });
}

// Measures anew on each layout pass: a new width, as after a rotation, wraps the texts differently
// and so changes the height of the form.
void AddFriendViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  // The content is as wide as the scroll view and as high as the form.
  const double width = scrollView_->bounds().width;
  // The 32 is the 16-point margin on both sides, and the 40 is the 20-point top margin plus as
  // much below, so both must follow the stack's constraints in buildForm(). At a width of 375 the
  // stack is measured at 343; if it needs 250, the content becomes 290 high. The 10000 is just a
  // bound too large to limit the form.
  const double height = mainStack_->sizeThatFits({width - 32, 10000}).height + 40;
  contentView_->setFrame({0, 0, width, height});
  scrollView_->setContentSize({width, height});
}

void AddFriendViewController::sendRequest() { lookUpUser(userIdField_->text()); }

// Without a session no id counts as one's own and the answer is false. The comparison is exact, so
// callers trim the id first.
bool AddFriendViewController::isOwnAccount(const std::string& userId) const {
  const std::optional<QuorvelLoginSession>& session = store()->loginSession.get();
  return session && session->userId == userId;
}

// The checks run in a fixed order: empty, own account, lookup under way. An empty or own id
// therefore gets its toast even during a lookup, while any other id is dropped silently then. For
// the signed-in user "me", the text "  me" with a trailing newline is trimmed first and refused as
// well.
void AddFriendViewController::lookUpUser(const std::string& text) {
  const std::string userId = QuorvelTrimmed(text);
  if (userId.empty()) {
    showToast("请输入用户 ID");
    userIdField_->becomeFirstResponder();
    return;
  }
  if (isOwnAccount(userId)) {
    showToast("不能添加自己的账号");
    return;
  }
  if (isLookingUpUser_) return;
  // Set before the search is started, so that an answer, however early, finds the flag already up
  // and can take it down.
  setLookingUp(true);
  // Puts the trimmed id into the field; a scanned id, which was never typed, becomes visible this
  // way too.
  userIdField_->setText(userId);
  userIdField_->resignFirstResponder();
  std::weak_ptr<AddFriendViewController> weak =
      std::static_pointer_cast<AddFriendViewController>(shared_from_this());
  // The result is moved to the main thread before it touches a view, and the weak pointer lets the
  // screen close while the search is pending. The id is captured by value, so the answer is
  // compared with what was asked for and not with what the field holds by then.
  store()->searchUsers(userId, kUserSearchMode, 0, [weak, userId](SearchResult result) {
    deliverOnMainThread<AddFriendViewController, SearchResult>(
        std::move(result), weak, [userId](AddFriendViewController& screen, const SearchResult& r) {
          screen.handleLookupResult(r, userId);
        });
  });
}

// Changes the flag, the button's state and its title together, so they cannot drift apart; change
// the flag through here only. Disabling the button would not be enough to keep lookups single,
// because a scanned id enters lookUpUser() without it.
void AddFriendViewController::setLookingUp(bool lookingUp) {
  isLookingUpUser_ = lookingUp;
  sendButton_->setEnabled(!lookingUp);
  sendButton_->setConfiguration(LookUpLook(lookingUp ? kLookingUpTitle : kLookUpTitle));
}

void AddFriendViewController::handleLookupResult(const SearchResult& result,
                                                 const std::string& userId) {
  // Comes before all the returns below, so that a failure, a friend or an unknown id leaves the
  // button ready for another try.
  setLookingUp(false);
  if (!result.ok()) {
    // A failed result may come without an error object; the local refusal code then fills in, so
    // the toast has a number to show.
    const int32_t code = result.error ? result.error->code : QuorvelNativeIMError::kLocalRefusal;
    showToast("查询用户失败（" + std::to_string(code) + "）");
    return;
  }
  // Only the exact id counts, case included, since the answer can hold similar users: asked for
  // "bob", the loop passes over "bobby" and "Bob". The first exact match decides and returns; an
  // empty list or one without a match falls through to the last toast.
  for (const QuorvelUserSearchItem& item : *result.value) {
    if (item.userId != userId) continue;
    if (item.isFriend) {
      showToast("该用户已经是好友");
      return;
    }
    pushProfile(item);
    return;
  }
  showToast("未找到该用户，请确认 ID 是否正确");
}

// Quietly does nothing if the screen is in no navigation stack or no maker was given. Both lookup
// answers and picked users end here, and either can arrive after the screen has left the stack.
void AddFriendViewController::pushProfile(const QuorvelUserSearchItem& item) {
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr || !makers_.addFriendProfile) return;
  navigation->pushViewController(makers_.addFriendProfile(store(), item), true);
}

void AddFriendViewController::openQRCodeScanner() {
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr || !makers_.qrScanner) return;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  navigation->pushViewController(
      makers_.qrScanner(
          store(),
          [weak](const std::string& userId) {
            // Waits for a later turn of the main queue, so that the scanner can return from its
            // callback before this screen shows a toast or pushes another one. The id is copied
            // into the block because the reference need not outlive the call. It then meets the
            // same checks as a typed id.
            platform::dispatch::MainQueue().Async([weak, userId] {
              if (auto self = std::static_pointer_cast<AddFriendViewController>(weak.lock())) {
                self->lookUpUser(userId);
              }
            });
          }),
      true);
}

void AddFriendViewController::openUserSearch() {
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr || !makers_.userSearch) return;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  navigation->pushViewController(
      makers_.userSearch(
          store(),
          [weak](const QuorvelUserSearchItem& item) {
            // Deferred like the scanner's answer, with the whole item copied, so the search
            // screen's own data may go away in the meantime.
            platform::dispatch::MainQueue().Async([weak, item] {
              if (auto self = std::static_pointer_cast<AddFriendViewController>(weak.lock())) {
                self->openProfileForSearchResult(item);
              }
            });
          }),
      true);
}

// Three ways out, without asking the server: the own account gets a toast, a friend's details are
// opened, and any other user goes on to the add-friend profile. The own account has to be tested
// first, whatever the item says about friendship.
void AddFriendViewController::openProfileForSearchResult(const QuorvelUserSearchItem& item) {
  // The user search lists whoever matches, the own account included; the
  // own profile is no one to befriend.
  if (isOwnAccount(QuorvelTrimmed(item.userId))) {
    showToast("不能添加自己的账号");
    return;
  }
  if (item.isFriend) {
    // A friend is shown as the contacts list shows one.
    if (UINavigationController* navigation = navigationController()) {
      navigation->pushViewController(std::make_shared<FriendDetailViewController>(
                                         store(), QuorvelTrimmed(item.userId), makers_),
                                     true);
    }
    return;
  }
  pushProfile(item);
}

void AddFriendViewController::focusFieldLater() {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Posted although the caller is on the main thread already: the block cannot run until the event
  // now being handled is done.
  platform::dispatch::MainQueue().Async([weak] {
    if (auto self = std::static_pointer_cast<AddFriendViewController>(weak.lock())) {
      self->userIdField_->becomeFirstResponder();
    }
  });
}
