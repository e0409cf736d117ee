// A story's picture on black, filling the screen, with a close button. An
// address that cannot be loaded leaves the screen black.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORYIMAGEVIEWCONTROLLER_H_
#define QUORVEL_DISCOVERY_QUORVELSTORYIMAGEVIEWCONTROLLER_H_

#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view_controller.h"

class QuorvelStoryImageViewController : public platform::uikit::UIViewController {
 public:
  explicit QuorvelStoryImageViewController(std::string url) : url_(std::move(url)) {}

  const std::string& url() const { return url_; }
  const std::shared_ptr<platform::uikit::UIImageView>& imageView() const { return imageView_; }
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

 private:
  const std::string url_;
  std::shared_ptr<platform::uikit::UIImageView> imageView_;
  std::shared_ptr<platform::uikit::UIButton> closeButton_;
};

#endif  // QUORVEL_DISCOVERY_QUORVELSTORYIMAGEVIEWCONTROLLER_H_
