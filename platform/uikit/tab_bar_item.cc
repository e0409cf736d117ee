#include "platform/uikit/tab_bar_item.h"

namespace platform::uikit {

UITabBarItem::UITabBarItem(std::string title, std::shared_ptr<UIImage> image,
                           std::shared_ptr<UIImage> selected_image)
    : title_(std::move(title)),
      image_(std::move(image)),
      selected_image_(std::move(selected_image)) {}

// The tab bar redraws every item for a change, and callers set these from
// stores that change far more often than the values do.
void UITabBarItem::setTitle(std::string title) {
  if (title == title_) return;
  title_ = std::move(title);
  changed();
}

void UITabBarItem::setBadgeValue(std::optional<std::string> badge) {
  if (badge == badge_) return;
  badge_ = std::move(badge);
  changed();
}

void UITabBarItem::setAccessibilityIdentifier(std::string identifier) {
  if (identifier == identifier_) return;
  identifier_ = std::move(identifier);
  changed();
}

void UITabBarItem::setAccessibilityLabel(std::string label) {
  if (label == label_) return;
  label_ = std::move(label);
  changed();
}

}  // namespace platform::uikit
