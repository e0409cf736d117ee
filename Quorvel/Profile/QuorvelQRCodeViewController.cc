/*
 * Shows the user's QR code with avatar, name and id, and lets them save the picture or copy the
 * id. viewDidLoad first builds all views with a default avatar and then starts the download that
 * may replace it. Layout is done by hand: a closure passes the bounds to layoutPage, which stacks
 * the parts from top to bottom in a scroll view. Saving checks the photo permission, asks for it
 * if undecided, and then writes the image. Callbacks hold the page weakly and results return to
 * the main queue before a toast is shown.
 */
#include "Quorvel/Profile/QuorvelQRCodeViewController.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Profile/ProfileLayoutView.h"
#include "Quorvel/Profile/QuorvelUserQRCodeImage.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/whitespace.h"
#include "platform/http/http_task.h"
#include "platform/pickers/photo_library.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/pasteboard.h"

using namespace platform::uikit;
using platform::foundation::TrimmingWhitespaceAndNewlines;
using platform::pickers::PhotoAuthorizationStatus;
using platform::pickers::PhotoLibrary;

namespace {

using QRCodePage = QuorvelQRCodeViewController;

constexpr double kAvatarSide = 112;
// Fixed, whatever the page's width; layoutPage centres the code inside it.
constexpr double kCardHeight = 328;
constexpr double kMargin = 28;
constexpr double kSpacing = 22;
constexpr char kNoPhotoAccess[] = "没有照片权限，无法保存二维码";

// Gives null once the page is gone, so callers must test the result. The cast is unchecked: pass
// only a pointer taken from a page of this class.
std::shared_ptr<QRCodePage> QRCodeLock(const std::weak_ptr<UIViewController>& weak) {
  return std::static_pointer_cast<QRCodePage>(weak.lock());
}

// The folder of a saved file as a person finds it, their home written "~".
std::string QRCodeSavedFolder(const std::string& path) {
  // With HOME set to /home/me, the file /home/me/Pictures/code.png gives "~/Pictures". If HOME is
  // missing, the folder is returned in full.
  std::string folder = std::filesystem::path(path).parent_path().string();
  const char* home = std::getenv("HOME");
  const std::string prefix = home != nullptr ? std::string(home) : std::string();
  // The match needs the home folder itself or a slash right after it; otherwise /home/me2 would
  // become "~2". A home of "/" is left out because shortening it would tell the reader nothing.
  if (!prefix.empty() && prefix != "/" &&
      (folder == prefix || folder.rfind(prefix + "/", 0) == 0)) {
    folder = "~" + folder.substr(prefix.size());
  }
  return folder;
}

}  // namespace

// The id and the display name are fixed for the life of the page. avatarLoad may be empty, in
// which case the default avatar simply stays. The views are created here, so later methods can use
// them without null checks.
QRCodePage::QuorvelQRCodeViewController(std::shared_ptr<QuorvelSessionStore> store,
                                        std::string userId, std::string displayName,
                                        ProfileAvatarRefresh::Load avatarLoad)
    : BaseViewController(std::move(store)),
      userId_(std::move(userId)),
      displayName_(std::move(displayName)),
      avatarLoad_(std::move(avatarLoad)),
      scrollView_(std::make_shared<UIScrollView>()),
      avatarView_(std::make_shared<UIImageView>()),
      qrImageView_(std::make_shared<UIImageView>()),
      qrCard_(std::make_shared<UIView>()),
      nameLabel_(std::make_shared<UILabel>()),
      idLabel_(std::make_shared<UILabel>()),
      hintLabel_(std::make_shared<UILabel>()),
      copyButton_(UIButton::make(UIButtonType::system)) {}

QRCodePage::~QuorvelQRCodeViewController() {
  // Stops a download nobody is waiting for. Its callback also holds the page weakly, so an answer
  // that slips through finds nothing to update.
  if (avatarTask_) avatarTask_->Cancel();
}

void QRCodePage::viewDidLoad() {
  BaseViewController::viewDidLoad();
  installBackButton("myQRCodeBackButton");
  setTitle("我的二维码");
  navigationItem().setTitle("我的二维码");
  view()->setBackgroundColor(Theme::background());
  buildPage();
  // Comes after buildPage, which sets the default avatar; the other way round, a quick answer
  // could be overwritten by it.
  startAvatarDownload();
}

// Tries nickname, passed-in display name and username, in this order, and takes the first that
// says more than the id or the number. With id "u-1", nickname "u-1" and display name " 小王 ", the
// nickname is skipped and the result is "小王".
std::string QRCodePage::nameText() const {
  std::shared_ptr<QuorvelUserInfo> info = store()->currentUserInfo(false);
  const std::string mobile = TrimmingWhitespaceAndNewlines(store()->mobile.get());
  std::vector<std::optional<std::string>> candidates = {
      info ? info->nickname : std::nullopt, displayName_, info ? info->username : std::nullopt};
  for (const std::optional<std::string>& candidate : candidates) {
    if (!candidate) continue;
    const std::string text = TrimmingWhitespaceAndNewlines(*candidate);
    // "你" only means "you" and so is no name to show to others. An empty mobile number rules
    // nothing out, because empty candidates have already failed the first test.
    if (!text.empty() && text != userId_ && text != "你" && text != mobile) return text;
  }
  return "Quorvel 用户";
}

std::string QRCodePage::idText() const {
  std::shared_ptr<QuorvelUserInfo> info = store()->currentUserInfo(false);
  const std::string mobile = TrimmingWhitespaceAndNewlines(store()->mobile.get());
  const std::string name =
      info && info->username ? TrimmingWhitespaceAndNewlines(*info->username) : "";
  // A username that only repeats the id or the mobile number is left out, so the number does not
  // appear on a page made for sharing. Username "wang" with id "u-1" gives "wang  ·  u-1";
  // username "u-1" gives just "u-1".
  if (name.empty() || name == userId_ || name == mobile) return userId_;
  return name + "  ·  " + userId_;
}

void QRCodePage::buildPage() {
  // The page owns the buttons that hold these actions, so a strong capture would keep the page
  // alive for good.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  auto save = UIButton::make(UIButtonType::system);
  save->setImage(UIImage::systemImageNamed("arrow.down.to.line"));
  save->setTintColor(Theme::textPrimary());
  save->setFrame({0, 0, 36, 36});
  save->setAccessibilityLabel("保存二维码");
  save->setAccessibilityIdentifier("saveMyQRCode");
  save->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = QRCodeLock(weak)) self->saveQRCode();
  });
  navigationItem().setRightBarButtonItem(UIBarButtonItem::withCustomView(save));

  scrollView_->setShowsVerticalScrollIndicator(false);
  std::weak_ptr<UIViewController> weakPage = weak_from_this();
  // The closure works out the frames from the bounds it is given, so no frame of the page's
  // content is set while the views are being built.
  body_ = ProfileLayoutView::fill(*view(), [weakPage](CGRect bounds) {
    if (auto self = QRCodeLock(weakPage)) self->layoutPage(bounds);
  });
  body_->addSubview(scrollView_);

  avatarView_->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarView_->setCornerRadius(28);
  avatarView_->setClipsToBounds(true);
  avatarView_->setBorderWidth(8);
  avatarView_->setBorderColor(Theme::accent().withAlphaComponent(0.08));
  avatarView_->setBackgroundColor(Theme::surface());
  avatarView_->setAccessibilityIdentifier("myQRCodeAvatar");
  avatarView_->setAccessibilityLabel("我的头像");
  avatarView_->setImage(Theme::defaultAvatarImage(userId_));

  nameLabel_->setFont(Theme::bold24());
  nameLabel_->setTextColor(Theme::textPrimary());
  nameLabel_->setTextAlignment(NSTextAlignment::center);
  nameLabel_->setNumberOfLines(1);
  nameLabel_->setAccessibilityIdentifier("myQRCodeName");
  nameLabel_->setText(nameText());

  idLabel_->setFont(Theme::regular15());
  idLabel_->setTextColor(Theme::textSecondary());
  idLabel_->setTextAlignment(NSTextAlignment::center);
  idLabel_->setNumberOfLines(1);
  idLabel_->setAccessibilityIdentifier("myQRCodeUserId");
  idLabel_->setText(idText());

  qrCard_->setBackgroundColor(Theme::surface());
  qrCard_->setCornerRadius(26);
  qrCard_->setBorderWidth(1);
  qrCard_->setBorderColor(Theme::separator());
  qrImageView_->setBackgroundColor(UIColor::white());
  qrImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  qrImageView_->setCornerRadius(22);
  qrImageView_->setClipsToBounds(true);
  qrImageView_->setBorderWidth(1);
  qrImageView_->setBorderColor(Theme::separator());
  qrImageView_->setAccessibilityIdentifier("myQRCodeImage");
  qrImageView_->setAccessibilityLabel("我的 Quorvel 二维码");
  // The code is drawn from the user id alone, so changing the nickname or avatar does not alter
  // it. The result may be missing, which is why saveQRCode checks the image first.
  qrImageView_->setImage(
      buildUserQRCodeImage(userId_, Theme::accent(), UIColor::white(), kQRCodeSide));
  qrCard_->addSubview(qrImageView_);

  hintLabel_->setText("扫一扫上面的二维码，加我为好友");
  hintLabel_->setFont(Theme::regular15());
  hintLabel_->setTextColor(Theme::textTertiary());
  hintLabel_->setTextAlignment(NSTextAlignment::center);
  // Zero lines means no limit: the hint may wrap, and layoutPage measures how tall it becomes.
  hintLabel_->setNumberOfLines(0);

  UIButtonConfiguration configuration = UIButtonConfiguration::tintedButtonConfiguration();
  configuration.title = "复制 Quorvel ID";
  configuration.imagePadding = 6;
  configuration.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  configuration.baseForegroundColor = Theme::accent();
  copyButton_->setConfiguration(configuration);
  copyButton_->setImage(UIImage::systemImageNamed("doc.on.doc"));
  copyButton_->setTintColor(Theme::accent());
  copyButton_->setAccessibilityIdentifier("copyMyQRCodeUserId");
  copyButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = QRCodeLock(weak)) self->copyUserId();
  });

  for (const auto& part : std::vector<std::shared_ptr<UIView>>{avatarView_, nameLabel_, idLabel_,
                                                               qrCard_, hintLabel_, copyButton_}) {
    scrollView_->addSubview(part);
  }
}

void QRCodePage::layoutPage(CGRect b) {
  const double top = view()->safeAreaInsets().top;
  // The scroll view starts below the safe area. The y values that follow are measured inside it,
  // so they begin at the margin and do not add top again.
  scrollView_->setFrame({0, top, b.width, std::max(0.0, b.height - top)});
  const double width = std::max(0.0, b.width - 2 * kMargin);
  double y = kMargin;
  // The avatar runs from y = 28 to 140, and the name starts 10 below it at 150. On a page 390 wide
  // the texts and the card get 390 - 2 * 28 = 334.
  avatarView_->setFrame({(b.width - kAvatarSide) / 2, y, kAvatarSide, kAvatarSide});
  y += kAvatarSide + 10;
  const double nameHeight = nameLabel_->sizeThatFits({width, 100}).height;
  nameLabel_->setFrame({kMargin, y, width, nameHeight});
  y += nameHeight + 10;
  const double idHeight = idLabel_->sizeThatFits({width, 100}).height;
  idLabel_->setFrame({kMargin, y, width, idHeight});
  y += idHeight + kSpacing;
  qrCard_->setFrame({kMargin, y, width, kCardHeight});
  // These coordinates are relative to the card, not the page, because the image is the card's
  // subview.
  qrImageView_->setFrame(
      {(width - kQRCodeSide) / 2, (kCardHeight - kQRCodeSide) / 2, kQRCodeSide, kQRCodeSide});
  y += kCardHeight + kSpacing;
  const double hintHeight = hintLabel_->sizeThatFits({width, 1000}).height;
  hintLabel_->setFrame({kMargin, y, width, hintHeight});
  y += hintHeight + kSpacing;
  copyButton_->setFrame({kMargin, y, width, 42});
  y += 42 + kMargin;
  // y has passed the last button and its margin. The fixed parts add up to 624, so label heights
  // of 30, 20 and 20 give a content height of 694; a shorter page scrolls.
  scrollView_->setContentSize({b.width, y});
}

void QRCodePage::startAvatarDownload() {
  std::shared_ptr<QuorvelUserInfo> info = store()->currentUserInfo(false);
  // No record, no address, a blank address or no loader all end here quietly, with the default
  // avatar still showing.
  if (!info || !info->avatar) return;
  const std::string address = TrimmingWhitespaceAndNewlines(*info->avatar);
  if (address.empty() || !avatarLoad_) return;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The callback ignores a null image, which leaves the default avatar in place. After a success
  // the task is dropped, so the destructor has nothing left to cancel.
  avatarTask_ = avatarLoad_(address, [weak](ProfileAvatarRefresh::Image image) {
    auto self = QRCodeLock(weak);
    if (!self || !image) return;
    self->avatarView_->setImage(image);
    self->avatarTask_ = nullptr;
  });
}

// Each permission state leads either to a toast or to the write. Only the undecided state waits
// for an answer and continues later, in the callback.
void QRCodePage::saveQRCode() {
  if (!qrImageView_->image()) return showToast("二维码暂不可用");
  PhotoLibrary& library = PhotoLibrary::shared();
  switch (library.addOnlyAuthorizationStatus()) {
    case PhotoAuthorizationStatus::restricted:
    case PhotoAuthorizationStatus::denied:
      return showToast(kNoPhotoAccess);
    case PhotoAuthorizationStatus::authorized:
    case PhotoAuthorizationStatus::limited:
      return writeToPhotoLibrary();
    case PhotoAuthorizationStatus::notDetermined: {
      std::weak_ptr<UIViewController> weak = weak_from_this();
      library.requestAddOnlyAuthorization([weak](PhotoAuthorizationStatus status) {
        // The answer may arrive on another thread. The page is locked only once the main queue
        // runs the block, so its views are not touched, nor its last reference released, anywhere
        // else. A page closed while the question was open is skipped.
        platform::dispatch::MainQueue().Async([weak, status] {
          auto self = QRCodeLock(weak);
          if (!self) return;
          if (status == PhotoAuthorizationStatus::authorized ||
              status == PhotoAuthorizationStatus::limited) {
            self->writeToPhotoLibrary();
          } else {
            self->showToast(kNoPhotoAccess);
          }
        });
      });
      return;
    }
  }
  // Every listed status returns above, so this is reached only by a value outside the enum's
  // handled cases.
  showToast("无法保存二维码");
}

void QRCodePage::writeToPhotoLibrary() {
  std::shared_ptr<UIImage> image = qrImageView_->image();
  // The permission answer can come later than the tap, so the image is checked again here before
  // it is dereferenced.
  if (!image) return;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The optional text is a path on success and an error otherwise. Only the path reaches the
  // toast; a failure gets a fixed message. A success without a path still counts as saved.
  PhotoLibrary::shared().saveImage(
      *image, [weak](bool saved, std::optional<std::string> pathOrError) {
        // A desktop has no photo album to look in: the toast names the folder.
        const std::string text = saved && pathOrError
                                     ? "二维码已保存到 " + QRCodeSavedFolder(*pathOrError)
                                 : saved ? "二维码已保存"
                                         : "二维码保存失败";
        // The finished text is captured by value, so the block needs nothing from the save
        // callback after that has returned.
        platform::dispatch::MainQueue().Async([weak, text] {
          if (auto self = QRCodeLock(weak)) self->showToast(text);
        });
      });
}

void QRCodePage::copyUserId() {
  // Copies the bare id, not the line on screen: where that reads "wang  ·  u-1", the pasteboard
  // gets "u-1".
  UIPasteboard::generalPasteboard().setString(userId_);
  showToast("Quorvel ID 已复制");
}
