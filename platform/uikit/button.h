// A control with a title and an image per state; a release inside it sends
// touch-up-inside and primary-action-triggered.
#ifndef PLATFORM_UIKIT_BUTTON_H_
#define PLATFORM_UIKIT_BUTTON_H_

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button_configuration.h"
#include "platform/uikit/control.h"

namespace platform::uikit {

enum class UIButtonType { custom, system, close };

class UIButton : public UIControl {
 public:
  explicit UIButton(UIButtonType type = UIButtonType::system);
  static std::shared_ptr<UIButton> make(UIButtonType type = UIButtonType::system) {
    return std::make_shared<UIButton>(type);
  }

  UIButtonType buttonType() const { return type_; }
  // Title and image of |state|, else of the normal state.
  void setTitle(std::string title, unsigned state = UIControlStateNormal);
  std::string title(unsigned state = UIControlStateNormal) const;
  // The configuration's title when it sets one, else the state's.
  std::string currentTitle() const;
  void setImage(std::shared_ptr<UIImage> image, unsigned state = UIControlStateNormal);
  std::shared_ptr<UIImage> image(unsigned state = UIControlStateNormal) const;
  std::shared_ptr<UIImage> currentImage() const { return image(this->state()); }
  void setTitleColor(UIColor color, unsigned state = UIControlStateNormal);
  void setFont(UIFont font);
  const UIFont& font() const { return font_; }
  // A configured button draws its background, corners and spinner from it.
  const std::optional<UIButtonConfiguration>& configuration() const { return configuration_; }
  void setConfiguration(std::optional<UIButtonConfiguration> configuration);
  // The configuration's spinner; null until one was asked for.
  const std::shared_ptr<UIView>& activityIndicator() const { return spinner_; }
  // Where the image sits beside the title when there is no configuration
  // (a configuration's own placement holds otherwise).
  void setImagePlacement(NSDirectionalRectEdge placement, double padding = 4);

  CGSize sizeThatFits(CGSize size) const override;
  std::string displayedText() const override { return currentTitle(); }
  void layoutSubviews() override;

 protected:
  void stateDidChange() override { refresh(); }
  void tintColorDidChange() override { refresh(); }
  void didMoveToSuperview() override { refresh(); }

 private:
  void refresh();
  void applyConfiguration(UIColor& color);

  UIButtonType type_;
  UIFont font_ = UIFont::systemFont(17);
  NSDirectionalRectEdge placement_ = NSDirectionalRectEdge::leading;
  double padding_ = 4;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, std::shared_ptr<UIImage>> images_;
  std::map<unsigned, UIColor> title_colors_;
  std::optional<UIButtonConfiguration> configuration_;
  std::shared_ptr<UIView> spinner_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_BUTTON_H_
