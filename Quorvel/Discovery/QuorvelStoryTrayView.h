// The tray above the stories list: the add item ("你的动态"), then one item
// per publisher other than the signed-in user, newest first. A publisher's
// item opens their first unseen story, else their newest.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORYTRAYVIEW_H_
#define QUORVEL_DISCOVERY_QUORVELSTORYTRAYVIEW_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/Discovery/QuorvelStoryPublisherGroup.h"
#include "Quorvel/Discovery/QuorvelStoryTrayItemView.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/stack_view.h"

class QuorvelStoryTrayView : public platform::uikit::UIView {
 public:
  static constexpr double kHeight = 124;

  static std::shared_ptr<QuorvelStoryTrayView> make();
  QuorvelStoryTrayView();

  std::function<void()> onAddStory;
  std::function<void(const QuorvelStory&)> onStorySelected;
  // Writes one app log line.
  std::function<void(const std::string&)> log;

  // Rebuilds every item.
  void update(const std::vector<QuorvelStory>& stories,
              const std::optional<std::string>& signedInUserId);

  const std::vector<std::shared_ptr<platform::uikit::UIView>>& items() const {
    return stackView_->arrangedSubviews();
  }
  void layoutSubviews() override;
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override {
    return {size.width, kHeight};
  }

 private:
  void setupViews();
  void selectPublisher(const QuorvelStoryPublisherGroup& group);
  std::shared_ptr<QuorvelStoryTrayItemView> addItem(const std::string& title,
                                                    const std::optional<std::string>& avatar,
                                                    bool unseen, bool isAdd,
                                                    const std::string& identifier);

  std::shared_ptr<platform::uikit::UIScrollView> scrollView_;
  std::shared_ptr<platform::uikit::UIStackView> stackView_;
};

#endif  // QUORVEL_DISCOVERY_QUORVELSTORYTRAYVIEW_H_
