// The item of a screen in the tab bar: title, images, badge and the
// identifier tests find its button by.
#ifndef PLATFORM_UIKIT_TAB_BAR_ITEM_H_
#define PLATFORM_UIKIT_TAB_BAR_ITEM_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/image.h"

namespace platform::uikit {

class UITabBarItem {
 public:
  UITabBarItem() = default;
  UITabBarItem(std::string title, std::shared_ptr<UIImage> image,
               std::shared_ptr<UIImage> selected_image);

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const std::shared_ptr<UIImage>& image() const { return image_; }
  const std::shared_ptr<UIImage>& selectedImage() const { return selected_image_; }
  const std::optional<std::string>& badgeValue() const { return badge_; }
  void setBadgeValue(std::optional<std::string> badge);
  const std::string& accessibilityIdentifier() const { return identifier_; }
  void setAccessibilityIdentifier(std::string identifier);
  const std::string& accessibilityLabel() const { return label_; }
  void setAccessibilityLabel(std::string label);

  // Set by the tab bar showing the item.
  void setOnChange(std::function<void()> on_change) { on_change_ = std::move(on_change); }

 private:
  void changed() {
    if (on_change_) on_change_();
  }
  std::string title_;
  std::shared_ptr<UIImage> image_;
  std::shared_ptr<UIImage> selected_image_;
  std::optional<std::string> badge_;
  std::string identifier_;
  std::string label_;
  std::function<void()> on_change_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TAB_BAR_ITEM_H_
