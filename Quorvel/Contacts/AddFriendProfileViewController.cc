/*
 * Shows a found user's profile and sends them a friend request with an editable message.
 * viewDidLoad builds the view tree through setupViews and then starts the avatar download, while
 * viewDidLayoutSubviews sizes the scrolled content by hand. Text and badge come from the search
 * item the screen was opened with, refined by the record the IM service holds for the same id;
 * storeDidChange rereads that record. Replies from the image loader and the store come back
 * through weak pointers and deliverOnMainThread. isSending_ and the button state change together,
 * so one request runs at a time.
 */
#include "Quorvel/Contacts/AddFriendProfileViewController.h"

#include <utility>
#include <vector>

#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"
#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsIcons.h"
#include "Quorvel/Contacts/ContactsMainThread.h"
#include "Quorvel/Contacts/ContactsRootView.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace platform::uikit;

namespace {

// The two titles differ by whether a request is running; setSending switches between them.
constexpr char kSendTitle[] = "添加好友";
constexpr char kSendingTitle[] = "发送中…";

// Builds the whole configuration anew for each state, so the idle and sending looks can differ in
// nothing but the title.
UIButtonConfiguration SendLook(const std::string& title) {
  UIButtonConfiguration look = UIButtonConfiguration::filledButtonConfiguration();
  look.title = title;
  look.baseBackgroundColor = Theme::accent();
  look.baseForegroundColor = UIColor::white();
  look.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  look.imagePadding = 8;
  return look;
}

// An unset value and one made up of blanks both come out as an empty string, so callers need a
// single empty() test.
std::string Trimmed(const std::optional<std::string>& text) {
  return text ? QuorvelTrimmed(*text) : std::string();
}

// Sets no height itself: the caller has to constrain it, as makeInfoRow does with one device
// pixel.
std::shared_ptr<UIView> Hairline() {
  auto line = ContactsConstrained(std::make_shared<UIView>());
  line->setBackgroundColor(Theme::separator());
  return line;
}

}  // namespace

// The views are created here, so the accessors and storeDidChange find them before the view loads.
// Anything that needs shared_from_this waits until loadView or later, because no shared_ptr owns
// the object yet during construction.
AddFriendProfileViewController::AddFriendProfileViewController(
    std::shared_ptr<QuorvelSessionStore> store, QuorvelUserSearchItem user)
    : BaseViewController(std::move(store)),
      user_(std::move(user)),
      scrollView_(ContactsConstrained(std::make_shared<UIScrollView>())),
      contentView_(std::make_shared<UIView>()),
      mainStack_(ContactsConstrained(std::make_shared<UIStackView>())),
      avatarView_(ContactsConstrained(std::make_shared<UIImageView>())),
      nameLabel_(std::make_shared<UILabel>()),
      accountLabel_(std::make_shared<UILabel>()),
      verifiedImageView_(ContactsConstrained(std::make_shared<UIImageView>())),
      reasonField_(ContactsConstrained(std::make_shared<UITextField>())),
      sendButton_(ContactsConstrained(UIButton::make(UIButtonType::system))) {}

// Stops a download still running, since its picture would have no screen left to go to.
AddFriendProfileViewController::~AddFriendProfileViewController() {
  if (avatarTask_) avatarTask_->Cancel();
}

// The root view is given a pointer to this screen, so the screen must already be owned by a
// shared_ptr; otherwise shared_from_this throws. The default window frame is a starting size.
void AddFriendProfileViewController::loadView() {
  auto root = ContactsRootView::reportingTo(shared_from_this());
  root->setFrame(UIWindow::kDefaultFrame);
  setView(root);
}

// The base class goes first, then the views, then the avatar, which fills an image view that
// setupViews has already styled.
void AddFriendProfileViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  installBackButton("addFriendProfileBackButton");
  setTitle("个人资料");
  navigationItem().setTitle("个人资料");
  setupViews();
  loadAvatar();
}

// Looks up the record under the trimmed id. Returns null if there is no IM service or the id is
// blank, and otherwise whatever the service returns, so callers must test for null before reading
// a field.
std::shared_ptr<QuorvelUserInfo> AddFriendProfileViewController::localUser() const {
  QuorvelIMServiceInterface* im = store()->nativeIM().imService();
  const std::string id = QuorvelTrimmed(user_.userId);
  if (im == nullptr || id.empty()) return nullptr;
  return im->getUserInfo(id, false);
}

void AddFriendProfileViewController::setupViews() {
  UIView& root = *view();
  root.setBackgroundColor(Theme::background());
  scrollView_->setAccessibilityIdentifier("addFriendProfile");
  scrollView_->setAlwaysBounceVertical(true);

  avatarView_->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarView_->setClipsToBounds(true);
  // A quarter of the 112-point side set in the constraints below, which gives a rounded square; a
  // full circle would need 56.
  avatarView_->setCornerRadius(28);
  avatarView_->setBackgroundColor(Theme::surface());
  avatarView_->setBorderWidth(8);
  avatarView_->setBorderColor(Theme::accent().withAlphaComponent(0.08));
  avatarView_->setAccessibilityIdentifier("addFriendProfileAvatar");
  // The search item's title is the first name shown; storeDidChange may replace it with the
  // record's nickname.
  nameLabel_->setText(user_.title());
  nameLabel_->setFont(Theme::bold24());
  nameLabel_->setTextColor(Theme::textPrimary());
  nameLabel_->setTextAlignment(NSTextAlignment::center);
  nameLabel_->setAccessibilityIdentifier("addFriendProfileName");
  verifiedImageView_->setImage(ContactsTemplateIcon(ThemeIcon::verifiedBadge));
  verifiedImageView_->setTintColor(Theme::accent());
  verifiedImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  verifiedImageView_->setAccessibilityLabel("已认证");
  verifiedImageView_->setAccessibilityIdentifier("addFriendProfileVerifiedBadge");
  accountLabel_->setText(accountText());
  accountLabel_->setFont(Theme::regular15());
  accountLabel_->setTextColor(Theme::textSecondary());
  accountLabel_->setTextAlignment(NSTextAlignment::center);
  accountLabel_->setAccessibilityIdentifier("addFriendProfileUserId");
  // Decides the badge's visibility before the first layout; storeDidChange runs the same check
  // again later.
  refreshVerifiedBadge();

  auto nameRow = ContactsStack({nameLabel_, verifiedImageView_}, UILayoutConstraintAxis::horizontal,
                               6, UIStackViewAlignment::center);
  auto header = ContactsStack({avatarView_, nameRow, accountLabel_},
                              UILayoutConstraintAxis::vertical, 12, UIStackViewAlignment::center);
  auto idRow = makeInfoRow("Quorvel ID", user_.userId);
  // The state is a fixed text, not read from the user's record.
  auto stateRow = makeInfoRow("账号状态", "可添加");
  auto info = ContactsStack({idRow, stateRow}, UILayoutConstraintAxis::vertical, 0);
  info->setAccessibilityIdentifier("addFriendProfileInfo");

  // The toolkit's field has no side views: a box draws the rounded field
  // and keeps its text off the edges.
  auto reasonBox = ContactsConstrained(std::make_shared<UIView>());
  reasonBox->setBackgroundColor(Theme::surface());
  reasonBox->setCornerRadius(12);
  // One device pixel whatever the screen: at scale 2 this is 0.5 points, at scale 3 about 0.33.
  reasonBox->setBorderWidth(1 / UIScreen::main().scale());
  reasonBox->setBorderColor(Theme::separator());
  reasonField_->setBorderStyle(UITextBorderStyle::none);
  reasonField_->setFont(Theme::regular16());
  reasonField_->setTextColor(Theme::textPrimary());
  reasonField_->setTintColor(Theme::accent());
  reasonField_->setClearButtonMode(UITextFieldViewMode::whileEditing);
  reasonField_->setPlaceholder("验证消息（可选）");
  // The default message is prefilled as real text, so the placeholder shows only after the user
  // clears the field.
  reasonField_->setText(kDefaultReason);
  reasonField_->setAccessibilityIdentifier("addFriendProfileReasonField");
  // Shared by the two actions below. The screen owns the field and the button, and these hold
  // their actions, so a strong pointer captured there would form a cycle and keep the screen
  // alive.
  std::weak_ptr<AddFriendProfileViewController> weak =
      std::static_pointer_cast<AddFriendProfileViewController>(shared_from_this());
  reasonField_->addAction(UIControlEventTouchDown, [weak] {
    if (auto self = weak.lock()) self->reasonField_->becomeFirstResponder();
  });
  reasonBox->addSubview(reasonField_);

  auto hint = std::make_shared<UILabel>();
  hint->setText("确认资料后，对方会在“好友申请”中看到你的申请。");
  hint->setFont(Theme::regular12());
  hint->setTextColor(Theme::textSecondary());
  hint->setNumberOfLines(0);
  hint->setTextAlignment(NSTextAlignment::center);

  mainStack_->setAxis(UILayoutConstraintAxis::vertical);
  mainStack_->setSpacing(16);
  // The list order is the order on screen from top to bottom: header, info rows, message field,
  // hint.
  for (const std::shared_ptr<UIView>& part :
       std::vector<std::shared_ptr<UIView>>{header, info, reasonBox, hint}) {
    mainStack_->addArrangedSubview(part);
  }
  contentView_->addSubview(mainStack_);
  scrollView_->addSubview(contentView_);
  root.addSubview(scrollView_);

  // The button is a child of the root, not of the scroll view, so it stays in place while the
  // profile scrolls.
  sendButton_->setConfiguration(SendLook(kSendTitle));
  sendButton_->setImage(ContactsTemplateIcon(ThemeIcon::addUser));
  sendButton_->setTintColor(UIColor::white());
  sendButton_->setFont(Theme::medium15());
  sendButton_->setAccessibilityIdentifier("addFriendProfileSendButton");
  sendButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->sendFriendRequest();
  });
  root.addSubview(sendButton_);

  // Activated last because a constraint needs both of its views in one tree, and by now each view
  // named here has been added. The scroll view ends 12 points above the send button. The main
  // stack is tied to contentView_ at the top and sides but not at the bottom, so content height
  // comes from viewDidLayoutSubviews.
  NSLayoutConstraint::activateConstraints({
      scrollView_->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      scrollView_->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      scrollView_->topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      scrollView_->bottomAnchor().constraintEqualToAnchor(sendButton_->topAnchor(), -12),
      mainStack_->leadingAnchor().constraintEqualToAnchor(contentView_->leadingAnchor(), 16),
      mainStack_->trailingAnchor().constraintEqualToAnchor(contentView_->trailingAnchor(), -16),
      mainStack_->topAnchor().constraintEqualToAnchor(contentView_->topAnchor(), 28),
      avatarView_->widthAnchor().constraintEqualToConstant(112),
      avatarView_->heightAnchor().constraintEqualToConstant(112),
      verifiedImageView_->widthAnchor().constraintEqualToConstant(20),
      verifiedImageView_->heightAnchor().constraintEqualToConstant(20),
      reasonBox->heightAnchor().constraintEqualToConstant(48),
      idRow->heightAnchor().constraintEqualToConstant(58),
      stateRow->heightAnchor().constraintEqualToConstant(58),
      reasonField_->leadingAnchor().constraintEqualToAnchor(reasonBox->leadingAnchor(), 16),
      reasonField_->trailingAnchor().constraintEqualToAnchor(reasonBox->trailingAnchor(), -12),
      reasonField_->topAnchor().constraintEqualToAnchor(reasonBox->topAnchor()),
      reasonField_->bottomAnchor().constraintEqualToAnchor(reasonBox->bottomAnchor()),
      sendButton_->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 16),
      sendButton_->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -16),
      sendButton_->bottomAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().bottomAnchor(),
                                                          -12),
      sendButton_->heightAnchor().constraintEqualToConstant(48),
  });
}

// 58 high, which its stack sets once it holds the row.
std::shared_ptr<UIView> AddFriendProfileViewController::makeInfoRow(const std::string& title,
                                                                    const std::string& value) {
  auto row = ContactsConstrained(std::make_shared<UIView>());
  auto titleLabel = ContactsConstrained(std::make_shared<UILabel>());
  titleLabel->setText(title);
  titleLabel->setFont(Theme::regular15());
  titleLabel->setTextColor(Theme::textSecondary());
  auto valueLabel = ContactsConstrained(std::make_shared<UILabel>());
  valueLabel->setText(value);
  valueLabel->setFont(Theme::regular15());
  valueLabel->setTextColor(Theme::textPrimary());
  valueLabel->setTextAlignment(NSTextAlignment::right);
  // A long value stays on one line and, through the constraint below, keeps at least 12 points
  // from the title instead of running over it.
  valueLabel->setNumberOfLines(1);
  auto line = Hairline();
  row->addSubview(titleLabel);
  row->addSubview(valueLabel);
  row->addSubview(line);
  NSLayoutConstraint::activateConstraints({
      titleLabel->leadingAnchor().constraintEqualToAnchor(row->leadingAnchor()),
      titleLabel->centerYAnchor().constraintEqualToAnchor(row->centerYAnchor()),
      valueLabel->trailingAnchor().constraintEqualToAnchor(row->trailingAnchor()),
      valueLabel->centerYAnchor().constraintEqualToAnchor(row->centerYAnchor()),
      valueLabel->leadingAnchor().constraintGreaterThanOrEqualToAnchor(titleLabel->trailingAnchor(),
                                                                       12),
      line->leadingAnchor().constraintEqualToAnchor(row->leadingAnchor()),
      line->trailingAnchor().constraintEqualToAnchor(row->trailingAnchor()),
      line->bottomAnchor().constraintEqualToAnchor(row->bottomAnchor()),
      line->heightAnchor().constraintEqualToConstant(1 / UIScreen::main().scale()),
  });
  return row;
}

// Runs on each layout pass, so the content follows changes of width and of text height.
void AddFriendProfileViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  const double width = scrollView_->bounds().width;
  // 32 is the 16-point margin on both sides, and 56 is the 28-point top inset plus the same space
  // below. With a width of 390 the stack is measured at 358; if it needs 500, the content becomes
  // 556 high. The 10000 is just a height generous enough not to limit the measurement.
  const double height = mainStack_->sizeThatFits({width - 32, 10000}).height + 56;
  // Frame and content size must agree: a smaller content size would leave the end of the profile
  // out of scrolling reach.
  contentView_->setFrame({0, 0, width, height});
  scrollView_->setContentSize({width, height});
}

// Puts the username before the id when the record has one that adds something. Username "lin" with
// id "u42" gives "lin  ·  u42"; a missing or blank username, or one equal to the id, gives just
// "u42".
std::string AddFriendProfileViewController::accountText() const {
  const std::shared_ptr<QuorvelUserInfo> local = localUser();
  const std::string username = local ? Trimmed(local->username) : std::string();
  if (!username.empty() && username != user_.userId) return username + "  ·  " + user_.userId;
  return user_.userId;
}

void AddFriendProfileViewController::refreshVerifiedBadge() {
  QuorvelIMServiceInterface* im = store()->nativeIM().imService();
  const std::shared_ptr<QuorvelUserInfo> record =
      im != nullptr ? im->getUserInfo(user_.userId, false) : nullptr;
  // Shown only for a record marked verified; with no service or no record the badge stays hidden.
  verifiedImageView_->setHidden(!(record && record->verified));
}

// Can be called repeatedly: each call goes back to the default picture and replaces the download
// in progress.
void AddFriendProfileViewController::loadAvatar() {
  // Drawn first so that there is a picture while loading, and one that remains if there is no
  // address or the download yields no image.
  avatarView_->setImage(Theme::defaultAvatarImage(user_.userId));
  const std::shared_ptr<QuorvelUserInfo> local = localUser();
  // A record that has an avatar value wins even if that value is blank, in which case the default
  // picture stays. The search item's avatar is used when there is no record or its avatar is
  // unset.
  const std::string address =
      local && local->avatar ? Trimmed(local->avatar) : Trimmed(user_.avatar);
  // Cancelled before the empty check, so that a user whose avatar was removed does not get the old
  // picture from an earlier download.
  if (avatarTask_) avatarTask_->Cancel();
  avatarTask_.reset();
  if (address.empty()) return;
  std::weak_ptr<AddFriendProfileViewController> weak =
      std::static_pointer_cast<AddFriendProfileViewController>(shared_from_this());
  avatarTask_ = QuorvelRemoteImageLoader::shared()->loadImage(
      address, [weak](QuorvelRemoteImageLoader::Image image) {
        deliverOnMainThread<AddFriendProfileViewController, QuorvelRemoteImageLoader::Image>(
            std::move(image), weak,
            [](AddFriendProfileViewController& screen, const QuorvelRemoteImageLoader::Image& i) {
              // A null image means the load gave nothing, and the default picture is left in
              // place.
              if (i) screen.avatarView_->setImage(i);
              screen.avatarTask_.reset();
            });
      });
}

// A change can arrive before the view is loaded. It can be skipped then, because viewDidLoad reads
// the record itself.
void AddFriendProfileViewController::storeDidChange() {
  if (!isViewLoaded()) return;
  if (const std::shared_ptr<QuorvelUserInfo> local = localUser()) {
    const std::string nickname = Trimmed(local->nickname);
    // A nickname that is blank or merely repeats the id is ignored, so the label keeps the better
    // name it already has.
    if (!nickname.empty() && nickname != user_.userId) nameLabel_->setText(nickname);
  }
  loadAvatar();
  refreshVerifiedBadge();
}

// Go through here rather than setting isSending_ directly, so that the flag, the enabled state and
// the title cannot drift apart.
void AddFriendProfileViewController::setSending(bool sending) {
  isSending_ = sending;
  sendButton_->setEnabled(!sending);
  sendButton_->setConfiguration(SendLook(sending ? kSendingTitle : kSendTitle));
}

// Also callable without the button, so the flag is checked here as well; a second call during a
// running request does nothing.
void AddFriendProfileViewController::sendFriendRequest() {
  if (isSending_) return;
  std::string reason = QuorvelTrimmed(reasonField_->text());
  // An emptied or blank field sends the default message, never an empty one; "  hi  " is sent as
  // "hi".
  if (reason.empty()) reason = kDefaultReason;
  // Set before the store is called, so the guard already holds whenever the reply comes.
  setSending(true);
  std::weak_ptr<AddFriendProfileViewController> weak =
      std::static_pointer_cast<AddFriendProfileViewController>(shared_from_this());
  using Result = QuorvelIMResult<QuorvelNothing>;
  store()->sendFriendRequest(user_.userId, reason, [weak](Result result) {
    deliverOnMainThread<AddFriendProfileViewController, Result>(
        std::move(result), weak, [](AddFriendProfileViewController& screen, const Result& r) {
          // Done for success and failure alike, so a failed request can be retried with the text
          // still in the field.
          screen.setSending(false);
          if (!r.ok()) {
            // A failure may carry no error object; the toast then shows the local refusal code in
            // its place.
            const int64_t code = r.error ? r.error->code : QuorvelNativeIMError::kLocalRefusal;
            screen.showToast("好友申请发送失败（" + std::to_string(code) + "）");
            return;
          }
          // Fetched before the pop, since a screen taken off the stack can no longer be relied on
          // to know its navigation controller.
          UINavigationController* navigation = screen.navigationController();
          if (navigation == nullptr) return screen.showToast("好友申请已发送");
          // The toast goes with the screen that stays: this one is leaving.
          navigation->popToRootViewControllerAnimated(true);
          // After the pop the front controller is the root. An empty stack, or a root that is not
          // a BaseViewController, gives null, and the toast falls back to this screen.
          auto root = navigation->viewControllers().empty()
                          ? nullptr
                          : std::dynamic_pointer_cast<BaseViewController>(
                                navigation->viewControllers().front());
          (root ? *root : static_cast<BaseViewController&>(screen)).showToast("好友申请已发送");
        });
  });
}
