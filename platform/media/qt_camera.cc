// The camera on Qt Multimedia. Qt's camera objects belong to the GUI thread
// and start and stop without blocking it, so the sessions' serial queue is
// the main queue. Frames are turned to brightness on the main thread and
// read for QR codes by zbar on a worker, one frame at a time: frames that
// arrive while one is being read are skipped.
#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <atomic>
#include <memory>

#include "platform/dispatch/global_queues.h"
#include "platform/media/camera.h"
#include "platform/media/media_backend.h"
#include "platform/media/media_module.h"
#include "platform/qr/qr_decoder.h"
#include "platform/uikit/native_host.h"

namespace platform::media {
namespace {

class PreviewView : public uikit::UIView {
 public:
  // MakeWidget runs before the UIView base is built, so it may only pass the pointer on and must
  // not call the view.
  PreviewView() : UIView(uikit::ToNative(MakeWidget(this)), nullptr) {
    video_ = static_cast<QVideoWidget*>(ToQWidget(nativeWidget()));
    setBackgroundColor(uikit::UIColor::black());
    setUserInteractionEnabled(false);
  }
  QVideoWidget* video() const { return video_; }

 private:
  static QWidget* MakeWidget(PreviewView* self) {
    auto* video = new uikit::Hosted<QVideoWidget>(self);
    // The picture covers the whole view and loses what sticks out: 1280x720 in a 300x600 view is
    // scaled to about 1067x600 and cut at the sides.
    video->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
    return video;
  }
  QVideoWidget* video_;
};

class QtCaptureSession : public CaptureSession {
 public:
  QtCaptureSession() : CaptureSession(dispatch::MainQueue()) {}
  ~QtCaptureSession() override {
    if (camera_ != nullptr) camera_->stop();
  }

  CaptureSetupResult configureForQrCodes() override {
    // camera_ is set only after the camera opened without error, so a failed attempt can be
    // repeated, while a repeated success changes nothing and connects no second handler.
    if (camera_ != nullptr) return CaptureSetupResult::configured;
    EnsureMediaBackend();
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) return CaptureSetupResult::noCamera;
    auto camera = std::make_unique<QCamera>(device);
    if (camera->error() != QCamera::NoError) return CaptureSetupResult::inputFailed;
    camera_ = std::move(camera);
    capture_.setCamera(camera_.get());
    auto preview = std::static_pointer_cast<PreviewView>(previewView());
    capture_.setVideoOutput(preview->video());
    // The handler sits on the preview's sink, and the session owns the preview; a strong pointer
    // here would keep the session alive through itself.
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    QObject::connect(preview->video()->videoSink(), &QVideoSink::videoFrameChanged,
                     preview->video(), [weak](const QVideoFrame& frame) {
                       if (auto self = std::static_pointer_cast<QtCaptureSession>(weak.lock()))
                         self->readFrame(frame);
                     });
    return CaptureSetupResult::configured;
  }

  std::shared_ptr<uikit::UIView> previewView() override {
    if (preview_ == nullptr) preview_ = std::make_shared<PreviewView>();
    return preview_;
  }

 protected:
  bool startCamera() override {
    if (camera_ == nullptr) return false;
    camera_->start();
    return camera_->error() == QCamera::NoError;
  }
  void stopCamera() override {
    if (camera_ != nullptr) camera_->stop();
  }

 private:
  void readFrame(const QVideoFrame& frame) {
    // isRunning() is tested first, so a frame that arrives after the stop does not take the flag.
    // exchange() takes it in one step and returns true if a frame is still being read.
    if (!isRunning() || reading_->exchange(true)) return;
    auto gray =
        std::make_shared<QImage>(frame.toImage().convertToFormat(QImage::Format_Grayscale8));
    // The flag is already taken here and has to be given back, or every later frame would be
    // skipped.
    if (gray->isNull()) {
      *reading_ = false;
      return;
    }
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    dispatch::GlobalQueue(dispatch::QualityOfService::kUserInitiated)
        .Async([weak, gray, reading = reading_] {
          // The row length is passed apart from the width because QImage pads rows to 4 bytes: a
          // row 638 pixels wide takes 640.
          std::vector<std::string> texts = qr::DecodeQrCodes(qr::GrayFrame{
              gray->constBits(), gray->width(), gray->height(), int(gray->bytesPerLine())});
          *reading = false;
          if (auto self = std::static_pointer_cast<QtCaptureSession>(weak.lock()))
            self->deliverCodes(std::move(texts));
        });
  }

  QMediaCaptureSession capture_;
  std::unique_ptr<QCamera> camera_;
  std::shared_ptr<PreviewView> preview_;
  // Whether a frame is being read. Set on the main thread and cleared by the worker, hence atomic.
  std::shared_ptr<std::atomic<bool>> reading_ = std::make_shared<std::atomic<bool>>(false);
};

class SystemCamera : public Camera {
 public:
  CameraAuthorizationStatus authorizationStatus() override {
    // There is nothing to ask the user, so the answer follows from the devices present and can
    // change when a camera is plugged in or removed.
    return hasCamera() ? CameraAuthorizationStatus::authorized : CameraAuthorizationStatus::denied;
  }
  void requestAccess(std::function<void(bool granted)> completion) override {
    // The answer is settled now but delivered on a later turn of the main queue, so the completion
    // does not run inside this call.
    const bool granted = hasCamera();
    dispatch::MainQueue().Async(
        [completion = std::move(completion), granted] { completion(granted); });
  }
  bool hasCamera() override {
    EnsureMediaBackend();
    return !QMediaDevices::videoInputs().isEmpty();
  }
  std::shared_ptr<CaptureSession> makeCaptureSession() override {
    return std::make_shared<QtCaptureSession>();
  }
};

}  // namespace

Camera& QtSystemCamera() {
  static SystemCamera camera;
  return camera;
}

}  // namespace platform::media
