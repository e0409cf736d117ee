// One picture of a message, full screen: fitted whole on black, with a
// close button under the status bar and nothing else.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELIMAGEPREVIEWVIEWCONTROLLER_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELIMAGEPREVIEWVIEWCONTROLLER_H_

#include <memory>

#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view_controller.h"

class QuorvelImagePreviewViewController : public platform::uikit::UIViewController {
 public:
  explicit QuorvelImagePreviewViewController(std::shared_ptr<platform::uikit::UIImage> image);

  // The close button's action: dismisses the preview, animated.
  void closePreview();

  const std::shared_ptr<platform::uikit::UIImage>& image() const { return image_; }
  const std::shared_ptr<platform::uikit::UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::uikit::UIButton>& closeButton() const { return closeButton_; }

 protected:
  void viewDidLoad() override;

 private:
  const std::shared_ptr<platform::uikit::UIImage> image_;
  const std::shared_ptr<platform::uikit::UIImageView> imageView_;
  const std::shared_ptr<platform::uikit::UIButton> closeButton_;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELIMAGEPREVIEWVIEWCONTROLLER_H_
