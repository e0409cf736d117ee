// One video of a message, full screen with the player's controls and a
// close button. It plays only while on screen: from each appearance until
// it is about to go, covered or dismissed.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELVIDEOPREVIEWVIEWCONTROLLER_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELVIDEOPREVIEWVIEWCONTROLLER_H_

#include <memory>
#include <string>

#include "platform/media/player_view_controller.h"
#include "platform/uikit/button.h"
#include "platform/uikit/view_controller.h"

class QuorvelVideoPreviewViewController : public platform::uikit::UIViewController {
 public:
  // |videoURL|: a file path, or an http or https address.
  explicit QuorvelVideoPreviewViewController(std::string videoURL);

  // The close button's action: dismisses the preview, animated.
  void close();

  const std::string& videoURL() const { return videoURL_; }
  const std::shared_ptr<platform::media::PlayerViewController>& playerViewController() const {
    return playerViewController_;
  }
  // Null until the view has loaded.
  const std::shared_ptr<platform::uikit::UIButton>& closeButton() const { return closeButton_; }

 protected:
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  const std::string videoURL_;
  const std::shared_ptr<platform::media::PlayerViewController> playerViewController_;
  std::shared_ptr<platform::uikit::UIButton> closeButton_;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELVIDEOPREVIEWVIEWCONTROLLER_H_
