#include "platform/uikit/tab_bar_item.h"

namespace platform::uikit {

UITabBarItem::UITabBarItem(std::string title, std::shared_ptr<UIImage> image,
                           std::shared_ptr<UIImage> selected_image)
    : title_(std::move(title)),
      image_(std::move(image)),
      selected_image_(std::move(selected_image)) {}

void UITabBarItem::setTitle(std::string title) {
  title_ = std::move(title);
  changed();
}

void UITabBarItem::setBadgeValue(std::optional<std::string> badge) {
  badge_ = std::move(badge);
  changed();
}

void UITabBarItem::setAccessibilityIdentifier(std::string identifier) {
  identifier_ = std::move(identifier);
  changed();
}

void UITabBarItem::setAccessibilityLabel(std::string label) {
  label_ = std::move(label);
  changed();
}

}  // namespace platform::uikit
