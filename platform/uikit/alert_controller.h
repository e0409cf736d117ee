// An alert (a card in the middle of the dimmed window) or an action sheet (a
// card at the bottom, the cancel action apart), with a title, a message,
// text fields and actions. Choosing an action dismisses the alert at once and
// then calls the action's handler. The card is "alertView"; each action's
// button is "alertAction." + its title.
#ifndef PLATFORM_UIKIT_ALERT_CONTROLLER_H_
#define PLATFORM_UIKIT_ALERT_CONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/alert_action.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/view_controller.h"

namespace platform::uikit {

enum class UIAlertControllerStyle { actionSheet, alert };

class UIAlertController : public UIViewController {
 public:
  static std::shared_ptr<UIAlertController> make(std::optional<std::string> title,
                                                 std::optional<std::string> message,
                                                 UIAlertControllerStyle style);
  UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                    UIAlertControllerStyle style);

  const std::optional<std::string>& alertTitle() const { return title_; }
  const std::optional<std::string>& message() const { return message_; }
  UIAlertControllerStyle preferredStyle() const { return style_; }
  void addAction(std::shared_ptr<UIAlertAction> action);
  const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
  void addTextField(std::function<void(UITextField&)> configure = nullptr);
  const std::vector<std::shared_ptr<UITextField>>& textFields() const { return fields_; }

  // A person's choice; false when no enabled action has |title|.
  bool chooseAction(const std::string& title);

  void loadView() override;
  void viewDidLayoutSubviews() override {}
  // Escape chooses the cancel action, if there is one.
  bool handleBackKey() override;

 private:
  void choose(const std::shared_ptr<UIAlertAction>& action);

  std::optional<std::string> title_;
  std::optional<std::string> message_;
  UIAlertControllerStyle style_;
  std::vector<std::shared_ptr<UIAlertAction>> actions_;
  std::vector<std::shared_ptr<UITextField>> fields_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_ALERT_CONTROLLER_H_
