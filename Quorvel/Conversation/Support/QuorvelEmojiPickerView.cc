/*
 * Lays a fixed list of emoji out as a vertical stack of button rows inside a scroll view. make
 * constructs the picker and then calls build, which sets up the scroll view but leaves the grid to
 * the first layout that finds a height. Later layouts keep that grid and only give it a new frame
 * and content size. A tapped button reaches onSelect through a weak pointer to the picker.
 */
#include "Quorvel/Conversation/Support/QuorvelEmojiPickerView.h"

#include <algorithm>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/button.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

namespace ui = platform::uikit;

namespace {

constexpr size_t kEmojiPerRow = 8;
constexpr double kInset = 12;
constexpr double kSpacing = 4;
constexpr double kRowHeight = 44;

std::vector<std::string> Emojis() {
  return {
      "😀",    "😃",    "😄",    "😁",    "😆", "😅",    "😂",    "🤣",  //
      "😊",    "😇",    "🙂", "🙃", "😉", "😌",    "😍",    "🥰",  //
      "😘",    "😗",    "😙",    "😚",    "😋", "😛",    "😝",    "😜",     //
      "🤪", "🤨", "🧐", "🤓", "😎", "🥳", "🤗", "🤔",  //
  };
}

}  // namespace

std::shared_ptr<QuorvelEmojiPickerView> QuorvelEmojiPickerView::make(ui::CGRect frame) {
  // build runs only after make_shared has returned, because inside the constructor no shared_ptr
  // owns the view yet.
  auto picker = std::make_shared<QuorvelEmojiPickerView>(Key(), frame);
  picker->build();
  return picker;
}

QuorvelEmojiPickerView::QuorvelEmojiPickerView(Key, ui::CGRect frame)
    : scrollView_(std::make_shared<ui::UIScrollView>()),
      gridStack_(std::make_shared<ui::UIStackView>()),
      emojis_(Emojis()) {
  setFrame(frame);
}

void QuorvelEmojiPickerView::build() {
  setBackgroundColor(Theme::surface());
  setClipsToBounds(true);
  // One device pixel: at a scale of 3 the border is a third of a point wide.
  setBorderWidth(1 / ui::UIScreen::main().scale());
  setBorderColor(Theme::separator());

  scrollView_->setAlwaysBounceVertical(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(scrollView_);
  ui::NSLayoutConstraint::activateConstraints({
      scrollView_->leadingAnchor().constraintEqualToAnchor(leadingAnchor()),
      scrollView_->trailingAnchor().constraintEqualToAnchor(trailingAnchor()),
      scrollView_->topAnchor().constraintEqualToAnchor(topAnchor()),
      scrollView_->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
  });
  // A picker made with its frame makes its grid at the next layout.
  setNeedsLayout();
}

void QuorvelEmojiPickerView::buildGrid() {
  gridStack_->setAxis(ui::UILayoutConstraintAxis::vertical);
  gridStack_->setAlignment(ui::UIStackViewAlignment::fill);
  gridStack_->setDistribution(ui::UIStackViewDistribution::fillEqually);
  gridStack_->setSpacing(kSpacing);

  // The buttons belong to the picker's own view tree, so a strong pointer in their actions would
  // keep the picker alive for good.
  std::weak_ptr<UIView> weak = weak_from_this();
  for (size_t start = 0; start < emojis_.size(); start += kEmojiPerRow) {
    auto row = std::make_shared<ui::UIStackView>();
    row->setAxis(ui::UILayoutConstraintAxis::horizontal);
    row->setAlignment(ui::UIStackViewAlignment::fill);
    row->setDistribution(ui::UIStackViewDistribution::fillEqually);
    row->setSpacing(kSpacing);
    // Runs to a full row even past the end of the list. With 30 emoji the last row would start at
    // 24 and positions 30 and 31 would get empty views.
    for (size_t i = start; i < start + kEmojiPerRow; ++i) {
      if (i >= emojis_.size()) {
        // Keeps every cell of a short last row as wide as the others.
        row->addArrangedSubview(std::make_shared<ui::UIView>());
        continue;
      }
      const std::string emoji = emojis_[i];
      auto cell = ui::UIButton::make(ui::UIButtonType::system);
      cell->setTitle(emoji);
      cell->setFont(ui::UIFont::systemFont(27));
      cell->setAccessibilityLabel("表情 " + emoji);
      cell->setAccessibilityIdentifier("emoji." + emoji);
      cell->addAction(ui::UIControlEventTouchUpInside, [weak, emoji] {
        auto picker = std::static_pointer_cast<QuorvelEmojiPickerView>(weak.lock());
        // onSelect is read at the time of the tap, so it can be set, replaced or cleared after the
        // grid exists. A picker that is gone locks to null and the tap does nothing.
        if (picker && picker->onSelect) picker->onSelect(emoji);
      });
      row->addArrangedSubview(cell);
    }
    gridStack_->addArrangedSubview(row);
  }
  scrollView_->addSubview(gridStack_);
}

void QuorvelEmojiPickerView::layoutSubviews() {
  UIView::layoutSubviews();
  // Closed, the picker has no height: making and measuring its 32 emoji
  // would cost every opened conversation much and show nothing. Opening
  // gives it a height, and so a layout that makes them.
  if (bounds().height <= 0 || scrollView_->superview() == nullptr) return;
  // The rows left by the first pass keep later layouts from adding a second set.
  if (gridStack_->arrangedSubviews().empty()) buildGrid();
  // The grid is as wide as the visible width, so it scrolls only up and down.
  const double width = std::max(0.0, scrollView_->bounds().width - 2 * kInset);
  const size_t rows = gridStack_->arrangedSubviews().size();
  // Gaps lie only between rows: 4 rows give 4 * 44 + 3 * 4 = 188, and 212 with both insets, which
  // fits the preferred height of 224. No rows is a case of its own because rows - 1 is unsigned
  // and would wrap around.
  const double height = rows == 0 ? 0 : rows * kRowHeight + (rows - 1) * kSpacing;
  gridStack_->setFrame({kInset, kInset, width, height});
  scrollView_->setContentSize({scrollView_->bounds().width, height + 2 * kInset});
}
