/*
 * Shows a UIImage in a Qt widget that scales, tints and clips it at paint time. The widget keeps a
 * pointer back to its UIImageView and reads image, content mode, tint and corner radius afresh on
 * each paint. Setting an image or changing the tint therefore just schedules a repaint.
 */
#include "platform/uikit/image_view.h"

#include "platform/uikit/native_host.h"

namespace platform::uikit {

// Draws the image itself, so that the content modes and tint need no
// intermediate pixmaps.
class ImageViewWidget : public Hosted<QWidget> {
 public:
  explicit ImageViewWidget(UIImageView* view) : Hosted<QWidget>(view), owner_(view) {}
  // After this call paintEvent returns before it touches the view.
  void forget() { owner_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    Hosted<QWidget>::paintEvent(event);
    if (owner_ == nullptr || hostedView() == nullptr || !owner_->image_) return;
    QImage image = ToQImage(owner_->image_.get());
    if (image.isNull()) return;
    if (owner_->image_->renderingMode() == UIImageRenderingMode::alwaysTemplate) {
      image = Tinted(image, ToQColor(owner_->tintColor()));
    }
    const CGSize size = owner_->image_->size();
    QRectF target(rect());
    const double w = width(), h = height();
    switch (owner_->contentMode()) {
      case UIViewContentMode::scaleToFill:
        break;
      case UIViewContentMode::scaleAspectFit:
      case UIViewContentMode::scaleAspectFill: {
        // For a 200x100 image in a 100x100 view, sx is 0.5 and sy is 1: fit takes 0.5 and draws
        // 100x50 at (0, 25), fill takes 1 and draws 200x100 at (-50, 0).
        double sx = w / size.width, sy = h / size.height;
        double s = owner_->contentMode() == UIViewContentMode::scaleAspectFit ? std::min(sx, sy)
                                                                              : std::max(sx, sy);
        target = QRectF((w - size.width * s) / 2, (h - size.height * s) / 2, size.width * s,
                        size.height * s);
        break;
      }
      case UIViewContentMode::center:
        target = QRectF((w - size.width) / 2, (h - size.height) / 2, size.width, size.height);
        break;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A corner radius clips even when clipsToBounds is off.
    if (owner_->clipsToBounds() || owner_->cornerRadius() > 0) {
      QPainterPath clip;
      clip.addRoundedRect(QRectF(rect()), owner_->cornerRadius(), owner_->cornerRadius());
      painter.setClipPath(clip);
    }
    painter.drawImage(target, image);
  }

 private:
  UIImageView* owner_;
};

namespace {
QWidget* MakeImageWidget(UIImageView* view) {
  // Qt needs its application object before any widget is created, so this comes first.
  EnsureToolkit();
  return new ImageViewWidget(view);
}
}  // namespace

UIImageView::UIImageView(std::shared_ptr<UIImage> image)
    : UIView(ToNative(MakeImageWidget(this)), nullptr) {
  setUserInteractionEnabled(false);
  setImage(std::move(image));
}

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
  image_ = std::move(image);
  // update() queues a paint rather than drawing at once, so several changes in a row can share
  // one.
  ToQWidget(nativeWidget())->update();
}

void UIImageView::tintColorDidChange() { ToQWidget(nativeWidget())->update(); }

// The proposed size is ignored: the answer is the image's own size in points, or an empty size
// without an image.
CGSize UIImageView::sizeThatFits(CGSize) const { return image_ ? image_->size() : CGSize{}; }

}  // namespace platform::uikit
