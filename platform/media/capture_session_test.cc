#include "platform/media/capture_session.h"

#include <gtest/gtest.h>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/media/camera.h"
#include "platform/media/testing/fake_camera.h"
#include "platform/qr/qr_code.h"
#include "tests/support/private_config_home.h"

namespace platform::media {
namespace {

const bool kCapturePrivateConfig = qtest::UsePrivateConfigHome();

using testing::FakeCamera;
using testing::FakeCaptureSession;

class CaptureSessionTest : public ::testing::Test {
 protected:
  CaptureSessionTest() : main_(clock_), scoped_main_(main_), serial_(clock_), camera_(&serial_) {}

  std::shared_ptr<FakeCaptureSession> makeSession() {
    auto session = std::static_pointer_cast<FakeCaptureSession>(camera_.makeCaptureSession());
    session->setCodeHandler(
        [this](const std::vector<std::string>& texts) { scans_.push_back(texts); });
    return session;
  }

  static std::shared_ptr<uikit::UIImage> CodeImage(const std::string& text) {
    auto matrix = qr::EncodeQrCode(text);
    return uikit::UIImage::imageWithCGImage(
        qr::RenderQrCode(*matrix, uikit::UIColor::black(), uikit::UIColor::white(), 6, 4));
  }

  dispatch::VirtualClock clock_;
  dispatch::RunLoop main_;
  dispatch::ScopedMainQueue scoped_main_;
  dispatch::RunLoop serial_;  // the sessions' serial queue, run by hand
  FakeCamera camera_;
  std::vector<std::vector<std::string>> scans_;
};

TEST_F(CaptureSessionTest, StartAndStopApplyTheLatestWishInOrder) {
  auto session = makeSession();
  ASSERT_EQ(session->configureForQrCodes(), CaptureSetupResult::configured);
  // Asked at once, before the queue runs: the camera ends running, started once.
  session->startRunning();
  session->stopRunning();
  session->startRunning();
  EXPECT_FALSE(session->isRunning());
  serial_.RunUntilIdle();
  EXPECT_TRUE(session->isRunning());
  EXPECT_EQ(session->cameraStarts, 1);
  EXPECT_EQ(session->cameraStops, 0);
  // A start while running does nothing; a stop stops once.
  session->startRunning();
  session->stopRunning();
  session->stopRunning();
  serial_.RunUntilIdle();
  EXPECT_FALSE(session->isRunning());
  EXPECT_EQ(session->cameraStarts, 1);
  EXPECT_EQ(session->cameraStops, 1);
}

TEST_F(CaptureSessionTest, FramesOfAQrCodeReportItsTextOnTheMainQueue) {
  auto session = makeSession();
  session->configureForQrCodes();
  const auto code = CodeImage("quorvel://user?id=u9");
  // Not running yet: frames are not read.
  session->feedFrame(code);
  session->startRunning();
  serial_.RunUntilIdle();
  session->feedFrame(code);
  EXPECT_TRUE(scans_.empty());  // not before the main queue runs
  main_.RunUntilIdle();
  ASSERT_EQ(scans_.size(), 1u);
  EXPECT_EQ(scans_[0], std::vector<std::string>{"quorvel://user?id=u9"});
  // A frame without a code reports nothing.
  session->feedFrame(uikit::UIImage::imageWithCGImage(
      std::make_shared<uikit::CGImage>(64, 64, std::vector<uint8_t>(64 * 64 * 4, 255))));
  main_.RunUntilIdle();
  EXPECT_EQ(scans_.size(), 1u);
  // Once stopped, a frame already read is not reported.
  session->feedFrame(code);
  session->stopRunning();
  serial_.RunUntilIdle();
  main_.RunUntilIdle();
  EXPECT_EQ(scans_.size(), 1u);
}

TEST_F(CaptureSessionTest, ASessionLetGoOfDoesNothingOnItsQueue) {
  auto session = makeSession();
  session->configureForQrCodes();
  session->startRunning();
  std::weak_ptr<FakeCaptureSession> weak = session;
  camera_.sessions.clear();
  session.reset();
  EXPECT_TRUE(weak.expired());
  serial_.RunUntilIdle();  // the queued step finds no session
}

TEST_F(CaptureSessionTest, SetUpFailuresAndAbsentCamera) {
  camera_.setupResult = CaptureSetupResult::outputRefused;
  EXPECT_EQ(makeSession()->configureForQrCodes(), CaptureSetupResult::outputRefused);
  camera_.present = false;
  EXPECT_EQ(makeSession()->configureForQrCodes(), CaptureSetupResult::noCamera);
}

// This machine has no camera: the system's camera says so the way the
// scanner expects (access denied, no camera to set up).
TEST(SystemCameraTest, WithoutACameraAccessIsDeniedAndSetUpFindsNone) {
  dispatch::VirtualClock clock;
  dispatch::RunLoop main(clock);
  dispatch::ScopedMainQueue scoped(main);
  Camera& camera = Camera::shared();
  if (camera.hasCamera()) GTEST_SKIP() << "a camera is attached";
  EXPECT_EQ(camera.authorizationStatus(), CameraAuthorizationStatus::denied);
  std::optional<bool> granted;
  camera.requestAccess([&](bool g) { granted = g; });
  main.RunUntilIdle();
  EXPECT_EQ(granted, false);
  EXPECT_EQ(camera.makeCaptureSession()->configureForQrCodes(), CaptureSetupResult::noCamera);
}

}  // namespace
}  // namespace platform::media
