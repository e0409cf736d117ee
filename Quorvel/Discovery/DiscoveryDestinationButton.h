// One destination of the discovery card (channels, group chats, stories): a
// tinted icon tile, a fixed title, a one-line summary that follows the
// store's counts, and a chevron. The accessibility label is the title, the
// value the summary.
#ifndef QUORVEL_DISCOVERY_DISCOVERYDESTINATIONBUTTON_H_
#define QUORVEL_DISCOVERY_DISCOVERYDESTINATIONBUTTON_H_

#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

class DiscoveryDestinationButton : public platform::uikit::UIButton {
 public:
  static constexpr double kHeight = 68;

  static std::shared_ptr<DiscoveryDestinationButton> make(
      const std::string& title, const std::string& summary,
      std::shared_ptr<platform::uikit::UIImage> icon, platform::uikit::UIColor tint,
      const std::string& identifier);
  DiscoveryDestinationButton();

  void setSummary(const std::string& summary);
  const std::shared_ptr<platform::uikit::UILabel>& summaryLabel() const { return summaryLabel_; }

  std::string displayedText() const override;
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override {
    return {size.width, kHeight};
  }

 protected:
  void stateDidChange() override;

 private:
  void setupViews(const std::string& title, std::shared_ptr<platform::uikit::UIImage> icon,
                  platform::uikit::UIColor tint);

  std::shared_ptr<platform::uikit::UILabel> summaryLabel_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
};

#endif  // QUORVEL_DISCOVERY_DISCOVERYDESTINATIONBUTTON_H_
