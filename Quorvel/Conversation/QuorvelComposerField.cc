/*
 * Styles the text fields of the composer sheets and presents their one-button alert; both
 * functions act on the object passed in and keep no state of their own.
 */
#include "Quorvel/Conversation/QuorvelComposerField.h"

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/screen.h"

namespace ui = platform::uikit;

void QuorvelStyleComposerField(ui::UITextField& field, double cornerRadius,
                               std::weak_ptr<ui::UITextFieldDelegate> delegate) {
  // The toolkit's field has no side views, placeholder colour or return-key
  // kind: it keeps its own inset and placeholder grey.
  field.setFont(Theme::regular16());
  field.setTextColor(Theme::textPrimary());
  field.setBackgroundColor(Theme::surface());
  field.setCornerRadius(cornerRadius);
  // One device pixel in points: at a scale of 3 the border is a third of a point wide.
  field.setBorderWidth(1 / ui::UIScreen::main().scale());
  field.setBorderColor(Theme::separator());
  // The weak pointer does not keep the delegate alive, so its owner must.
  field.setDelegate(std::move(delegate));
}

void QuorvelShowIncompleteAlert(ui::UIViewController& form, const std::string& message) {
  auto alert =
      ui::UIAlertController::make("信息不完整", message, ui::UIAlertControllerStyle::alert);
  // The button has no handler, so the form is not called back from it.
  alert->addAction(
      ui::UIAlertAction::make("知道了", ui::UIAlertActionStyle::defaultStyle, nullptr));
  form.present(alert, true);
}
