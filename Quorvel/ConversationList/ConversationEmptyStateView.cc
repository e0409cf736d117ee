/*
 * Builds the placeholder with an icon, two lines of text and a button that starts a chat, stacked
 * and centred in the view. The work is split by what needs a finished object: the constructor
 * makes the subviews and the constraints among them, then make ties the stack to the view and
 * connects the button. A tap travels through startConversation to onStartConversation, which the
 * owner sets.
 */
#include "Quorvel/ConversationList/ConversationEmptyStateView.h"

#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/ConversationList/ConversationListViews.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

// The way to obtain a working view: the constructor alone leaves the stack unpinned and the button
// without an action.
std::shared_ptr<ConversationEmptyStateView> ConversationEmptyStateView::make() {
  auto view = std::make_shared<ConversationEmptyStateView>();
  view->pinStack();
  // The view owns the button, so its action refers back weakly; a strong reference would keep the
  // view alive through its own child.
  std::weak_ptr<ConversationEmptyStateView> weak = view;
  view->startButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->startConversation();
  });
  return view;
}

ConversationEmptyStateView::ConversationEmptyStateView()
    : iconBackgroundView_(std::make_shared<UIView>()),
      iconImageView_(Constrained(std::make_shared<UIImageView>())),
      titleLabel_(std::make_shared<UILabel>()),
      subtitleLabel_(std::make_shared<UILabel>()),
      startButton_(UIButton::make(UIButtonType::system)) {
  setBackgroundColor(Theme::background());
  setAccessibilityIdentifier("conversation.emptyState");

  iconBackgroundView_->setBackgroundColor(Theme::accent().withAlphaComponent(0.1));
  // Half of the 68-point side set below, which makes the square a circle. The two values have to
  // change together.
  iconBackgroundView_->setCornerRadius(34);
  iconImageView_->setImage(UIImage::systemImageNamed("bubble.left.and.bubble.right.fill"));
  iconImageView_->setTintColor(Theme::accent());
  iconImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  // Must come before the centring constraints are activated, as these need both views in one
  // hierarchy.
  iconBackgroundView_->addSubview(iconImageView_);

  titleLabel_->setText("还没有会话");
  titleLabel_->setTextColor(Theme::textPrimary());
  titleLabel_->setFont(Theme::semibold20());
  titleLabel_->setTextAlignment(NSTextAlignment::center);

  subtitleLabel_->setText("从联系人开始一段聊天，消息会出现在这里");
  subtitleLabel_->setTextColor(Theme::textSecondary());
  subtitleLabel_->setFont(Theme::regular14());
  subtitleLabel_->setTextAlignment(NSTextAlignment::center);
  // Zero lifts the line limit, so the sentence wraps on narrow screens instead of being cut off.
  subtitleLabel_->setNumberOfLines(0);

  UIButtonConfiguration configuration = UIButtonConfiguration::filledButtonConfiguration();
  configuration.title = "发起聊天";
  configuration.imagePadding = 6;
  configuration.baseBackgroundColor = Theme::accent();
  configuration.baseForegroundColor = UIColor::white();
  configuration.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  startButton_->setConfiguration(configuration);
  std::shared_ptr<UIImage> plus = UIImage::systemImageNamed("plus");
  // The symbol lookup may give null, in which case the button is left with its title only.
  // Template rendering makes the plus take the tint, white here, instead of its own colours.
  startButton_->setImage(plus ? plus->withRenderingMode(UIImageRenderingMode::alwaysTemplate)
                              : nullptr);
  startButton_->setTintColor(UIColor::white());
  startButton_->setAccessibilityIdentifier("conversation.emptyState.start");

  auto stack = Constrained(std::make_shared<UIStackView>());
  // Kept as a member because pinStack, which runs after construction, has to reach it.
  stack_ = stack;
  stack->setAxis(UILayoutConstraintAxis::vertical);
  stack->setAlignment(UIStackViewAlignment::center);
  stack->setSpacing(12);
  // Order here is order on screen, top to bottom. The element type is named since the four views
  // have only UIView in common.
  for (const std::shared_ptr<UIView>& view : std::vector<std::shared_ptr<UIView>>{
           iconBackgroundView_, titleLabel_, subtitleLabel_, startButton_}) {
    stack->addArrangedSubview(view);
  }
  addSubview(stack);
  // These involve only subviews and fixed sizes, not the view itself, which is why they can be
  // activated during construction.
  NSLayoutConstraint::activateConstraints({
      iconBackgroundView_->widthAnchor().constraintEqualToConstant(68),
      iconBackgroundView_->heightAnchor().constraintEqualToConstant(68),
      iconImageView_->widthAnchor().constraintEqualToConstant(30),
      iconImageView_->heightAnchor().constraintEqualToConstant(30),
      iconImageView_->centerXAnchor().constraintEqualToAnchor(iconBackgroundView_->centerXAnchor()),
      iconImageView_->centerYAnchor().constraintEqualToAnchor(iconBackgroundView_->centerYAnchor()),
      startButton_->widthAnchor().constraintEqualToConstant(132),
      startButton_->heightAnchor().constraintEqualToConstant(44),
  });
}

// Anchors of the view itself name it by a shared reference, which exists
// only once the view is made.
void ConversationEmptyStateView::pinStack() {
  // A view 390 wide leaves the stack 326. The centre is raised by 24, so in a view 800 high it
  // lies at 376; the height is left to the content.
  UIView& stack = *stack_;
  NSLayoutConstraint::activateConstraints({
      stack.leadingAnchor().constraintEqualToAnchor(leadingAnchor(), 32),
      stack.trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -32),
      stack.centerYAnchor().constraintEqualToAnchor(centerYAnchor(), -24),
  });
}

// The callback is looked up at the tap, so it can be assigned after make; while unset, a tap does
// nothing.
void ConversationEmptyStateView::startConversation() {
  if (onStartConversation) onStartConversation();
}
