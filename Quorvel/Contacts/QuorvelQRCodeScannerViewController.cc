/*
 * Drives the scanner screen from camera access through set-up to a single result. Each appearance
 * runs checkCameraAccess(), which leads to configureCamera() or showCameraProblem(); disappearing
 * stops the capture. Camera frames arrive in handleScannedObjects() and picked pictures in
 * readPicture(), and both finish in handOver(). Two flags carry the state: hasConfiguredCamera_
 * keeps set-up from being repeated, and hasReturnedResult_ drops results that come after the first
 * one handed over. Callbacks that can outlive the screen hold it weakly.
 */
#include "Quorvel/Contacts/QuorvelQRCodeScannerViewController.h"

#include <optional>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsRootView.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "Quorvel/Profile/QuorvelUserLink.h"
#include "platform/dispatch/global_queues.h"
#include "platform/graphics/image_codec.h"
#include "platform/media/camera.h"
#include "platform/pickers/pickers.h"
#include "platform/qr/qr_decoder.h"
#include "platform/uikit/application.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"

using namespace platform::uikit;
using platform::media::Camera;
using platform::media::CameraAuthorizationStatus;
using platform::media::CaptureSetupResult;

namespace {

// Used both when the person declines the prompt and when the stored status is already denied or
// restricted.
constexpr char kNoAccess[] = "需要摄像头权限才能扫码";
constexpr char kNoCamera[] = "当前设备没有可用摄像头";

}  // namespace

// The session is created here but not configured; that waits for configureCamera(), once access is
// granted. The label and buttons are also made here, so their accessors work before the view
// loads.
QuorvelQRCodeScannerViewController::QuorvelQRCodeScannerViewController(
    std::shared_ptr<QuorvelSessionStore> store)
    : BaseViewController(std::move(store)),
      captureSession_(Camera::shared().makeCaptureSession()),
      statusLabel_(ContactsConstrained(std::make_shared<UILabel>())),
      settingsButton_(ContactsConstrained(UIButton::make(UIButtonType::system))),
      pictureButton_(ContactsConstrained(UIButton::make(UIButtonType::system))) {}

// shared_from_this() needs a shared_ptr that already owns the controller, so the view must not be
// loaded from the constructor.
void QuorvelQRCodeScannerViewController::loadView() {
  auto root = ContactsRootView::reportingTo(shared_from_this());
  root->setFrame(UIWindow::kDefaultFrame);
  setView(root);
}

void QuorvelQRCodeScannerViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("扫描二维码");
  navigationItem().setTitle("扫描二维码");
  UIView& root = *view();
  root.setBackgroundColor(UIColor::black());

  auto frame = ContactsConstrained(std::make_shared<UIView>());
  frame->setCornerRadius(22);
  frame->setBorderWidth(2);
  frame->setBorderColor(UIColor::white());
  frame->setUserInteractionEnabled(false);
  frame->setAccessibilityIdentifier("qrScannerFrame");
  statusLabel_->setText("准备相机...");
  statusLabel_->setTextColor(UIColor::white());
  statusLabel_->setFont(Theme::medium15());
  statusLabel_->setTextAlignment(NSTextAlignment::center);
  // Zero means as many lines as the text needs.
  statusLabel_->setNumberOfLines(0);
  statusLabel_->setAccessibilityIdentifier("qrScannerStatus");
  auto hint = ContactsConstrained(std::make_shared<UILabel>());
  hint->setText("仅支持 Quorvel 用户二维码");
  hint->setTextColor(UIColor::white().withAlphaComponent(0.72));
  hint->setFont(Theme::regular12());
  hint->setTextAlignment(NSTextAlignment::center);
  hint->setNumberOfLines(0);
  settingsButton_->setTitle("打开系统设置");
  settingsButton_->setTintColor(UIColor::white());
  settingsButton_->setTitleColor(UIColor::white());
  settingsButton_->setAccessibilityIdentifier("qrScannerSettingsButton");
  // Both buttons start hidden; showCameraProblem() decides which one, if either, appears.
  settingsButton_->setHidden(true);
  // The controller owns the buttons and the buttons own their actions, so a strong capture would
  // form a cycle and keep the screen alive.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  settingsButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<QuorvelQRCodeScannerViewController>(weak.lock())) {
      self->openSystemSettings();
    }
  });
  pictureButton_->setTitle("从图片识别二维码");
  pictureButton_->setTintColor(UIColor::white());
  pictureButton_->setTitleColor(UIColor::white());
  pictureButton_->setAccessibilityIdentifier("qrScannerPictureButton");
  pictureButton_->setHidden(true);
  pictureButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<QuorvelQRCodeScannerViewController>(weak.lock())) {
      self->pickPicture();
    }
  });
  for (const std::shared_ptr<UIView>& part : std::vector<std::shared_ptr<UIView>>{
           frame, statusLabel_, hint, settingsButton_, pictureButton_}) {
    root.addSubview(part);
  }
  // The frame's centre lies 40 points above the middle, which puts its bottom edge 125 - 40 = 85
  // points below the middle and the status text 28 points further down. The hint and the buttons
  // hang from the status label, so they move down when its text wraps.
  NSLayoutConstraint::activateConstraints({
      frame->widthAnchor().constraintEqualToConstant(250),
      frame->heightAnchor().constraintEqualToConstant(250),
      frame->centerXAnchor().constraintEqualToAnchor(root.centerXAnchor()),
      frame->centerYAnchor().constraintEqualToAnchor(root.centerYAnchor(), -40),
      statusLabel_->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 28),
      statusLabel_->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -28),
      statusLabel_->topAnchor().constraintEqualToAnchor(frame->bottomAnchor(), 28),
      hint->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 28),
      hint->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -28),
      hint->topAnchor().constraintEqualToAnchor(statusLabel_->bottomAnchor(), 8),
      settingsButton_->centerXAnchor().constraintEqualToAnchor(root.centerXAnchor()),
      // Below the hint, which would otherwise run through it.
      settingsButton_->topAnchor().constraintEqualToAnchor(hint->bottomAnchor(), 16),
      // Never shown with the settings button: a missing camera is no access.
      pictureButton_->centerXAnchor().constraintEqualToAnchor(root.centerXAnchor()),
      pictureButton_->topAnchor().constraintEqualToAnchor(hint->bottomAnchor(), 16),
  });
}

// Runs on each appearance, so coming back from another screen checks access again and restarts the
// capture.
void QuorvelQRCodeScannerViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  checkCameraAccess();
}

void QuorvelQRCodeScannerViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  stopCapture();
}

// The preview is placed by frame, not by constraints, so it has to be resized whenever the bounds
// change. It is null until configureCamera() succeeds.
void QuorvelQRCodeScannerViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  if (previewView_) previewView_->setFrame(view()->bounds());
}

void QuorvelQRCodeScannerViewController::checkCameraAccess() {
  Camera& camera = Camera::shared();
  // The desktop refuses access to a camera it does not have: that is no
  // refused permission, and a picture file can stand in for the camera.
  if (!hasConfiguredCamera_ && !camera.hasCamera()) return showCameraProblem(kNoCamera);
  switch (camera.authorizationStatus()) {
    // The answer may come after the screen has gone, hence the weak pointer. Nothing is shown
    // meanwhile beyond the text already in the label.
    case CameraAuthorizationStatus::notDetermined: {
      std::weak_ptr<UIViewController> weak = weak_from_this();
      camera.requestAccess([weak](bool granted) {
        auto self = std::static_pointer_cast<QuorvelQRCodeScannerViewController>(weak.lock());
        if (!self) return;
        if (granted) {
          self->configureCamera();
        } else {
          self->showCameraProblem(kNoAccess);
        }
      });
      return;
    }
    case CameraAuthorizationStatus::authorized:
      configureCamera();
      return;
    // The two share a text, but showCameraProblem() offers the settings button for denied and not
    // for restricted.
    case CameraAuthorizationStatus::restricted:
    case CameraAuthorizationStatus::denied:
      showCameraProblem(kNoAccess);
      return;
  }
}

// After a successful set-up, later calls go straight to startCapture(). A failure returns with
// hasConfiguredCamera_ still false, so the next appearance tries the set-up again.
void QuorvelQRCodeScannerViewController::configureCamera() {
  if (hasConfiguredCamera_) return startCapture();
  if (!Camera::shared().hasCamera()) return showCameraProblem(kNoCamera);
  switch (captureSession_->configureForQrCodes()) {
    case CaptureSetupResult::noCamera:
      return showCameraProblem(kNoCamera);
    case CaptureSetupResult::inputFailed:
      return showCameraProblem("无法启动摄像头");
    case CaptureSetupResult::inputRefused:
      return showCameraProblem("无法连接摄像头");
    case CaptureSetupResult::outputRefused:
      return showCameraProblem("无法启动二维码识别");
    case CaptureSetupResult::configured:
      break;
  }
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The session is owned by the controller and keeps this handler, so it captures weakly to avoid
  // a cycle. The locked pointer keeps the controller alive until the handler returns, even though
  // handOver() may pop it.
  captureSession_->setCodeHandler([weak](const std::vector<std::string>& texts) {
    if (auto self = std::static_pointer_cast<QuorvelQRCodeScannerViewController>(weak.lock())) {
      self->handleScannedObjects(texts);
    }
  });
  previewView_ = captureSession_->previewView();
  previewView_->setFrame(view()->bounds());
  previewView_->setUserInteractionEnabled(false);
  // Index 0 puts the preview behind the frame, texts and buttons added in viewDidLoad().
  view()->insertSubview(previewView_, 0);
  hasConfiguredCamera_ = true;
  statusLabel_->setText("将二维码放入框内");
  // An earlier failed attempt may have left a button showing.
  settingsButton_->setHidden(true);
  pictureButton_->setHidden(true);
  startCapture();
}

// Shows the text and picks the button from the camera's current state, not from the text. The
// settings button needs a camera, a denied status and a settings URL; the picture button needs the
// camera to be missing. So a failed set-up with access granted shows a text and no button.
void QuorvelQRCodeScannerViewController::showCameraProblem(const std::string& text) {
  statusLabel_->setText(text);
  Camera& camera = Camera::shared();
  const bool noCamera = !camera.hasCamera();
  settingsButton_->setHidden(noCamera ||
                             camera.authorizationStatus() != CameraAuthorizationStatus::denied ||
                             !UIApplication::shared().openSettingsURLString());
  pictureButton_->setHidden(!noCamera);
}

// The session carries both out in order on its own serial queue, each
// applying the latest wish, so a quick leave and return ends as asked.
void QuorvelQRCodeScannerViewController::startCapture() { captureSession_->startRunning(); }

void QuorvelQRCodeScannerViewController::stopCapture() { captureSession_->stopRunning(); }

// Does nothing where the system gives no settings URL.
void QuorvelQRCodeScannerViewController::openSystemSettings() {
  UIApplication& application = UIApplication::shared();
  if (const std::optional<std::string>& url = application.openSettingsURLString()) {
    application.openURL(*url);
  }
}

// Works in three asynchronous steps: the picker, the loading of the file, then readPicture() on
// the main queue. The screen may close during any of them, so the weak pointer is passed along and
// locked at the end.
void QuorvelQRCodeScannerViewController::pickPicture() {
  platform::pickers::PhotoPickerConfiguration configuration;
  configuration.filter = platform::pickers::PhotoFilter::images;
  configuration.selectionLimit = 1;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  platform::pickers::Pickers::shared().presentPhotoPicker(
      *this, configuration, [weak](std::vector<platform::pickers::PickedItem> items) {
        // Nothing was picked: the screen stays as it was.
        if (items.empty()) return;
        items.front().loadDataRepresentation(
            platform::pickers::ContentType::image,
            [weak](std::optional<std::string> data, std::optional<platform::pickers::PickerError>) {
              // readPicture() changes the label and may pop the screen, so it is moved to the main
              // queue wherever the load callback runs.
              platform::dispatch::MainQueue().Async([weak, data = std::move(data)] {
                auto self =
                    std::static_pointer_cast<QuorvelQRCodeScannerViewController>(weak.lock());
                // The load error is not examined; missing data still reaches readPicture(), so the
                // attempt is not silently dropped.
                if (self) self->readPicture(data.value_or(""));
              });
            });
      });
}

// An undecodable file, a picture without a code and a code that is no user link all leave |userId|
// empty and end in the same text. Unlike a camera frame, a picture has no successor that might do
// better, so the failure is shown. The button stays, and another file can be picked.
void QuorvelQRCodeScannerViewController::readPicture(const std::string& data) {
  if (hasReturnedResult_) return;
  std::optional<std::string> userId;
  if (std::shared_ptr<UIImage> picture = ImageForScreen(data); picture && picture->CGImage()) {
    const std::vector<std::string> texts = platform::qr::DecodeQrCodes(*picture->CGImage());
    if (!texts.empty()) userId = parseUserLink(texts.front());
  }
  if (!userId) {
    statusLabel_->setText(kPictureFailureText);
    return;
  }
  handOver(*userId);
}

// Looks at the first text alone; if that is no user link the whole frame is ignored, and the next
// one gets its turn. The flag check matters because frames recognized before the capture stopped
// can still arrive after a result.
void QuorvelQRCodeScannerViewController::handleScannedObjects(
    const std::vector<std::string>& texts) {
  if (hasReturnedResult_ || texts.empty()) return;
  const std::optional<std::string> userId = parseUserLink(texts.front());
  if (!userId) return;
  handOver(*userId);
}

// The flag is set before anything else, so a result arriving during the callback or the pop is
// turned away.
void QuorvelQRCodeScannerViewController::handOver(const std::string& userId) {
  hasReturnedResult_ = true;
  stopCapture();
  // Moved out before the call, so the member no longer holds the callback while it runs. A
  // moved-from std::function has an unspecified value, which is why it is then cleared explicitly.
  if (auto scanned = std::move(onScan)) {
    onScan = nullptr;
    scanned(userId);
  }
  // Looked up after the callback has run; a screen outside a navigation stack has nothing to pop.
  if (UINavigationController* navigation = navigationController()) {
    navigation->popViewControllerAnimated(true);
  }
}
