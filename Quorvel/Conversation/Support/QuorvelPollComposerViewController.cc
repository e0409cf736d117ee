/*
 * Builds the poll form and turns what is typed into a poll. viewDidLoad() arranges the views made
 * in the constructor and adds the first two option fields. After that, adding or removing an
 * option changes optionFields_ first and then rebuilds the rows from it, so the list of fields
 * decides what is shown. Sending gathers the texts in that same order, lets QuorvelPoll::init()
 * judge them, and either reports the poll and closes or shows an alert.
 */
#include "Quorvel/Conversation/Support/QuorvelPollComposerViewController.h"

#include <algorithm>
#include <string>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/QuorvelComposerForm.h"
#include "platform/foundation/uuid.h"
#include "platform/graphics/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"

namespace ui = platform::uikit;

namespace {

std::shared_ptr<ui::UILabel> SectionLabel(const std::string& text) {
  auto label = std::make_shared<ui::UILabel>();
  label->setText(text);
  label->setFont(Theme::semibold15());
  label->setTextColor(Theme::textSecondary());
  return label;
}

void FixHeight(ui::UIView& view, double height) {
  view.heightAnchor().constraintEqualToConstant(height)->setActive(true);
}

}  // namespace

// The views are made here and only arranged in viewDidLoad(), so the accessors never return null,
// even before the form is shown.
QuorvelPollComposerViewController::QuorvelPollComposerViewController()
    : contentStack_(std::make_shared<ui::UIStackView>()),
      scrollView_(std::make_shared<QuorvelFormScrollView>(contentStack_)),
      questionField_(std::make_shared<ui::UITextField>()),
      optionsStack_(std::make_shared<ui::UIStackView>()),
      addOptionButton_(ui::UIButton::make(ui::UIButtonType::system)),
      multipleSelectionSwitch_(std::make_shared<ui::UISwitch>()) {}

// The aliasing constructor makes a pointer to the delegate base that shares ownership with the
// controller. The temporary goes at once, but the weak pointer stays valid as long as the form
// lives. It needs an owning shared_ptr to exist already, so it cannot be called from the
// constructor.
std::weak_ptr<ui::UITextFieldDelegate> QuorvelPollComposerViewController::asDelegate() {
  return std::shared_ptr<ui::UITextFieldDelegate>(shared_from_this(),
                                                  static_cast<ui::UITextFieldDelegate*>(this));
}

void QuorvelPollComposerViewController::viewDidLoad() {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The form owns its buttons and they own their actions, so a strong capture would keep the form
  // alive for good. Each action locks the pointer and does nothing once the form is gone.
  auto self = [weak] {
    return std::static_pointer_cast<QuorvelPollComposerViewController>(weak.lock());
  };
  QuorvelSetUpComposerSheet(
      *this, "发起投票", scrollView_,
      [self] {
        if (auto form = self()) form->cancelTapped();
      },
      [self] {
        if (auto form = self()) form->createTapped();
      });

  contentStack_->setAxis(ui::UILayoutConstraintAxis::vertical);
  contentStack_->setSpacing(0);

  QuorvelStyleComposerField(*questionField_, 16, asDelegate());
  questionField_->setPlaceholder("例如：今晚吃什么？");
  questionField_->setAccessibilityIdentifier("pollComposerQuestion");
  auto question = std::make_shared<ui::UIStackView>(
      std::vector<std::shared_ptr<ui::UIView>>{SectionLabel("投票问题"), questionField_});
  FixHeight(*questionField_, 56);
  question->setAxis(ui::UILayoutConstraintAxis::vertical);
  question->setSpacing(10);

  optionsStack_->setAxis(ui::UILayoutConstraintAxis::vertical);
  optionsStack_->setSpacing(12);
  ui::UIButtonConfiguration add = ui::UIButtonConfiguration::tintedButtonConfiguration();
  add.title = "添加选项";
  add.imagePadding = 8;
  add.baseForegroundColor = Theme::accent();
  add.baseBackgroundColor = Theme::accent().withAlphaComponent(0.14);
  add.cornerStyle = ui::UIButtonConfiguration::CornerStyle::medium;
  addOptionButton_->setConfiguration(add);
  addOptionButton_->setImage(ui::UIImage::systemImageNamed("plus"));
  addOptionButton_->setFont(Theme::medium15());
  addOptionButton_->setAccessibilityIdentifier("pollComposerAddOption");
  addOptionButton_->addAction(ui::UIControlEventTouchUpInside, [self] {
    if (auto form = self()) form->addOptionTapped();
  });
  auto options = std::make_shared<ui::UIStackView>(std::vector<std::shared_ptr<ui::UIView>>{
      SectionLabel("投票选项"), optionsStack_, addOptionButton_});
  options->setAxis(ui::UILayoutConstraintAxis::vertical);
  options->setSpacing(12);
  FixHeight(*addOptionButton_, 48);

  auto multipleLabel = std::make_shared<ui::UILabel>();
  multipleLabel->setText("允许多选");
  multipleLabel->setFont(Theme::medium15());
  multipleLabel->setTextColor(Theme::textPrimary());
  multipleSelectionSwitch_->setOnTintColor(Theme::accent());
  multipleSelectionSwitch_->setAccessibilityIdentifier("pollComposerMultipleSelection");
  multipleSelectionSwitch_->setAccessibilityLabel("允许多选");
  multipleSelectionSwitch_->setAccessibilityValue("关闭时只能选择一个选项，提交后不可更改");
  // Single choice is the default.
  multipleSelectionSwitch_->setOn(false);
  auto multiple = std::make_shared<ui::UIStackView>(std::vector<std::shared_ptr<ui::UIView>>{
      multipleLabel, std::make_shared<ui::UIView>(), multipleSelectionSwitch_});
  multiple->setAxis(ui::UILayoutConstraintAxis::horizontal);
  multiple->setAlignment(ui::UIStackViewAlignment::center);
  multiple->setSpacing(12);

  contentStack_->addArrangedSubview(question);
  contentStack_->addArrangedSubview(options);
  contentStack_->addArrangedSubview(multiple);
  FixHeight(*multiple, 52);
  // A fixed switch leaves the spare width to the empty view between.
  multipleSelectionSwitch_->widthAnchor().constraintEqualToConstant(51)->setActive(true);
  // Custom spacing belongs to a view already arranged in the stack, so it is set after the adds.
  // It gives 24 points below the question and 18 below the options, over the base spacing of 0.
  contentStack_->setCustomSpacing(24, *question);
  contentStack_->setCustomSpacing(18, *options);

  // The form opens with two rows, the count at which the remove buttons are disabled.
  addOptionTapped();
  addOptionTapped();
}

void QuorvelPollComposerViewController::addOptionTapped() {
  // The button is disabled at the maximum as well, but a direct call must stop here too.
  if (optionFields_.size() >= QuorvelPoll::kMaxOptions) return;
  auto field = std::make_shared<ui::UITextField>();
  QuorvelStyleComposerField(*field, 16, asDelegate());
  // Both numbers come from the count before the field is added and stay with the field for its
  // life. With two fields present, the new one reads "选项 3" and is identified as
  // "pollComposerOption.2", since one counts from 1 and the other from 0.
  field->setPlaceholder("选项 " + std::to_string(optionFields_.size() + 1));
  field->setAccessibilityIdentifier("pollComposerOption." + std::to_string(optionFields_.size()));
  optionFields_.push_back(field);
  rebuildOptionRows();
}

// Throws all rows away and makes new ones around the same text fields, so typed text survives
// while the remove buttons are labelled again by position. Must run after each change to
// optionFields_, as it also updates which buttons are enabled.
void QuorvelPollComposerViewController::rebuildOptionRows() {
  // Loops over a copy, because removing rows changes the stack's own list.
  for (auto row : std::vector<std::shared_ptr<ui::UIView>>(optionsStack_->arrangedSubviews())) {
    optionsStack_->removeArrangedSubview(row);
    // Leaving the arranged list does not take a view out of the hierarchy; without this the old
    // row would stay on screen.
    row->removeFromSuperview();
  }
  // Decided once for all rows: at the minimum no option may go, so every remove button is dimmed
  // and disabled.
  const bool removable = optionFields_.size() > QuorvelPoll::kMinOptions;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  for (size_t n = 0; n < optionFields_.size(); ++n) {
    const auto& field = optionFields_[n];
    field->removeFromSuperview();
    auto remove = ui::UIButton::make(ui::UIButtonType::system);
    remove->setImage(ui::UIImage::systemImageNamed("minus.circle"));
    remove->setTintColor(Theme::textTertiary());
    remove->setAccessibilityLabel("删除选项" + std::to_string(n + 1));
    remove->setEnabled(removable);
    remove->setAlpha(removable ? 1 : 0.7);
    // The action remembers the field and not its index, which would go stale as rows move up. It
    // holds the field weakly so a button does not keep a removed field alive.
    std::weak_ptr<ui::UITextField> weakField = field;
    remove->addAction(ui::UIControlEventTouchUpInside, [weak, weakField] {
      auto form = std::static_pointer_cast<QuorvelPollComposerViewController>(weak.lock());
      auto removed = weakField.lock();
      if (form && removed) form->removeOption(removed);
    });
    auto row =
        std::make_shared<ui::UIStackView>(std::vector<std::shared_ptr<ui::UIView>>{field, remove});
    row->setAxis(ui::UILayoutConstraintAxis::horizontal);
    row->setAlignment(ui::UIStackViewAlignment::center);
    row->setSpacing(10);
    optionsStack_->addArrangedSubview(row);
    // Constraints live with the row, so each new row sizes the field anew.
    FixHeight(*field, 44);
    ui::NSLayoutConstraint::activateConstraints({
        remove->widthAnchor().constraintEqualToConstant(40),
        remove->heightAnchor().constraintEqualToConstant(44),
    });
  }
  addOptionButton_->setEnabled(optionFields_.size() < QuorvelPoll::kMaxOptions);
  scrollView_->setNeedsLayout();
}

// Finds the field by identity, and ignores one no longer in the list. The minimum is not checked
// here: the disabled remove buttons keep it.
void QuorvelPollComposerViewController::removeOption(
    const std::shared_ptr<ui::UITextField>& field) {
  auto it = std::find(optionFields_.begin(), optionFields_.end(), field);
  if (it == optionFields_.end()) return;
  optionFields_.erase(it);
  rebuildOptionRows();
}

// The return key moves from the question to the first option, then from each option to the next,
// and closes the keyboard after the last. Fields are matched by address, since their identifiers
// are not used for lookup. The order is that of optionFields_, so it follows removals.
bool QuorvelPollComposerViewController::textFieldShouldReturn(ui::UITextField& field) {
  if (&field == questionField_.get()) {
    if (!optionFields_.empty()) optionFields_.front()->becomeFirstResponder();
    return true;
  }
  for (size_t i = 0; i < optionFields_.size(); ++i) {
    if (optionFields_[i].get() != &field) continue;
    if (i + 1 < optionFields_.size()) {
      optionFields_[i + 1]->becomeFirstResponder();
    } else {
      view()->endEditing(true);
    }
    break;
  }
  return true;
}

void QuorvelPollComposerViewController::createTapped() {
  std::vector<std::string> options;
  // Blank fields are passed on as they are; init() trims the texts and drops the empty ones. "
  // 火锅", "", "面\n" and "   " become the two options "火锅" and "面".
  for (const auto& field : optionFields_) options.push_back(field->text());
  // Each attempt gets a fresh id, including one that fails.
  const auto poll = QuorvelPoll::init(platform::foundation::NewUuidString(), questionField_->text(),
                                      options, multipleSelectionSwitch_->isOn());
  // No poll means the input was incomplete. Returning here leaves the form and its texts in place
  // for another try.
  if (!poll) {
    QuorvelShowIncompleteAlert(*this, "请输入投票问题，并填写 2 至 6 个选项。");
    return;
  }
  // Runs before the dismissal, so the receiver still finds the form presented. With no callback
  // set the form simply closes.
  if (onCreate) onCreate(*poll);
  dismiss(true);
}

void QuorvelPollComposerViewController::cancelTapped() { dismiss(true); }
