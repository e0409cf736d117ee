/*
 * Runs the nickname and avatar changes of the editing screen, each through its own asynchronous
 * store call. viewDidLoad() fills displayNameField_ and originalDisplayName_, and comparing the
 * two later tells an edited name from an untouched one. A save goes from saveProfile() to
 * finishSave(); an avatar goes from presentAvatarPicker() through handlePickedImageData() and
 * uploadAvatar() to finishAvatarUpload(). isSaving_ and isUploadingAvatar_ are set before the
 * store is called and cleared first thing in the finishing method. The callbacks hold the screen
 * weakly, so an answer that comes after it is gone is dropped.
 */
#include "Quorvel/Profile/ProfileEditViewController.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <utility>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Profile/ProfileEditCells.h"
#include "Quorvel/Profile/ProfileSectionHeader.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/whitespace.h"
#include "platform/graphics/image_codec.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;
using platform::foundation::TrimmingWhitespaceAndNewlines;

namespace {

constexpr double kHeaderHeight = 26;
// The toolkit's tables have no footers: each section's 8 points below it
// are laid into the next header.
constexpr double kFooterHeight = 8;
constexpr double kJPEGQuality = 0.85;

using Screen = ProfileEditViewController;

// The failure code of a store result, none on success.
std::optional<int64_t> FailureOf(const QuorvelIMResult<QuorvelNothing>& result) {
  if (result.ok()) return std::nullopt;
  // A failure that carries no error object becomes -1, so it cannot be mistaken for success, which
  // is nullopt.
  return result.error ? result.error->code : -1;
}

// The cast is unchecked, so pass only pointers made from this screen. An expired pointer gives
// null, which callers test for.
std::shared_ptr<Screen> ProfileEditLock(const std::weak_ptr<UIViewController>& weak) {
  return std::static_pointer_cast<Screen>(weak.lock());
}

}  // namespace

// avatar_ and saveItem_ stay null until viewDidLoad(), because their callbacks need
// weak_from_this(), which is still empty during construction.
Screen::ProfileEditViewController(std::shared_ptr<QuorvelSessionStore> store,
                                  const ProfileNeighbours& neighbours)
    : BaseViewController(std::move(store)),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)),
      displayNameField_(std::make_shared<UITextField>()),
      picker_(neighbours.avatarPicker),
      avatarLoad_(neighbours.avatarLoad) {}

Screen::~ProfileEditViewController() {
  // A download for a screen no one sees any more is not worth finishing.
  if (avatar_) avatar_->cancel();
}

// Counts the boundaries after the start of the text: "ab" has them at 1 and 2, so the result is 2,
// and an empty text gives 0.
size_t Screen::graphemeCount(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  // Without an iterator, code points are counted instead. That can only make the limit stricter,
  // as one visible character may hold several of them.
  if (U_FAILURE(status) || !characters) return size_t(unicode.countChar32());
  characters->setText(unicode);
  size_t count = 0;
  characters->first();
  while (characters->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

// A missing record, a missing nickname and a blank one all come back as an empty string, so
// callers need a single test.
std::string Screen::ownNickname() {
  std::shared_ptr<QuorvelUserInfo> own = store()->currentUserInfo(false);
  return own && own->nickname ? TrimmingWhitespaceAndNewlines(*own->nickname) : "";
}

void Screen::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("编辑资料");
  navigationItem().setTitle("编辑资料");
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The screen owns the button and the button owns this closure, so a strong capture would keep
  // the screen alive for good.
  saveItem_ = UIBarButtonItem::withTitle("保存", [weak] {
    if (auto self = ProfileEditLock(weak)) self->saveProfile();
  });
  saveItem_->setStyle(UIBarButtonItemStyle::done);
  saveItem_->setAccessibilityIdentifier("profileEditSaveButton");
  navigationItem().setRightBarButtonItem(saveItem_);

  auto self = ProfileEditLock(weak);
  displayNameField_->setPlaceholder("输入昵称");
  displayNameField_->setFont(Theme::regular16());
  displayNameField_->setTextColor(Theme::textPrimary());
  displayNameField_->setClearButtonMode(UITextFieldViewMode::whileEditing);
  displayNameField_->setAutocorrectionType(UITextAutocorrectionType::no);
  displayNameField_->setAccessibilityIdentifier("profileDisplayNameField");
  displayNameField_->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(self));

  const std::optional<QuorvelLoginSession>& session = store()->loginSession.get();
  if (session && !session->userId.empty()) store()->refreshUserInfo(session->userId);
  originalDisplayName_ = ownNickname();
  // With no nickname in the record, the store's display name is shown. It also becomes the
  // original, so saving it untouched counts as no change.
  if (originalDisplayName_.empty() && session) {
    originalDisplayName_ = store()->displayNameForUser(session->userId);
  }
  displayNameField_->setText(originalDisplayName_);

  // Must exist before the table asks for rows, since cellForRowAt() dereferences it.
  avatar_ = std::make_shared<ProfileAvatarRefresh>(avatarLoad_, [weak] {
    if (auto screen = ProfileEditLock(weak)) screen->reloadAvatarRow();
  });

  tableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
  tableView_->setBackgroundColor(Theme::background());
  tableView_->setSeparatorColor(Theme::separator());
  tableView_->setSeparatorInset({0, 16, 0, 0});
  tableView_->setRowHeight(UITableView::kAutomaticDimension);
  tableView_->setEstimatedRowHeight(72);
  tableView_->setContentInset({});
  tableView_->setVerticalScrollIndicatorInsets({});
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setAccessibilityIdentifier("profileEditTable");
  tableView_->setFrame(view()->bounds());
  tableView_->setAutoresizingMask(UIViewAutoresizingFill);
  view()->addSubview(tableView_);
  avatar_->refresh(*store());
  tableView_->reloadData();
}

void Screen::storeDidChange() {
  // The row is showing the picked image, which a refresh from the profile could replace with the
  // old one.
  if (isUploadingAvatar_) return;
  avatar_->refresh(*store());
  const std::string nickname = ownNickname();
  const std::string typed = TrimmingWhitespaceAndNewlines(displayNameField_->text());
  // Someone typing, or holding a name of their own, keeps it.
  if (!nickname.empty() && (typed.empty() || typed == originalDisplayName_) &&
      !displayNameField_->isFirstResponder()) {
    // Field and original move together. If both are "A" and the record says "B", both become "B",
    // and a save without edits still finds nothing to do.
    originalDisplayName_ = nickname;
    displayNameField_->setText(nickname);
  }
  reloadAvatarRow();
}

void Screen::reloadAvatarRow() {
  // Reloading row 0 of section 0 needs a table that already has that section.
  if (!isViewLoaded() || tableView_->numberOfSections() == 0) return;
  tableView_->reloadRows({NSIndexPath{0, 0}}, UITableViewRowAnimation::none);
}

int Screen::numberOfRowsInSection(UITableView&, int section) { return section == 0 ? 2 : 1; }

std::shared_ptr<UITableViewCell> Screen::cellForRowAt(UITableView&, const NSIndexPath& indexPath) {
  if (indexPath.section == 0 && indexPath.row == 0) {
    auto cell = std::make_shared<ProfileEditAvatarCell>();
    cell->configure(avatar_->image(), isUploadingAvatar_);
    cell->setAccessibilityIdentifier("profileAvatarRow");
    return cell;
  }
  if (indexPath.section == 0) {
    // The cell is new on each call while the field stays the same object, so typed text outlives a
    // reload.
    auto cell = std::make_shared<ProfileEditFieldCell>();
    cell->configure(displayNameField_);
    cell->setAccessibilityIdentifier("profileDisplayNameRow");
    return cell;
  }
  auto cell = std::make_shared<ProfileEditAccountCell>();
  const std::optional<QuorvelLoginSession>& session = store()->loginSession.get();
  const std::string& mobile = store()->mobile.get();
  cell->configure(session ? session->userId : "未登录", mobile.empty() ? "未设置" : mobile);
  cell->setAccessibilityIdentifier("profileAccountInfoRow");
  return cell;
}

// Must agree with the height passed in viewForHeaderInSection(): 26 for the first section, 8 + 26
// = 34 for the second.
std::optional<double> Screen::heightForHeaderInSection(UITableView&, int section) {
  return section == 0 ? kHeaderHeight : kFooterHeight + kHeaderHeight;
}

std::shared_ptr<UIView> Screen::viewForHeaderInSection(UITableView&, int section) {
  return ProfileSectionHeader(section == 0 ? "基本资料" : "账号信息",
                              section == 0 ? kHeaderHeight : kFooterHeight + kHeaderHeight);
}

void Screen::didSelectRowAt(UITableView& table, const NSIndexPath& indexPath) {
  table.deselectRowAt(indexPath, true);
  if (indexPath.section == 0 && indexPath.row == 0) presentAvatarPicker();
}

bool Screen::textFieldShouldReturn(UITextField& field) {
  // Focus is given up before saving, because saveProfile() hands it back when the name is empty;
  // the other order would lose it again.
  field.resignFirstResponder();
  saveProfile();
  return true;
}

void Screen::saveProfile() {
  if (isSaving_ || isUploadingAvatar_) return;
  // All checks below use the trimmed name, so surrounding spaces count neither towards the limit
  // nor as a change.
  const std::string name = TrimmingWhitespaceAndNewlines(displayNameField_->text());
  if (name.empty()) {
    showToast("昵称不能为空");
    displayNameField_->becomeFirstResponder();
    return;
  }
  if (graphemeCount(name) > kMaxNicknameLength) return showToast("昵称不能超过 32 个字符");
  if (name == originalDisplayName_) return showToast("没有需要保存的修改");
  // Set before the store is called, so that even an immediate answer finds the flag up and
  // finishSave() has the last word.
  isSaving_ = true;
  saveItem_->setEnabled(false);
  displayNameField_->endEditing(true);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The name travels with the request, so finishSave() records what was sent, whatever the field
  // holds by then.
  store()->updateMyDisplayName(name, [weak, name](QuorvelIMResult<QuorvelNothing> result) {
    if (auto self = ProfileEditLock(weak)) {
      self->finishSave(name, FailureOf(result));
    }
  });
}

void Screen::finishSave(const std::string& name, std::optional<int64_t> failure) {
  // Unlocked on both outcomes, so a failed save can be tried again with the text still in the
  // field.
  isSaving_ = false;
  saveItem_->setEnabled(true);
  if (failure) return showToast("保存失败（" + std::to_string(*failure) + "）");
  originalDisplayName_ = name;
  if (UINavigationController* navigation = navigationController()) {
    navigation->popViewControllerAnimated(true);
  }
}

void Screen::presentAvatarPicker() {
  if (isUploadingAvatar_ || !picker_) return;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  picker_->pickImage(*this, [weak](std::optional<ProfileAvatarPicker::Picked> picked) {
    // No value means nothing was picked, and nothing is said. A pick without data still goes on
    // and ends in the toast about an unreadable image.
    if (picked) handlePickedImageData(weak, picked->data);
  });
}

void Screen::handlePickedImageData(std::weak_ptr<UIViewController> weak,
                                   const std::optional<std::string>& data) {
  std::shared_ptr<UIImage> image = data ? ImageForScreen(*data) : nullptr;
  // Encoding the decoded image again makes the upload a JPEG whatever format was picked. An
  // undecodable image leaves both values empty, and the main queue block reports it.
  std::optional<std::string> jpeg =
      image ? UIImageJPEGRepresentation(*image, kJPEGQuality) : std::nullopt;
  // The screen is only touched on the main queue.
  platform::dispatch::MainQueue().Async([weak, image, jpeg] {
    auto self = ProfileEditLock(weak);
    if (!self) return;
    if (!image || !jpeg) return self->showToast("头像读取失败");
    self->uploadAvatar(image, *jpeg);
  });
}

void Screen::uploadAvatar(std::shared_ptr<UIImage> image, std::string jpeg) {
  // The old address and image are read before cancel() and setImage() change them;
  // finishAvatarUpload() needs them after a failure.
  avatarURLBeforeUpload_ = avatar_->url();
  // A download cut short by the pick is started again after a failure.
  avatarImageBeforeUpload_ = avatar_->isLoading() ? nullptr : avatar_->image();
  avatar_->cancel();
  avatar_->setImage(std::move(image));
  // Raised before the reload, because the new cell reads it to choose spinner or chevron.
  isUploadingAvatar_ = true;
  reloadAvatarRow();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // No progress is shown: the spinner says enough.
  store()->uploadMyAvatar(jpeg, {}, [weak](QuorvelIMResult<QuorvelNothing> result) {
    if (auto self = ProfileEditLock(weak)) {
      self->finishAvatarUpload(FailureOf(result));
    }
  });
}

void Screen::finishAvatarUpload(std::optional<int64_t> failure) {
  // Cleared before any reload below, or the row would be drawn as still uploading.
  isUploadingAvatar_ = false;
  if (failure) {
    // The profile still holds the old avatar, so the row shows it again.
    avatar_->setURL(avatarURLBeforeUpload_);
    avatar_->setImage(avatarImageBeforeUpload_);
    // Store changes were skipped during the upload, so the current record is looked at again.
    avatar_->refresh(*store());
    reloadAvatarRow();
    return showToast("头像更新失败（" + std::to_string(*failure) + "）");
  }
  std::shared_ptr<QuorvelUserInfo> own = store()->currentUserInfo(true);
  // Only the address is replaced here; the picked image stays in place. With no record or no
  // avatar in it, the address is cleared.
  avatar_->setURL(own && own->avatar
                      ? std::optional<std::string>(TrimmingWhitespaceAndNewlines(*own->avatar))
                      : std::nullopt);
  reloadAvatarRow();
  showToast("头像已更新");
}
