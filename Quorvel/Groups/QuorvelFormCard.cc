/*
 * Provides a scrolling form made of one card, plus helpers that fill it with fields and buttons.
 * The scroll view owns the card and a vertical stack inside it; installIn ties it to a root view,
 * and layoutSubviews sizes the card and the scroll range. The free functions append to whatever
 * stack they are given and style the caller's field or button. SetQuorvelFormButtonBusy later
 * switches such a button between its idle and busy states.
 */
#include "Quorvel/Groups/QuorvelFormCard.h"

#include <algorithm>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/DetailTableParts.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "platform/graphics/image.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

namespace {

constexpr double kMargin = 16;

}  // namespace

// The stack is tied to all four sides of the card, so the card's fitted height follows the fields:
// the stack's height plus 18 above and 18 below.
QuorvelFormCardScrollView::QuorvelFormCardScrollView(double spacing)
    : card_(std::make_shared<UIView>()), stack_(std::make_shared<UIStackView>()) {
  setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::interactive);
  ApplyDetailCardLook(*card_, 20);
  stack_->setAxis(UILayoutConstraintAxis::vertical);
  stack_->setSpacing(spacing);
  stack_->setTranslatesAutoresizingMaskIntoConstraints(false);
  card_->addSubview(stack_);
  addSubview(card_);
  NSLayoutConstraint::activateConstraints({
      stack_->leadingAnchor().constraintEqualToAnchor(card_->leadingAnchor(), 16),
      stack_->trailingAnchor().constraintEqualToAnchor(card_->trailingAnchor(), -16),
      stack_->topAnchor().constraintEqualToAnchor(card_->topAnchor(), 18),
      stack_->bottomAnchor().constraintEqualToAnchor(card_->bottomAnchor(), -18),
  });
}

// The scroll view must already be owned by a shared_ptr, because it passes itself to root. Its
// bottom follows the top of the keyboard guide, so an open keyboard shortens the visible area and
// doesn't cover the form.
void QuorvelFormCardScrollView::installIn(UIView& root) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  root.addSubview(shared_from_this());
  NSLayoutConstraint::activateConstraints({
      leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      bottomAnchor().constraintEqualToAnchor(root.keyboardLayoutGuide().topAnchor()),
  });
}

void QuorvelFormCardScrollView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  // Before the first real layout the width may be 0, which would give 0 - 32 = -32; the clamp
  // keeps the card's width from going negative.
  const double width = std::max(0.0, bounds().width - 2 * kMargin);
  const double height = card_->systemLayoutSizeFitting({width, 0}).height;
  // With bounds 390 wide and a fitted height of 300, the card is 358 by 300 at (16, 16) and the
  // content size is 390 by 332, leaving the same margin below the card as above.
  card_->setFrame({kMargin, kMargin, width, height});
  // Places the stack inside the new frame in this same pass, so the fields don't lag behind the
  // card.
  card_->layoutIfNeeded();
  setContentSize({bounds().width, height + 2 * kMargin});
}

void AddQuorvelFormField(UIStackView& stack, const std::shared_ptr<UITextField>& field,
                         const std::string& placeholder) {
  // The surrounding box supplies the background and rounded corners, so the field's own border is
  // off.
  field->setBorderStyle(UITextBorderStyle::none);
  field->setTextColor(Theme::textPrimary());
  field->setFont(Theme::regular16());
  field->setClearButtonMode(UITextFieldViewMode::whileEditing);
  field->setAutocapitalizationType(UITextAutocapitalizationType::none);
  field->setAutocorrectionType(UITextAutocorrectionType::no);
  field->setPlaceholder(placeholder);
  field->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto box = std::make_shared<UIView>();
  box->setBackgroundColor(Theme::background());
  box->setCornerRadius(12);
  box->setClipsToBounds(true);
  box->addSubview(field);
  // Constraints take effect once their views are in one tree.
  stack.addArrangedSubview(box);
  NSLayoutConstraint::activateConstraints({
      box->heightAnchor().constraintEqualToConstant(42),
      field->leadingAnchor().constraintEqualToAnchor(box->leadingAnchor(), 12),
      field->trailingAnchor().constraintEqualToAnchor(box->trailingAnchor(), -12),
      field->topAnchor().constraintEqualToAnchor(box->topAnchor()),
      field->bottomAnchor().constraintEqualToAnchor(box->bottomAnchor()),
  });
}

void AddQuorvelFormButton(UIStackView& stack, const std::shared_ptr<UIButton>& button,
                          const std::string& title, const std::string& symbol) {
  UIButtonConfiguration look = UIButtonConfiguration::filledButtonConfiguration();
  look.title = title;
  look.baseBackgroundColor = Theme::accent();
  look.baseForegroundColor = UIColor::white();
  look.cornerStyle = UIButtonConfiguration::CornerStyle::large;
  look.imagePlacement = NSDirectionalRectEdge::leading;
  look.imagePadding = 8;
  button->setConfiguration(look);
  button->setTintColor(UIColor::white());
  // The lookup can yield null for an unknown symbol name; the button then gets no image and keeps
  // its title.
  std::shared_ptr<UIImage> image = UIImage::systemImageNamed(symbol);
  // Drawn in the white of the title, not in its own colours.
  button->setImage(image ? image->withRenderingMode(UIImageRenderingMode::alwaysTemplate)
                         : nullptr);
  stack.addArrangedSubview(button);
  NSLayoutConstraint::activateConstraints({button->heightAnchor().constraintEqualToConstant(46)});
}

void SetQuorvelFormButtonBusy(UIButton& button, bool busy) {
  button.setEnabled(!busy);
  // This is a copy, so the change takes effect only when it is set back; title and colours come
  // along unchanged. A button without a configuration is still enabled or disabled but shows no
  // indicator.
  if (std::optional<UIButtonConfiguration> look = button.configuration()) {
    look->showsActivityIndicator = busy;
    button.setConfiguration(look);
  }
}
