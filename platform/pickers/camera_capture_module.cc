// The pickers' camera (the module quorvel_camera_capture): a small dialog
// with Qt Multimedia's viewfinder and a shutter button.
#include "platform/pickers/camera_capture_module.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "platform/dispatch/global_queues.h"
#include "platform/uikit/qt_conversions.h"

namespace platform::pickers {
namespace {

std::shared_ptr<uikit::UIImage> ToUIImage(const QImage& picture) {
  // A null picture becomes a null UIImage, which the dialog's callback receives as no picture.
  if (picture.isNull()) return nullptr;
  // This format fixes the bytes as R, G, B, A on either endianness, four to a pixel, which the
  // copy below counts on.
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  auto bitmap = std::make_shared<uikit::CGImage>(rgba.width(), rgba.height());
  // Copied row by row through the scan line pointers, so the two images need not share a row
  // stride. A row 640 pixels wide moves 2560 bytes.
  for (int y = 0; y < rgba.height(); ++y) {
    std::copy_n(rgba.constScanLine(y), size_t(rgba.width()) * 4, bitmap->pixel(0, y));
  }
  return uikit::UIImage::imageWithCGImage(bitmap);
}

// A capture, a capture error, the cancel button and closing the window all end in answer(), which
// lets only the first result through to the callback.
class CameraDialog : public QDialog {
 public:
  CameraDialog(QWidget* parent, std::function<void(std::shared_ptr<uikit::UIImage>)> done)
      : QDialog(parent), done_(std::move(done)) {
    // The dialog deletes itself once closed, so whoever opens it keeps no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("拍照");
    auto* layout = new QVBoxLayout(this);
    auto* viewfinder = new QVideoWidget(this);
    viewfinder->setMinimumSize(480, 360);
    layout->addWidget(viewfinder, 1);
    auto* row = new QHBoxLayout();
    auto* cancel = new QPushButton("取消", this);
    auto* shoot = new QPushButton("拍照", this);
    row->addWidget(cancel);
    row->addStretch();
    row->addWidget(shoot);
    layout->addLayout(row);
    camera_ = new QCamera(QMediaDevices::defaultVideoInput(), this);
    capture_ = new QImageCapture(this);
    session_.setCamera(camera_);
    session_.setImageCapture(capture_);
    session_.setVideoOutput(viewfinder);
    // This only requests a picture. The result comes later, through imageCaptured or
    // errorOccurred.
    connect(shoot, &QPushButton::clicked, this, [this] { capture_->capture(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(capture_, &QImageCapture::imageCaptured, this, [this](int, const QImage& image) {
      // Must come before accept(): that emits finished, whose handler answers null, and the
      // picture would lose to it.
      answer(ToUIImage(image));
      accept();
    });
    connect(capture_, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString&) {
              answer(nullptr);
              reject();
            });
    // Covers the endings without a picture, such as cancelling. After a capture or an error the
    // answer here does nothing, as done_ is already empty.
    connect(this, &QDialog::finished, this, [this](int) {
      camera_->stop();
      answer(nullptr);
    });
    camera_->start();
  }

 private:
  void answer(std::shared_ptr<uikit::UIImage> image) {
    if (!done_) return;
    // The exchange empties done_ at once, so a second answer returns early. The queued block owns
    // the callback and the image, so it can run after the dialog is gone.
    dispatch::MainQueue().Async([done = std::exchange(done_, nullptr), image] { done(image); });
  }

  std::function<void(std::shared_ptr<uikit::UIImage>)> done_;
  QMediaCaptureSession session_;
  QCamera* camera_;
  QImageCapture* capture_;
};

}  // namespace
}  // namespace platform::pickers

QUORVEL_MODULE_ENTRY(QuorvelCameraCaptureModule) {
  using namespace platform::pickers;
  // Static, so the pointer handed to the loader stays valid after this function returns.
  static const CameraCaptureModule table{
      {CameraCaptureModule::kVersion},
      [] {
        platform::uikit::EnsureToolkit();
        return !QMediaDevices::videoInputs().isEmpty();
      },
      [](QWidget* parent, std::function<void(std::shared_ptr<platform::uikit::UIImage>)> done) {
        (new CameraDialog(parent, std::move(done)))->open();
      }};
  return &table;
}
