// One choice of an alert or action sheet.
#ifndef PLATFORM_UIKIT_ALERT_ACTION_H_
#define PLATFORM_UIKIT_ALERT_ACTION_H_

#include <functional>
#include <memory>
#include <string>

namespace platform::uikit {

enum class UIAlertActionStyle { defaultStyle, cancel, destructive };

class UIAlertAction {
 public:
  using Handler = std::function<void(UIAlertAction&)>;

  // The handler may be left out; UIAlertController checks for an empty one before calling it.
  static std::shared_ptr<UIAlertAction> make(std::string title, UIAlertActionStyle style,
                                             Handler handler = nullptr) {
    auto action = std::make_shared<UIAlertAction>();
    action->title_ = std::move(title);
    action->style_ = style;
    action->handler_ = std::move(handler);
    return action;
  }

  const std::string& title() const { return title_; }
  UIAlertActionStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  // UIAlertController copies this to the button when it builds its card, so a later change does
  // not reach a button already made. chooseAction() reads it at the time of the call.
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // Called with the action itself, after the alert's dismissal has been asked for.
  const Handler& handler() const { return handler_; }

 private:
  std::string title_;
  UIAlertActionStyle style_ = UIAlertActionStyle::defaultStyle;
  Handler handler_;
  bool enabled_ = true;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_ALERT_ACTION_H_
