/*
 * Runs the scanner screen inside a navigation stack against a fake camera and, for picture files,
 * fake pickers. The fixture's open() pushes the screen and records what onScan delivers; the tests
 * then feed frames or tap buttons and check the texts, the stack and the session's counters.
 * Camera settings must be in place before open(), because the first appearance already acts on
 * them. Application-wide settings changed by a test are put back at its end.
 */
#include "Quorvel/Contacts/QuorvelQRCodeScannerViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Contacts/ContactsTestSession.h"
#include "platform/graphics/image_codec.h"
#include "platform/media/testing/fake_camera.h"
#include "platform/pickers/testing/fake_pickers.h"
#include "platform/qr/qr_code.h"
#include "platform/uikit/application.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using namespace platform::uikit;
using platform::media::CameraAuthorizationStatus;
using platform::media::ScopedCamera;
using platform::media::testing::FakeCamera;
using platform::media::testing::FakeCaptureSession;

class QRCodeScannerScreenTest : public ContactsTestSession {
 protected:
  // |opener|, when given, stands between the root and the scanner, as the
  // add-friend screen does.
  void open(std::shared_ptr<UIViewController> opener = nullptr) {
    // A plain root below the scanner gives it something to be popped to.
    show(std::make_shared<UIViewController>());
    if (opener) push(opener);
    screen_ = std::make_shared<QuorvelQRCodeScannerViewController>(store_);
    screen_->onScan = [this](const std::string& id) { scanned_.push_back(id); };
    push(screen_);
    settle();
  }
  // The scanner creates its session in its constructor, so this works after open(); before that,
  // at() would throw.
  FakeCaptureSession& session() { return *camera_.sessions.at(0); }
  // A camera frame showing the QR code of |text|.
  static std::shared_ptr<UIImage> Frame(const std::string& text) {
    // |text| must be encodable, since the result is dereferenced unchecked.
    auto matrix = platform::qr::EncodeQrCode(text);
    return UIImage::imageWithCGImage(
        platform::qr::RenderQrCode(*matrix, UIColor::black(), UIColor::white(), 8, 4));
  }
  // Leaves for another screen and comes back.
  void leaveAndReturn() {
    push(std::make_shared<UIViewController>());
    settle();
    navigation_->popViewControllerAnimated(false);
    settle();
  }
  // Counts direct subviews, adding 1 for each match. A button added anew on each appearance would
  // make it 2 after one return.
  size_t settingsButtons() {
    size_t n = 0;
    for (const auto& view : screen_->view()->subviews()) {
      n += view->accessibilityIdentifier() == "qrScannerSettingsButton";
    }
    return n;
  }

  // Declared before scoped_, which holds its address, so the camera is destroyed after it.
  FakeCamera camera_;
  ScopedCamera scoped_{&camera_};
  std::shared_ptr<QuorvelQRCodeScannerViewController> screen_;
  std::vector<std::string> scanned_;
};

TEST_F(QRCodeScannerScreenTest, AUserLinkInViewForSeveralFramesIsHandedOverOnce) {
  // With an opener between root and scanner, a second pop would show: it would uncover the root
  // instead.
  auto opener = std::make_shared<UIViewController>();
  open(opener);
  EXPECT_EQ(screen_->title(), "扫描二维码");
  EXPECT_EQ(screen_->statusLabel()->text(), "将二维码放入框内");
  ASSERT_TRUE(session().isRunning());
  // A web address is no user: scanning goes on.
  session().feedFrame(Frame("https://example.test/user?id=u1"));
  driver_.pump();
  EXPECT_TRUE(scanned_.empty());
  EXPECT_EQ(navigation_->topViewController(), screen_);

  // Three recognitions waiting on the main queue together.
  for (int frame = 0; frame < 3; ++frame) session().feedFrame(Frame("QUORVEL://User?id=u42"));
  settle();
  // The first recognition sets hasReturnedResult_ and the other two are turned away by it. The
  // mixed-case link also shows that the letter case of scheme and host does not matter.
  EXPECT_EQ(scanned_, std::vector<std::string>{"u42"});
  EXPECT_EQ(navigation_->topViewController(), opener) << "popped once, the opener stays";
  EXPECT_FALSE(session().isRunning());
}

TEST_F(QRCodeScannerScreenTest, LeavingStopsTheCameraAndReturningRestartsItWithoutASecondSetUp) {
  open();
  leaveAndReturn();
  EXPECT_TRUE(session().isRunning());
  // The second appearance finds hasConfiguredCamera_ set and just starts the capture again.
  EXPECT_EQ(session().configurations, 1);
  EXPECT_EQ(camera_.sessions.size(), 1u);
  navigation_->popViewControllerAnimated(false);
  settle();
  EXPECT_FALSE(session().isRunning()) << "the camera stops with the screen";
  // One stop for the visit to the other screen and one for the final pop.
  EXPECT_EQ(session().cameraStops, 2);
}

TEST_F(QRCodeScannerScreenTest, DeniedAccessShowsOneSettingsButtonOverAppearances) {
  camera_.status = CameraAuthorizationStatus::denied;
  // Without a settings URL the button would stay hidden despite the denied status.
  UIApplication::shared().setOpenSettingsURLString("app-settings:");
  std::vector<std::string> opened;
  UIApplication::shared().setURLOpener([&](const std::string& url) {
    opened.push_back(url);
    return false;
  });
  open();
  // Makes the access check run a second time, which must reuse the button already there.
  leaveAndReturn();
  EXPECT_EQ(screen_->statusLabel()->text(), "需要摄像头权限才能扫码");
  EXPECT_FALSE(screen_->settingsButton()->isHidden());
  EXPECT_EQ(settingsButtons(), 1u);
  driver_.keepScreenshot("qr_scanner_denied");
  ASSERT_TRUE(driver_.tap("qrScannerSettingsButton"));
  EXPECT_EQ(opened, std::vector<std::string>{"app-settings:"});
  // The application object outlives the test, and the opener refers to the local |opened|, so it
  // has to be removed before returning.
  UIApplication::shared().setURLOpener(nullptr);
  UIApplication::shared().setOpenSettingsURLString(std::nullopt);
  // The session exists from the constructor on, but a denied status does not get as far as
  // configuring it.
  EXPECT_EQ(session().configurations, 0);
}

TEST_F(QRCodeScannerScreenTest, WhereTheDesktopHasNoSettingsPageNoButtonOffersOne) {
  camera_.status = CameraAuthorizationStatus::denied;
  // Guards against a URL left set by another test, which would make the check below fail for the
  // wrong reason.
  ASSERT_FALSE(UIApplication::shared().openSettingsURLString());
  open();
  EXPECT_EQ(screen_->statusLabel()->text(), "需要摄像头权限才能扫码");
  EXPECT_FALSE(driver_.exists("qrScannerSettingsButton"));
  // The camera is present here, merely denied, so the picture file is not offered.
  EXPECT_FALSE(driver_.exists("qrScannerPictureButton"));
}

// The desktop's answer without a camera is a refusal; the screen says there
// is none and reads a picture file with the same recognizer instead.
TEST_F(QRCodeScannerScreenTest, WithoutACameraAPictureFileIsReadForAUserLink) {
  // Denied and absent together: the screen has to ask about the camera before the status, or it
  // would show the text for refused access.
  camera_.status = CameraAuthorizationStatus::denied;
  camera_.present = false;
  platform::pickers::testing::FakePickers pickers;
  platform::pickers::ScopedPickers scopedPickers(&pickers);
  qtest::TempDir dir("scanner");
  // Writes a PNG into the temporary folder and returns its path. With a code it holds that QR
  // code; with nullopt it is 200 by 200 pixels of four bytes, 160000 bytes all set to 255.
  auto picture = [&](const std::string& name, const std::optional<std::string>& code) {
    const std::string path = dir.path() + "/" + name;
    // Without a code: white all over.
    std::shared_ptr<UIImage> image =
        code ? Frame(*code)
             : UIImage::imageWithCGImage(std::make_shared<CGImage>(
                   200, 200, std::vector<uint8_t>(size_t(200) * 200 * 4, 255)));
    EXPECT_TRUE(qtest::WriteFileText(path, *UIImagePNGRepresentation(*image)));
    return path;
  };
  open();
  EXPECT_EQ(screen_->statusLabel()->text(), "当前设备没有可用摄像头");
  EXPECT_FALSE(driver_.exists("qrScannerSettingsButton"));
  driver_.keepScreenshot("qr_scanner_no_camera");

  struct Case {
    const char* what;
    std::string path;
  } refused[] = {
      {"a picture without a code", picture("blank.png", std::nullopt)},
      {"a code that is no user link", picture("web.png", "https://example.test/user?id=u1")},
      {"a file that is no picture",
       [&] {
         const std::string path = dir.path() + "/notes.png";
         qtest::WriteFileText(path, "not a picture");
         return path;
       }()},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(driver_.tap("qrScannerPictureButton"));
    ASSERT_EQ(pickers.presentations.back().photo.filter, platform::pickers::PhotoFilter::images);
    ASSERT_TRUE(pickers.pickPhotos({c.path}));
    // Loading the file and the hop to the main queue take an unknown number of turns, so the
    // queues are settled again until the text appears.
    EXPECT_TRUE(qtest::WaitUntil([&] {
      settle();
      return screen_->statusLabel()->text() ==
             QuorvelQRCodeScannerViewController::kPictureFailureText;
    }));
    // Cleared so that the next round cannot pass on the text left by this one.
    screen_->statusLabel()->setText("");
    EXPECT_TRUE(scanned_.empty());
    EXPECT_EQ(navigation_->topViewController(), screen_);
  }

  // The three refusals must not have used up the screen: the same button still leads to a result.
  ASSERT_TRUE(driver_.tap("qrScannerPictureButton"));
  ASSERT_TRUE(pickers.pickPhotos({picture("me.png", "quorvel://user?id=u7")}));
  EXPECT_TRUE(qtest::WaitUntil([&] {
    settle();
    return !scanned_.empty();
  }));
  settle();
  EXPECT_EQ(scanned_, std::vector<std::string>{"u7"});
  // The scanner has popped itself and the root alone is left.
  EXPECT_EQ(navigation_->viewControllers().size(), 1u);
}

TEST_F(QRCodeScannerScreenTest, AccessProblemsAndSetUpFailuresShowTheirTexts) {
  // |grants| is the answer to the access prompt, so it matters in the notDetermined row alone;
  // |button| tells whether the settings button is expected.
  const struct {
    CameraAuthorizationStatus status;
    bool grants;
    bool present;
    platform::media::CaptureSetupResult setup;
    const char* text;
    bool button;
  } cases[] = {
      {CameraAuthorizationStatus::restricted, true, true,
       platform::media::CaptureSetupResult::configured, "需要摄像头权限才能扫码", false},
      {CameraAuthorizationStatus::notDetermined, false, true,
       platform::media::CaptureSetupResult::configured, "需要摄像头权限才能扫码", true},
      {CameraAuthorizationStatus::authorized, true, false,
       platform::media::CaptureSetupResult::configured, "当前设备没有可用摄像头", false},
      {CameraAuthorizationStatus::authorized, true, true,
       platform::media::CaptureSetupResult::inputFailed, "无法启动摄像头", false},
      {CameraAuthorizationStatus::authorized, true, true,
       platform::media::CaptureSetupResult::inputRefused, "无法连接摄像头", false},
      {CameraAuthorizationStatus::authorized, true, true,
       platform::media::CaptureSetupResult::outputRefused, "无法启动二维码识别", false},
  };
  // A system with a settings page for the app.
  UIApplication::shared().setOpenSettingsURLString("app-settings:");
  // With the settings URL set for the whole table, a hidden button comes from the status or the
  // missing camera. The row with the declined prompt expects the button, so it relies on the fake
  // reporting denied by the time showCameraProblem() reads the status.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    camera_.status = c.status;
    camera_.grantsAccess = c.grants;
    camera_.present = c.present;
    camera_.setupResult = c.setup;
    camera_.sessions.clear();
    open();
    EXPECT_EQ(screen_->statusLabel()->text(), c.text);
    EXPECT_EQ(screen_->settingsButton()->isHidden(), !c.button);
    // Each row fails before the set-up completes, so the flag must still be false and a later
    // appearance would try again.
    EXPECT_FALSE(screen_->hasConfiguredCamera());
  }
  UIApplication::shared().setOpenSettingsURLString(std::nullopt);
}

}  // namespace
