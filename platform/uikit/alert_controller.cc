/*
 * Builds the card of an alert or action sheet and carries out the choice made on it. Title,
 * message, fields and actions are only collected at first; loadView() turns them into labels and
 * buttons, so what is added after the view has loaded does not appear. A tapped button, a choice
 * by title and the back key all end in choose(), which dismisses the controller and then runs the
 * action's handler.
 */
#include "platform/uikit/alert_controller.h"

#include <algorithm>

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/window.h"

namespace platform::uikit {
namespace {

// The dimmed window with the card placed in it.
class AlertBackdrop : public UIView {
 public:
  std::shared_ptr<UIStackView> card;
  bool sheet = false;

  void layoutSubviews() override {
    if (!card) return;
    // In a width of 390 a sheet is 374 wide with 8 at each side, and an alert is 270 wide and
    // starts at 60. An alert gets narrower only when the width is below 310, to keep 20 free at
    // each side.
    const double width = sheet ? bounds().width - 16 : std::min(270.0, bounds().width - 40);
    CGSize fit = card->sizeThatFits({width, bounds().height});
    // A sheet ends 8 above the bottom edge; an alert is centred vertically.
    const double y = sheet ? bounds().height - fit.height - 8 : (bounds().height - fit.height) / 2;
    card->setFrame({(bounds().width - width) / 2, y, width, fit.height});
  }
};

}  // namespace

std::shared_ptr<UIAlertController> UIAlertController::make(std::optional<std::string> title,
                                                           std::optional<std::string> message,
                                                           UIAlertControllerStyle style) {
  return std::make_shared<UIAlertController>(std::move(title), std::move(message), style);
}

UIAlertController::UIAlertController(std::optional<std::string> title,
                                     std::optional<std::string> message,
                                     UIAlertControllerStyle style)
    : title_(std::move(title)), message_(std::move(message)), style_(style) {
  // Over full screen, since the backdrop is translucent and the presenter's view should show
  // through it.
  setModalPresentationStyle(UIModalPresentationStyle::overFullScreen);
  setModalTransitionStyle(UIModalTransitionStyle::crossDissolve);
}

void UIAlertController::addAction(std::shared_ptr<UIAlertAction> action) {
  if (action) actions_.push_back(std::move(action));
}

void UIAlertController::addTextField(std::function<void(UITextField&)> configure) {
  auto field = std::make_shared<UITextField>();
  field->setBackgroundColor(UIColor::white());
  field->setBorderWidth(1);
  field->setBorderColor(UIColor::separator());
  field->setCornerRadius(6);
  // Runs after the default look is set, so the caller can override any of it.
  if (configure) configure(*field);
  fields_.push_back(field);
}

void UIAlertController::loadView() {
  auto backdrop = std::make_shared<AlertBackdrop>();
  backdrop->sheet = style_ == UIAlertControllerStyle::actionSheet;
  backdrop->setBackgroundColor(UIColor::black().withAlphaComponent(0.3));
  auto card = std::make_shared<UIStackView>();
  card->setAxis(UILayoutConstraintAxis::vertical);
  card->setSpacing(8);
  card->setLayoutMargins({16, 16, 12, 16});
  card->setBackgroundColor(UIColor::fromHex(0xF2F2F7));
  card->setCornerRadius(14);
  card->setAccessibilityIdentifier("alertView");
  auto add_text = [&](const std::optional<std::string>& text, UIFont font, const char* id) {
    // A missing or empty text adds no label, so it leaves no gap in the stack's spacing either.
    if (!text || text->empty()) return;
    auto label = std::make_shared<UILabel>();
    label->setText(*text);
    label->setFont(font);
    // Zero means no limit, so that a long text wraps instead of being cut off.
    label->setNumberOfLines(0);
    label->setTextAlignment(NSTextAlignment::center);
    label->setAccessibilityIdentifier(id);
    card->addArrangedSubview(label);
  };
  add_text(title_, UIFont::systemFont(17, UIFontWeight::semibold), "alertTitle");
  add_text(message_, UIFont::systemFont(13), "alertMessage");
  for (size_t i = 0; i < fields_.size(); ++i) {
    // An identifier set by the caller's configure function is kept; the others are numbered by
    // position, from "alertTextField.0".
    if (fields_[i]->accessibilityIdentifier().empty()) {
      fields_[i]->setAccessibilityIdentifier("alertTextField." + std::to_string(i));
    }
    card->addArrangedSubview(fields_[i]);
  }
  // A copy is reordered, so actions() keeps the order of adding. The partition is stable: Cancel,
  // Open, Save becomes Open, Save, Cancel.
  std::vector<std::shared_ptr<UIAlertAction>> ordered = actions_;
  // The cancel action comes last, as on the phone's sheets.
  std::stable_partition(ordered.begin(), ordered.end(),
                        [](const auto& a) { return a->style() != UIAlertActionStyle::cancel; });
  // The controller owns the view, the view its buttons and the buttons these closures, so a strong
  // reference here would be a cycle that keeps the alert alive.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  for (auto& action : ordered) {
    auto button = UIButton::make(UIButtonType::system);
    button->setTitle(action->title());
    button->setFont(UIFont::systemFont(17, action->style() == UIAlertActionStyle::cancel
                                               ? UIFontWeight::semibold
                                               : UIFontWeight::regular));
    if (action->style() == UIAlertActionStyle::destructive)
      button->setTitleColor(UIColor::systemRed());
    button->setEnabled(action->isEnabled());
    button->setAccessibilityIdentifier("alertAction." + action->title());
    std::weak_ptr<UIAlertAction> weak_action = action;
    button->addAction(UIControlEventTouchUpInside, [weak, weak_action] {
      auto self = std::static_pointer_cast<UIAlertController>(weak.lock());
      auto chosen = weak_action.lock();
      if (self && chosen) self->choose(chosen);
    });
    card->addArrangedSubview(button);
  }
  backdrop->card = card;
  backdrop->addSubview(card);
  backdrop->setFrame(UIWindow::kDefaultFrame);
  setView(backdrop);
}

// Takes the first enabled action with this title, so a disabled one does not hide a later one of
// the same name. It works on the collected actions and does not need the view to be loaded.
bool UIAlertController::chooseAction(const std::string& title) {
  for (auto& action : actions_) {
    if (action->title() == title && action->isEnabled()) {
      choose(action);
      return true;
    }
  }
  return false;
}

void UIAlertController::choose(const std::shared_ptr<UIAlertAction>& action) {
  // Dismissing may release the last other reference to this controller. The action may be a
  // reference into actions_, so without this one it could dangle before its handler runs.
  std::shared_ptr<UIViewController> keep = shared_from_this();
  // A controller that was not presented has nothing to dismiss, yet its handler still runs.
  if (presentingViewController()) dismiss(false);
  if (action->handler()) action->handler()(*action);
}

bool UIAlertController::handleBackKey() {
  for (auto& action : actions_) {
    if (action->style() == UIAlertActionStyle::cancel) {
      choose(action);
      return true;
    }
  }
  // Without a cancel action the key is still reported as handled and the alert stays, because one
  // of its actions has to be chosen.
  return true;
}

}  // namespace platform::uikit
