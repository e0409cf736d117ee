/*
 * Shows a centred card with an icon, two wrapping texts and a stack for up to two buttons, and
 * works out the card's height by hand. make() constructs the view and then runs build(), which
 * creates the inner stacks, the constraints and the height constraint that layoutSubviews() relies
 * on. configure() swaps the texts, refills the button stack and asks for a layout.
 * layoutSubviews() then measures the texts, adds the fixed parts and writes the sum into the
 * card's height constraint. A tap goes from the button through a weak reference to the owner's
 * callback, if one is set.
 */
#include "Quorvel/ConversationList/QuorvelSearchEmptyView.h"

#include <algorithm>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "Quorvel/ConversationList/ConversationListViews.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;

// Create the view here rather than through the constructor: textStack_ and contentStack_ stay null
// until build() has run, and layoutSubviews() dereferences textStack_.
std::shared_ptr<QuorvelSearchEmptyView> QuorvelSearchEmptyView::make() {
  auto view = std::make_shared<QuorvelSearchEmptyView>();
  view->build();
  return view;
}

QuorvelSearchEmptyView::QuorvelSearchEmptyView()
    : titleLabel_(std::make_shared<UILabel>()),
      subtitleLabel_(std::make_shared<UILabel>()),
      iconView_(Constrained(std::make_shared<UIImageView>())),
      primaryButton_(Constrained(UIButton::make(UIButtonType::system))),
      secondaryButton_(Constrained(UIButton::make(UIButtonType::system))),
      actionStack_(Constrained(std::make_shared<UIStackView>())),
      cardView_(Constrained(std::make_shared<UIView>())) {}

// Callbacks and anchors name the view by a shared reference, which exists
// only once it is made.
void QuorvelSearchEmptyView::build() {
  setBackgroundColor(UIColor::clear());
  setAccessibilityIdentifier("mainSearch.emptyState");
  // The view owns the buttons and the buttons own their closures, so a strong reference captured
  // there would form a cycle and keep the view alive.
  std::weak_ptr<QuorvelSearchEmptyView> weak =
      std::static_pointer_cast<QuorvelSearchEmptyView>(shared_from_this());

  cardView_->setBackgroundColor(Theme::surface());
  cardView_->setCornerRadius(20);
  // One physical pixel in points: at scale 3 the border is 1/3 point wide. A scale of zero or less
  // falls back to 1 and so avoids a division by zero.
  const double scale = UIScreen::main().scale();
  cardView_->setBorderWidth(1.0 / (scale > 0 ? scale : 1.0));
  cardView_->setBorderColor(Theme::separator());

  iconView_->setImage(ConversationListTemplateImage("icon_search"));
  iconView_->setTintColor(Theme::accent());
  iconView_->setContentMode(UIViewContentMode::scaleAspectFit);
  titleLabel_->setFont(Theme::semibold18());
  titleLabel_->setTextColor(Theme::textPrimary());
  titleLabel_->setTextAlignment(NSTextAlignment::center);
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setAccessibilityIdentifier("mainSearch.emptyTitle");
  subtitleLabel_->setFont(Theme::regular13());
  subtitleLabel_->setTextColor(Theme::textSecondary());
  subtitleLabel_->setTextAlignment(NSTextAlignment::center);
  subtitleLabel_->setNumberOfLines(0);
  subtitleLabel_->setAccessibilityIdentifier("mainSearch.emptySubtitle");

  // This sets the lasting colours of the button. configure() copies this configuration and changes
  // only its title, so a configuration must be in place before configure() runs.
  primaryButton_->setConfiguration(FilledButtonLook("", Theme::accent(), UIColor::white()));
  primaryButton_->setTintColor(UIColor::white());
  primaryButton_->setAccessibilityIdentifier("mainSearch.primaryAction");
  // The callback is looked up at the time of the tap, so the owner may set or replace it after
  // make(), and an unset one makes the tap do nothing.
  primaryButton_->addAction(UIControlEventTouchUpInside, [weak] {
    auto self = weak.lock();
    if (self && self->onPrimaryAction) self->onPrimaryAction();
  });
  secondaryButton_->setConfiguration(
      FilledButtonLook("", Theme::background(), Theme::textPrimary()));
  secondaryButton_->setTintColor(Theme::textPrimary());
  secondaryButton_->setAccessibilityIdentifier("mainSearch.secondaryAction");
  secondaryButton_->addAction(UIControlEventTouchUpInside, [weak] {
    auto self = weak.lock();
    if (self && self->onSecondaryAction) self->onSecondaryAction();
  });
  // The stack stays empty here; configure() puts in the buttons that have a title.
  actionStack_->setAxis(UILayoutConstraintAxis::vertical);
  actionStack_->setSpacing(10);

  textStack_ = ContactsStack({titleLabel_, subtitleLabel_}, UILayoutConstraintAxis::vertical, 6,
                             UIStackViewAlignment::fill);
  contentStack_ =
      Constrained(ContactsStack({iconView_, textStack_, actionStack_},
                                UILayoutConstraintAxis::vertical, 16, UIStackViewAlignment::fill));
  UIStackView* stack = contentStack_.get();
  cardView_->addSubview(contentStack_);
  // The toolkit's solver does not size a card from a stack inside it, and
  // its centred stacks squeeze wrapping labels: the stacks fill, the texts
  // are centred and the icon keeps its 32 points by aspect fit.
  cardHeight_ = cardView_->heightAnchor().constraintEqualToConstant(0);
  // The card and its stack must be in the view's hierarchy before the constraints below are
  // activated, because those constraints tie them to each other and to this view.
  addSubview(cardView_);
  // The stack is pinned to the card's top and sides but not to its bottom, so the card's height
  // comes from cardHeight_ alone, which is 0 until the first layoutSubviews(). The card sits 12
  // points above the view's centre.
  NSLayoutConstraint::activateConstraints({
      cardView_->leadingAnchor().constraintEqualToAnchor(leadingAnchor(), 16),
      cardView_->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -16),
      cardView_->centerYAnchor().constraintEqualToAnchor(centerYAnchor(), -12),
      stack->leadingAnchor().constraintEqualToAnchor(cardView_->leadingAnchor(), 20),
      stack->trailingAnchor().constraintEqualToAnchor(cardView_->trailingAnchor(), -20),
      stack->topAnchor().constraintEqualToAnchor(cardView_->topAnchor(), 20),
      cardHeight_,
      iconView_->heightAnchor().constraintEqualToConstant(32),
      actionStack_->widthAnchor().constraintEqualToAnchor(stack->widthAnchor()),
      primaryButton_->heightAnchor().constraintEqualToConstant(44),
      secondaryButton_->heightAnchor().constraintEqualToConstant(44),
  });
}

// The height is a sum of the fixed parts and the measured texts. With a text height of 50 and two
// buttons it is 40 + 32 + 16 + 50 = 138, plus 16 + 88 + 10 = 114 for the buttons, so 252.
void QuorvelSearchEmptyView::layoutSubviews() {
  // These values mirror the constraints and stack spacings set in build(). A change on one side
  // needs the same change on the other, or the card no longer fits its content.
  constexpr double kCardInset = 16, kContentInset = 20, kSpacing = 16, kIconSide = 32;
  constexpr double kButtonHeight = 44, kButtonSpacing = 10;
  // The texts wrap at the width left inside both insets on both sides: a view 390 points wide
  // leaves 390 - 72 = 318. The lower bound of 0 covers a view that has no size yet.
  const double width = std::max(0.0, bounds().width - 2 * (kCardInset + kContentInset));
  double height = 2 * kContentInset + kIconSide + kSpacing +
                  textStack_->systemLayoutSizeFitting({width, 0}).height;
  // A hidden stack adds neither its height nor the spacing before it.
  const size_t buttons = actionStack_->isHidden() ? 0 : actionStack_->arrangedSubviews().size();
  // The test also protects the unsigned buttons - 1, which would wrap round to a huge number for
  // zero buttons.
  if (buttons > 0) {
    height += kSpacing + double(buttons) * kButtonHeight + double(buttons - 1) * kButtonSpacing;
  }
  // The constraint is updated before the base class lays out the subviews, and it is left
  // untouched when the height has not changed.
  if (cardHeight_->constant() != height) cardHeight_->setConstant(height);
  UIView::layoutSubviews();
}

// May be called repeatedly: the button stack is emptied and refilled from the arguments, so
// nothing of the previous state remains in it. The callbacks are not touched.
void QuorvelSearchEmptyView::configure(const std::string& title, const std::string& subtitle,
                                       const std::optional<std::string>& primaryTitle,
                                       const std::optional<std::string>& secondaryTitle) {
  titleLabel_->setText(title);
  subtitleLabel_->setText(subtitle);
  actionStack_->setHidden(!primaryTitle && !secondaryTitle);
  // The loop walks its own vector, since it removes views from the stack as it goes.
  const std::vector<std::shared_ptr<UIView>> arranged = actionStack_->arrangedSubviews();
  for (const std::shared_ptr<UIView>& view : arranged) {
    // Leaving the arrangement does not by itself take a view out of the stack's subviews, so both
    // removals are made.
    actionStack_->removeArrangedSubview(view);
    view->removeFromSuperview();
  }
  // Only an absent title leaves the button out; an empty string still counts as present and shows
  // the button.
  const auto place = [this](UIButton& button, const std::optional<std::string>& text,
                            const std::string& imageName, const std::shared_ptr<UIButton>& shared) {
    if (!text) {
      button.setHidden(true);
      return;
    }
    UIButtonConfiguration look = *button.configuration();
    look.title = *text;
    button.setConfiguration(look);
    button.setImage(ConversationListTemplateImage(imageName));
    actionStack_->addArrangedSubview(shared);
    button.setHidden(false);
  };
  // The order of these two calls is the order on screen, the primary button above the secondary
  // one. With only a secondary title, that button takes the first place.
  place(*primaryButton_, primaryTitle, "icon_add_user", primaryButton_);
  place(*secondaryButton_, secondaryTitle, "icon_group", secondaryButton_);
  // The card's height depends on the new texts and on the number of buttons, so it has to be
  // computed again.
  setNeedsLayout();
}
