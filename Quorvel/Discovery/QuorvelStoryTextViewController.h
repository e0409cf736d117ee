// A story's text in full, with its publisher and time, on a card that
// scrolls vertically; shown for text stories and for media stories without
// a media address.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORYTEXTVIEWCONTROLLER_H_
#define QUORVEL_DISCOVERY_QUORVELSTORYTEXTVIEWCONTROLLER_H_

#include <memory>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "platform/uikit/button.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view_controller.h"

class QuorvelStoryTextViewController : public platform::uikit::UIViewController {
 public:
  explicit QuorvelStoryTextViewController(QuorvelStory story) : story_(std::move(story)) {}

  const QuorvelStory& story() const { return story_; }
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

 private:
  const QuorvelStory story_;
  std::shared_ptr<platform::uikit::UIButton> closeButton_;
  std::shared_ptr<platform::uikit::UIScrollView> scrollView_;
  std::shared_ptr<platform::uikit::UIView> card_;
  std::shared_ptr<platform::uikit::UIView> header_;
  std::shared_ptr<platform::uikit::UIView> body_;
};

#endif  // QUORVEL_DISCOVERY_QUORVELSTORYTEXTVIEWCONTROLLER_H_
