// Shows an image, scaled by the content mode; a template image takes the
// view's tint.
#ifndef PLATFORM_UIKIT_IMAGE_VIEW_H_
#define PLATFORM_UIKIT_IMAGE_VIEW_H_

#include <memory>

#include "platform/graphics/image.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

class UIImageView : public UIView {
 public:
  explicit UIImageView(std::shared_ptr<UIImage> image = nullptr);

  const std::shared_ptr<UIImage>& image() const { return image_; }
  void setImage(std::shared_ptr<UIImage> image);

  CGSize sizeThatFits(CGSize size) const override;

 protected:
  void tintColorDidChange() override;

 private:
  friend class ImageViewWidget;
  std::shared_ptr<UIImage> image_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_IMAGE_VIEW_H_
