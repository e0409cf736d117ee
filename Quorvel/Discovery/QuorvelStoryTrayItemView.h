// One item of the stories tray: a round avatar in a ring, coloured while
// its publisher has stories the user has not seen, and a title below; the
// add item carries a "+" badge. What it shows is fixed when it is made.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORYTRAYITEMVIEW_H_
#define QUORVEL_DISCOVERY_QUORVELSTORYTRAYITEMVIEW_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/gradient_layer.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/shape_layer.h"

class QuorvelStoryTrayItemView : public platform::uikit::UIButton {
 public:
  static constexpr double kWidth = 74;
  static constexpr double kHeight = 102;
  static constexpr double kRing = 68;

  static std::shared_ptr<QuorvelStoryTrayItemView> make(const std::string& title,
                                                        const std::optional<std::string>& avatar,
                                                        bool hasUnseenStories, bool isAddItem);
  QuorvelStoryTrayItemView(const std::string& title, bool hasUnseenStories, bool isAddItem);

  // Runs after the tap is logged through |log| (set by the tray).
  std::function<void()> onTap;
  std::function<void(const std::string&)> log;
  void handleTap();

  bool hasUnseenStories() const { return hasUnseen_; }
  const std::shared_ptr<platform::uikit::UIImageView>& avatarView() const { return avatarView_; }

  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize) const override {
    return {kWidth, kHeight};
  }
  void layoutSubviews() override;
  std::string displayedText() const override;

 protected:
  void stateDidChange() override;

 private:
  void setupViews(const std::optional<std::string>& avatar);

  std::shared_ptr<platform::uikit::UIView> ringView_;
  std::shared_ptr<platform::uikit::UIImageView> avatarView_;
  std::shared_ptr<platform::uikit::UILabel> trayTitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> addBadge_;
  std::shared_ptr<platform::uikit::CAGradientLayer> gradientLayer_;
  std::shared_ptr<platform::uikit::CAShapeLayer> gradientMask_;
  const bool hasUnseen_;
  const bool isAdd_;
};

#endif  // QUORVEL_DISCOVERY_QUORVELSTORYTRAYITEMVIEW_H_
