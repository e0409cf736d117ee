// Reads a user's QR code with the camera and hands the user id it holds to
// the opener, once, then closes. The accepted codes are user links and bare
// ids; anything else is ignored and scanning goes on. The camera runs only
// while the screen is shown; its access and set-up problems show as text,
// with a button to the system settings while access is denied (where the
// system has a settings page for the app). A machine without a camera reads
// the code from a picture file instead.
#ifndef QUORVEL_CONTACTS_QUORVELQRCODESCANNERVIEWCONTROLLER_H_
#define QUORVEL_CONTACTS_QUORVELQRCODESCANNERVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "platform/media/capture_session.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

class QuorvelQRCodeScannerViewController : public BaseViewController {
 public:
  // A picture read for a code that holds no user link or id.
  static constexpr char kPictureFailureText[] = "图片中没有可识别的 Quorvel 用户二维码";

  explicit QuorvelQRCodeScannerViewController(std::shared_ptr<QuorvelSessionStore> store);

  // Called at most once, with the user id read.
  std::function<void(const std::string& userId)> onScan;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  void openSystemSettings();
  // Without a camera: a picture file picked by the person, searched for a
  // code.
  void pickPicture();
  // The texts of the codes in one frame, the first found first.
  void handleScannedObjects(const std::vector<std::string>& texts);

  const std::shared_ptr<platform::media::CaptureSession>& captureSession() const {
    return captureSession_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& statusLabel() const { return statusLabel_; }
  const std::shared_ptr<platform::uikit::UIButton>& settingsButton() const {
    return settingsButton_;
  }
  const std::shared_ptr<platform::uikit::UIButton>& pictureButton() const { return pictureButton_; }
  bool hasConfiguredCamera() const { return hasConfiguredCamera_; }

 private:
  void checkCameraAccess();
  void configureCamera();
  void showCameraProblem(const std::string& text);
  void readPicture(const std::string& data);
  void handOver(const std::string& userId);
  void startCapture();
  void stopCapture();

  std::shared_ptr<platform::media::CaptureSession> captureSession_;
  std::shared_ptr<platform::uikit::UIView> previewView_;
  bool hasConfiguredCamera_ = false;
  bool hasReturnedResult_ = false;
  std::shared_ptr<platform::uikit::UILabel> statusLabel_;
  // Made once with the overlay and only shown or hidden after.
  std::shared_ptr<platform::uikit::UIButton> settingsButton_;
  std::shared_ptr<platform::uikit::UIButton> pictureButton_;
};

#endif  // QUORVEL_CONTACTS_QUORVELQRCODESCANNERVIEWCONTROLLER_H_
