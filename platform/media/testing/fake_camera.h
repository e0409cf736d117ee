// A camera for tests: access, its answer and the set-up result are the
// test's; a session's frames are pictures the test feeds, read for QR codes
// by the real decoder; start and stop go through the real serial-queue
// logic, on the queue the test gives (the main queue by default).
#ifndef PLATFORM_MEDIA_TESTING_FAKE_CAMERA_H_
#define PLATFORM_MEDIA_TESTING_FAKE_CAMERA_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/global_queues.h"
#include "platform/media/camera.h"
#include "platform/qr/qr_decoder.h"
#include "platform/uikit/image_view.h"

namespace platform::media::testing {

class FakeCaptureSession : public CaptureSession {
 public:
  explicit FakeCaptureSession(dispatch::Queue& queue) : CaptureSession(queue) {}

  CaptureSetupResult configureForQrCodes() override {
    ++configurations;
    if (setupResult == CaptureSetupResult::configured) configured = true;
    return configured ? CaptureSetupResult::configured : setupResult;
  }
  std::shared_ptr<uikit::UIView> previewView() override {
    if (preview_ == nullptr) preview_ = std::make_shared<uikit::UIImageView>();
    return preview_;
  }

  // One camera frame: shown in the preview and read for codes, while running.
  void feedFrame(const std::shared_ptr<uikit::UIImage>& frame) {
    if (!isRunning() || frame == nullptr) return;
    previewView();
    preview_->setImage(frame);
    std::vector<std::string> texts = qr::DecodeQrCodes(*frame->CGImage());
    if (!texts.empty()) deliverCodes(std::move(texts));
  }

  CaptureSetupResult setupResult = CaptureSetupResult::configured;
  bool configured = false;
  int configurations = 0;
  int cameraStarts = 0;
  int cameraStops = 0;

 protected:
  bool startCamera() override {
    ++cameraStarts;
    return true;
  }
  void stopCamera() override { ++cameraStops; }

 private:
  std::shared_ptr<uikit::UIImageView> preview_;
};

class FakeCamera : public Camera {
 public:
  explicit FakeCamera(dispatch::Queue* sessionQueue = nullptr) : queue_(sessionQueue) {}

  CameraAuthorizationStatus authorizationStatus() override { return status; }
  void requestAccess(std::function<void(bool granted)> completion) override {
    ++accessRequests;
    dispatch::MainQueue().Async([this, completion = std::move(completion)] {
      status =
          grantsAccess ? CameraAuthorizationStatus::authorized : CameraAuthorizationStatus::denied;
      completion(grantsAccess);
    });
  }
  bool hasCamera() override { return present; }
  std::shared_ptr<CaptureSession> makeCaptureSession() override {
    auto session =
        std::make_shared<FakeCaptureSession>(queue_ != nullptr ? *queue_ : dispatch::MainQueue());
    session->setupResult = present ? setupResult : CaptureSetupResult::noCamera;
    sessions.push_back(session);
    return session;
  }

  CameraAuthorizationStatus status = CameraAuthorizationStatus::authorized;
  bool grantsAccess = true;
  bool present = true;
  CaptureSetupResult setupResult = CaptureSetupResult::configured;
  int accessRequests = 0;
  std::vector<std::shared_ptr<FakeCaptureSession>> sessions;

 private:
  dispatch::Queue* queue_;
};

}  // namespace platform::media::testing

#endif  // PLATFORM_MEDIA_TESTING_FAKE_CAMERA_H_
