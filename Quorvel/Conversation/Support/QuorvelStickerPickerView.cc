/*
 * Lays a fixed list of stickers out as a grid of buttons and reports the tapped one's text through
 * onSelect. Creation has two steps: the constructor stores the list and frame, then make runs
 * build, which needs a view already owned by a shared_ptr for its weak self reference. Each button
 * carries its own sticker string, so a tap needs no lookup by index.
 */
#include "Quorvel/Conversation/Support/QuorvelStickerPickerView.h"

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/button.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

namespace ui = platform::uikit;

namespace {

constexpr size_t kStickersPerRow = 4;

// List order is screen order, left to right and then down. The heart is written as escapes so that
// its invisible second code point can be seen in the source.
std::vector<std::string> Stickers() {
  return {
      "😂",
      "🥰",
      "😎",
      "🤔",  //
      "😭",
      "😡",
      "👏",
      "🙌",  //
      "\u2764\uFE0F",
      "👍",
      "🎉",
      "🤝",  // the heart in emoji presentation
  };
}

}  // namespace

// The key parameter lets make_shared reach a public constructor while steering callers to make, so
// that build is not skipped.
std::shared_ptr<QuorvelStickerPickerView> QuorvelStickerPickerView::make(ui::CGRect frame) {
  auto picker = std::make_shared<QuorvelStickerPickerView>(Key(), frame);
  picker->build();
  return picker;
}

QuorvelStickerPickerView::QuorvelStickerPickerView(Key, ui::CGRect frame)
    : gridStack_(std::make_shared<ui::UIStackView>()), stickers_(Stickers()) {
  setFrame(frame);
}

void QuorvelStickerPickerView::build() {
  setBackgroundColor(Theme::surface());
  setClipsToBounds(true);
  // One device pixel in points: at scale 3 this is a third of a point.
  setBorderWidth(1 / ui::UIScreen::main().scale());
  setBorderColor(Theme::separator());

  gridStack_->setAxis(ui::UILayoutConstraintAxis::vertical);
  gridStack_->setAlignment(ui::UIStackViewAlignment::fill);
  gridStack_->setDistribution(ui::UIStackViewDistribution::fillEqually);
  gridStack_->setSpacing(6);
  gridStack_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(gridStack_);
  // Right and bottom insets are negative because they point inward. At 390 by 224 the grid gets
  // 366 by 200, and each of three rows (200 - 2 * 6) / 3, about 62.7 points.
  ui::NSLayoutConstraint::activateConstraints({
      gridStack_->leadingAnchor().constraintEqualToAnchor(leadingAnchor(), 12),
      gridStack_->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -12),
      gridStack_->topAnchor().constraintEqualToAnchor(topAnchor(), 12),
      gridStack_->bottomAnchor().constraintEqualToAnchor(bottomAnchor(), -12),
  });

  // The buttons sit inside this view, so a strong reference in their actions would form a cycle.
  std::weak_ptr<UIView> weak = weak_from_this();
  std::shared_ptr<ui::UIStackView> row;
  for (size_t i = 0; i < stickers_.size(); ++i) {
    // Opens a row at 0, 4 and 8. Rows fill equally, so a count not divisible by four would give
    // the last row wider cells.
    if (i % kStickersPerRow == 0) {
      row = std::make_shared<ui::UIStackView>();
      row->setAxis(ui::UILayoutConstraintAxis::horizontal);
      row->setAlignment(ui::UIStackViewAlignment::fill);
      row->setDistribution(ui::UIStackViewDistribution::fillEqually);
      row->setSpacing(6);
      gridStack_->addArrangedSubview(row);
    }
    const std::string sticker = stickers_[i];
    auto cell = ui::UIButton::make(ui::UIButtonType::system);
    cell->setTitle(sticker);
    cell->setFont(ui::UIFont::systemFont(35));
    cell->setBackgroundColor(Theme::accent().withAlphaComponent(0.06));
    cell->setCornerRadius(16);
    cell->setAccessibilityLabel("贴纸 " + sticker);
    cell->setAccessibilityIdentifier("sticker." + sticker);
    cell->addAction(ui::UIControlEventTouchUpInside, [weak, sticker] {
      auto picker = std::static_pointer_cast<QuorvelStickerPickerView>(weak.lock());
      // onSelect is read at the tap, so it may be set or replaced after make.
      if (picker && picker->onSelect) picker->onSelect(sticker);
    });
    row->addArrangedSubview(cell);
  }
}
