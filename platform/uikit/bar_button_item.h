// A button of a navigation bar: a custom view, or a title or image with an
// action (the system close item is an "xmark" image).
#ifndef PLATFORM_UIKIT_BAR_BUTTON_ITEM_H_
#define PLATFORM_UIKIT_BAR_BUTTON_ITEM_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/image.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

// flexibleSpace takes the room left in a toolbar and shows nothing.
enum class UIBarButtonSystemItem { close, done, cancel, add, flexibleSpace };
// done: the item that ends the screen's task, in a heavier font.
enum class UIBarButtonItemStyle { plain, done };

class UIBarButtonItem {
 public:
  using Action = std::function<void()>;

  static std::shared_ptr<UIBarButtonItem> withCustomView(std::shared_ptr<UIView> view);
  static std::shared_ptr<UIBarButtonItem> withTitle(std::string title, Action action);
  static std::shared_ptr<UIBarButtonItem> withImage(std::shared_ptr<UIImage> image, Action action);
  static std::shared_ptr<UIBarButtonItem> withSystemItem(UIBarButtonSystemItem item, Action action);

  const std::shared_ptr<UIView>& customView() const { return custom_view_; }
  const std::string& title() const { return title_; }
  const std::shared_ptr<UIImage>& image() const { return image_; }
  const Action& action() const { return action_; }
  UIBarButtonItemStyle style() const { return style_; }
  void setStyle(UIBarButtonItemStyle style) { style_ = style; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // What a screen reader says for the item; its title unless set. An item
  // showing only an image needs one.
  const std::string& accessibilityLabel() const { return label_; }
  void setAccessibilityLabel(std::string label) { label_ = std::move(label); }
  const std::string& accessibilityIdentifier() const { return identifier_; }
  void setAccessibilityIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  std::optional<UIBarButtonSystemItem> systemItem() const { return system_item_; }

 private:
  std::shared_ptr<UIView> custom_view_;
  std::string title_;
  std::shared_ptr<UIImage> image_;
  Action action_;
  UIBarButtonItemStyle style_ = UIBarButtonItemStyle::plain;
  bool enabled_ = true;
  std::string identifier_;
  std::string label_;
  std::optional<UIBarButtonSystemItem> system_item_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_BAR_BUTTON_ITEM_H_
