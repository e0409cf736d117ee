/*
 * Sets up the parts that composer sheets have in common, working on forms and fields the caller
 * owns and keeping no state of its own. A form is set up once with its scroll view and two
 * callbacks, its fields are styled one by one, and the alert is shown over it when input is
 * incomplete.
 */
#include "Quorvel/Conversation/Support/QuorvelComposerForm.h"

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

namespace ui = platform::uikit;

// The callbacks move into the bar items, which the form holds through its navigation item. A
// shared pointer to the form captured in either would keep the form alive through itself.
void QuorvelSetUpComposerSheet(ui::UIViewController& form, const std::string& title,
                               const std::shared_ptr<QuorvelFormScrollView>& scrollView,
                               std::function<void()> cancel, std::function<void()> create) {
  form.setTitle(title);
  form.navigationItem().setLeftBarButtonItem(
      ui::UIBarButtonItem::withSystemItem(ui::UIBarButtonSystemItem::cancel, std::move(cancel)));
  auto send = ui::UIBarButtonItem::withTitle("发送", std::move(create));
  send->setStyle(ui::UIBarButtonItemStyle::done);
  send->setAccessibilityIdentifier("composerFormSendButton");
  form.navigationItem().setRightBarButtonItem(send);
  ui::UIView& view = *form.view();
  view.setBackgroundColor(Theme::background());
  scrollView->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Must precede the constraints, which need both views in one hierarchy.
  view.addSubview(scrollView);
  ui::NSLayoutConstraint::activateConstraints({
      scrollView->leadingAnchor().constraintEqualToAnchor(view.leadingAnchor()),
      scrollView->trailingAnchor().constraintEqualToAnchor(view.trailingAnchor()),
      scrollView->topAnchor().constraintEqualToAnchor(view.safeAreaLayoutGuide().topAnchor()),
      scrollView->bottomAnchor().constraintEqualToAnchor(view.keyboardLayoutGuide().topAnchor()),
  });
}

void QuorvelStyleComposerField(ui::UITextField& field, double cornerRadius,
                               std::weak_ptr<ui::UITextFieldDelegate> delegate) {
  // The toolkit's field has no placeholder colour or return-key kind: it
  // keeps its own placeholder grey. Empty side views are the text's inset.
  for (bool left : {true, false}) {
    // Each side gets a view of its own, since a view can have only one superview. The width of 14
    // is the inset; the height does not matter to the text.
    auto inset = std::make_shared<ui::UIView>();
    inset->setFrame({0, 0, 14, 1});
    inset->setUserInteractionEnabled(false);
    if (left) {
      field.setLeftView(inset);
      field.setLeftViewMode(ui::UITextFieldViewMode::always);
    } else {
      field.setRightView(inset);
      field.setRightViewMode(ui::UITextFieldViewMode::always);
    }
  }
  field.setFont(Theme::regular16());
  field.setTextColor(Theme::textPrimary());
  field.setBackgroundColor(Theme::surface());
  field.setCornerRadius(cornerRadius);
  // One physical pixel: 0.5 points at scale 2.
  field.setBorderWidth(1 / ui::UIScreen::main().scale());
  field.setBorderColor(Theme::separator());
  // Only a weak pointer is handed over, so the caller has to keep the delegate alive.
  field.setDelegate(std::move(delegate));
}

void QuorvelShowIncompleteAlert(ui::UIViewController& form, const std::string& message) {
  auto alert =
      ui::UIAlertController::make("信息不完整", message, ui::UIAlertControllerStyle::alert);
  // The null handler means the button only closes the alert; the caller is not told.
  alert->addAction(
      ui::UIAlertAction::make("知道了", ui::UIAlertActionStyle::defaultStyle, nullptr));
  form.present(alert, true);
}
