/*
 * Turns bar button items into views and places them in one row. setItems makes one view per item,
 * with null standing for a flexible space, and lays the row out; layoutSubviews places them again
 * when the size changes. Both rely on views_ keeping the order of the items, as the nulls mark
 * where the spare room goes.
 */
#include "platform/uikit/toolbar.h"

#include <algorithm>

#include "platform/uikit/button.h"
#include "platform/uikit/screen.h"

namespace platform::uikit {
namespace {

constexpr double kMargin = 16;
constexpr double kGap = 8;

std::shared_ptr<UIView> ToolbarViewForItem(const std::shared_ptr<UIBarButtonItem>& item) {
  if (item->systemItem() == UIBarButtonSystemItem::flexibleSpace) return nullptr;
  if (item->customView()) return item->customView();
  auto button = UIButton::make(UIButtonType::system);
  if (!item->title().empty()) button->setTitle(item->title());
  if (item->image()) button->setImage(item->image());
  if (item->style() == UIBarButtonItemStyle::done) {
    button->setFont(UIFont::systemFont(17, UIFontWeight::semibold));
  }
  button->setEnabled(item->isEnabled());
  button->setAccessibilityIdentifier(item->accessibilityIdentifier());
  if (!item->accessibilityLabel().empty())
    button->setAccessibilityLabel(item->accessibilityLabel());
  // Held weakly, so the button does not keep its item alive; a press after the item has gone does
  // nothing.
  std::weak_ptr<UIBarButtonItem> weak = item;
  button->addAction(UIControlEventTouchUpInside, [weak] {
    auto strong = weak.lock();
    if (strong && strong->action()) strong->action()();
  });
  return button;
}

}  // namespace

UIToolbar::UIToolbar() {
  setBackgroundColor(UIColor::dynamic(UIColor::fromHex(0xF7F7F7), UIColor::fromHex(0x1C1C1E)));
}

void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
  for (auto& view : views_) {
    if (view) view->removeFromSuperview();
  }
  items_ = std::move(items);
  views_.clear();
  for (auto& item : items_) {
    views_.push_back(ToolbarViewForItem(item));
    if (views_.back()) addSubview(views_.back());
  }
  layoutSubviews();
}

CGSize UIToolbar::sizeThatFits(CGSize size) const {
  const double width = size.width > 0 ? size.width : UIScreen::main().bounds().width;
  return {width, kHeight};
}

void UIToolbar::layoutSubviews() {
  double fixed = 0;
  size_t flexible = 0;
  std::vector<double> widths;
  for (auto& view : views_) {
    widths.push_back(view ? view->sizeThatFits(bounds().size()).width : 0);
    if (view) {
      fixed += widths.back();
    } else {
      ++flexible;
    }
  }
  const double gaps = views_.empty() ? 0 : kGap * double(views_.size() - 1);
  // In a bar 320 wide, with buttons of 50 and 70 and one space between them, room is 320 - 32 -
  // 120 - 16 = 152: the buttons start at 16 and 234, and the last ends at 304, right at the
  // margin. When the buttons do not fit, room is 0.
  const double room = std::max(0.0, bounds().width - 2 * kMargin - fixed - gaps);
  double x = kMargin;
  for (size_t i = 0; i < views_.size(); ++i) {
    if (!views_[i]) {
      x += room / double(flexible) + kGap;
      continue;
    }
    views_[i]->setFrame({x, 0, widths[i], bounds().height});
    x += widths[i] + kGap;
  }
}

}  // namespace platform::uikit
