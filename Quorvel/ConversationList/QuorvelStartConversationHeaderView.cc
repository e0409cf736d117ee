/*
 * Builds the card with the id field, the start button, the match count and two shortcut buttons,
 * and hands user input to callbacks. make() constructs the header and runs build(), which wires
 * the controls and creates contentStack_; sizeThatFits() measures that stack, so it needs a built
 * header. Edits, taps and the return key each end in a callback that is looked up at that moment
 * and skipped when unset. The owner feeds the match count back through updateResultCount().
 */
#include "Quorvel/ConversationList/QuorvelStartConversationHeaderView.h"

#include <algorithm>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "Quorvel/ConversationList/ConversationListViews.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;

namespace {

// A line count of 0 lets the text wrap over as many lines as it needs; the default of 1 keeps it
// on a single line.
std::shared_ptr<UILabel> Label(const std::string& text, const UIFont& font, const UIColor& color,
                               int lines = 1) {
  auto label = std::make_shared<UILabel>();
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setNumberOfLines(lines);
  return label;
}

}  // namespace

// The constructor only creates the controls. Without build() they have no actions and no layout,
// and contentStack_ is null.
std::shared_ptr<QuorvelStartConversationHeaderView> QuorvelStartConversationHeaderView::make() {
  auto header = std::make_shared<QuorvelStartConversationHeaderView>();
  header->build();
  return header;
}

QuorvelStartConversationHeaderView::QuorvelStartConversationHeaderView()
    : cardView_(Constrained(std::make_shared<UIView>())),
      titleLabel_(Label("选择联系人", Theme::semibold20(), Theme::textPrimary())),
      subtitleLabel_(Label("输入 Quorvel ID，或从下方好友列表选择联系人。", Theme::regular13(),
                           Theme::textSecondary(), 0)),
      infoLabel_(Label("陌生用户可通过右上角“搜索用户”查找。", Theme::regular12(),
                       Theme::textSecondary(), 0)),
      resultCountLabel_(Label(resultCountText(0), Theme::medium12(), Theme::accent())),
      userIdField_(Constrained(std::make_shared<UITextField>())),
      startButton_(UIButton::make(UIButtonType::system)),
      shortcutStack_(std::make_shared<UIStackView>()) {}

// Callbacks and anchors name the header by a shared reference, which exists
// only once it is made.
void QuorvelStartConversationHeaderView::build() {
  setBackgroundColor(UIColor::clear());
  // The closures below are owned by controls that the header itself owns, so they hold it weakly
  // to avoid a reference cycle.
  std::weak_ptr<QuorvelStartConversationHeaderView> weak =
      std::static_pointer_cast<QuorvelStartConversationHeaderView>(shared_from_this());

  cardView_->setBackgroundColor(Theme::surface());
  cardView_->setCornerRadius(16);
  // A border of one physical pixel, 0.5 points at scale 2; a scale of zero or less counts as 1.
  const double scale = UIScreen::main().scale();
  cardView_->setBorderWidth(1.0 / (scale > 0 ? scale : 1.0));
  cardView_->setBorderColor(Theme::separator());

  // The toolkit's field has no side views: a filled box around it gives the
  // 12-point padding on both sides.
  auto fieldBox = std::make_shared<UIView>();
  // The box is a local variable: once build() returns, it lives on through the stack that holds
  // it.
  fieldBox->setBackgroundColor(Theme::background());
  fieldBox->setCornerRadius(14);
  fieldBox->setClipsToBounds(true);
  userIdField_->setPlaceholder("输入 Quorvel ID");
  userIdField_->setAccessibilityIdentifier("newConversationUserId");
  userIdField_->setBorderStyle(UITextBorderStyle::none);
  // An id has to reach the owner as typed, so the field neither capitalises nor corrects it.
  userIdField_->setAutocapitalizationType(UITextAutocapitalizationType::none);
  userIdField_->setAutocorrectionType(UITextAutocorrectionType::no);
  userIdField_->setClearButtonMode(UITextFieldViewMode::whileEditing);
  userIdField_->setFont(Theme::regular16());
  userIdField_->setTextColor(Theme::textPrimary());
  // The header is the field's delegate, which brings the return key to textFieldShouldReturn().
  // The pointer is weak because the header owns the field.
  userIdField_->setDelegate(std::weak_ptr<UITextFieldDelegate>(
      std::static_pointer_cast<QuorvelStartConversationHeaderView>(shared_from_this())));
  // Passes on the whole current text after each edit, not just the part that changed.
  userIdField_->addAction(UIControlEventEditingChanged, [weak] {
    auto self = weak.lock();
    if (self && self->onTextChanged) self->onTextChanged(self->userIdField_->text());
  });
  fieldBox->addSubview(userIdField_);

  startButton_->setConfiguration(FilledButtonLook("开始聊天", Theme::accent(), UIColor::white()));
  startButton_->setImage(ConversationListTemplateImage("icon_message_circle"));
  startButton_->setTintColor(UIColor::white());
  startButton_->setAccessibilityIdentifier("startConversationButton");
  // The callback carries no text; its receiver can read the id from userIdField().
  startButton_->addAction(UIControlEventTouchUpInside, [weak] {
    auto self = weak.lock();
    if (self && self->onStartConversation) self->onStartConversation();
  });

  shortcutStack_->setAxis(UILayoutConstraintAxis::horizontal);
  shortcutStack_->setSpacing(10);
  // Both shortcuts get the same width whatever the length of their titles. In a header 375 points
  // wide the content has 319, so each button gets (319 - 10) / 2 = 154.5.
  shortcutStack_->setDistribution(UIStackViewDistribution::fillEqually);
  shortcutStack_->addArrangedSubview(makeShortcutButton("添加好友", "icon_add_user", [weak] {
    auto self = weak.lock();
    if (self && self->onAddFriend) self->onAddFriend();
  }));
  shortcutStack_->addArrangedSubview(makeShortcutButton("发起群聊", "icon_group", [weak] {
    auto self = weak.lock();
    if (self && self->onCreateGroup) self->onCreateGroup();
  }));

  // The three texts form a stack of their own so that they sit 6 points apart, while the outer
  // stack keeps 8 between its parts.
  auto texts =
      ContactsStack({titleLabel_, subtitleLabel_, infoLabel_}, UILayoutConstraintAxis::vertical, 6);
  contentStack_ =
      Constrained(ContactsStack({texts, fieldBox, startButton_, resultCountLabel_, shortcutStack_},
                                UILayoutConstraintAxis::vertical, 8));
  UIStackView* stack = contentStack_.get();
  cardView_->addSubview(contentStack_);
  addSubview(cardView_);
  // The constraints run unbroken from the header's top to its bottom through card and stack, so
  // the header's height has to match its content; sizeThatFits() supplies that height. The views
  // are already in the hierarchy at this point, as the constraints between them require.
  NSLayoutConstraint::activateConstraints({
      cardView_->leadingAnchor().constraintEqualToAnchor(leadingAnchor(), 12),
      cardView_->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -12),
      cardView_->topAnchor().constraintEqualToAnchor(topAnchor(), 8),
      cardView_->bottomAnchor().constraintEqualToAnchor(bottomAnchor(), -8),
      stack->leadingAnchor().constraintEqualToAnchor(cardView_->leadingAnchor(), 16),
      stack->trailingAnchor().constraintEqualToAnchor(cardView_->trailingAnchor(), -16),
      stack->topAnchor().constraintEqualToAnchor(cardView_->topAnchor(), 16),
      stack->bottomAnchor().constraintEqualToAnchor(cardView_->bottomAnchor(), -16),
      fieldBox->heightAnchor().constraintEqualToConstant(42),
      userIdField_->leadingAnchor().constraintEqualToAnchor(fieldBox->leadingAnchor(), 12),
      userIdField_->trailingAnchor().constraintEqualToAnchor(fieldBox->trailingAnchor(), -12),
      userIdField_->topAnchor().constraintEqualToAnchor(fieldBox->topAnchor()),
      userIdField_->bottomAnchor().constraintEqualToAnchor(fieldBox->bottomAnchor()),
      startButton_->heightAnchor().constraintEqualToConstant(44),
  });
}

// Makes a button in the secondary look. The action is moved into the button, so it should capture
// the header weakly, as both callers do.
std::shared_ptr<UIButton> QuorvelStartConversationHeaderView::makeShortcutButton(
    const std::string& title, const std::string& imageName, std::function<void()> action) {
  auto button = UIButton::make(UIButtonType::system);
  button->setConfiguration(FilledButtonLook(title, Theme::background(), Theme::textPrimary()));
  button->setImage(ConversationListTemplateImage(imageName));
  button->setTintColor(Theme::textPrimary());
  // The identifier is chosen by comparing the title text, and any other title gets the group
  // identifier. If the title of the friend shortcut changes in build(), it has to change here as
  // well.
  button->setAccessibilityIdentifier(title == "添加好友" ? "startConversation.addFriendButton"
                                                         : "startConversation.createGroupButton");
  button->addAction(UIControlEventTouchUpInside, std::move(action));
  return button;
}

// Static, so the constructor can use it for the label's first text before the object is complete.
// Zero and negative counts share the same wording.
std::string QuorvelStartConversationHeaderView::resultCountText(int count) {
  return count < 1 ? "暂无匹配结果" : "找到 " + std::to_string(count) + " 位联系人";
}

void QuorvelStartConversationHeaderView::updateResultCount(int count) {
  resultCountLabel_->setText(resultCountText(count));
}

// Only the width of the proposal matters; its height is ignored. For a width of 375 the content is
// measured at 375 - 2 * (12 + 16) = 319, and a content height of 240 gives 240 + 2 * (8 + 16) =
// 288.
CGSize QuorvelStartConversationHeaderView::sizeThatFits(CGSize size) const {
  // The same insets as in the constraints of build(); the two places must change together, or the
  // measured height no longer matches the layout.
  constexpr double kCardInsetX = 12, kCardInsetY = 8, kContentInset = 16;
  // Widths below 56 would turn negative after the insets are taken off, so they count as 0.
  const double contentWidth = std::max(0.0, size.width - 2 * (kCardInsetX + kContentInset));
  const double content = contentStack_->systemLayoutSizeFitting({contentWidth, 0}).height;
  return {size.width, content + 2 * (kCardInsetY + kContentInset)};
}

// Takes the same path as a tap on the start button, and returns true whether or not a callback is
// set.
bool QuorvelStartConversationHeaderView::textFieldShouldReturn(UITextField&) {
  if (onStartConversation) onStartConversation();
  return true;
}
