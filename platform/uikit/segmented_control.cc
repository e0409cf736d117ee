/*
 * Builds a row of buttons of which at most one is selected. A tap finds the button's current
 * position and goes through selectSegment, which stores the index and then sends value-changed;
 * setting the index in code sends nothing. refresh repaints all segments from selected_ and the
 * stored colours, so each change to those must be followed by it.
 */
#include "platform/uikit/segmented_control.h"

#include <QWidget>

#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {
// The toolkit must be ready before a widget is created. This runs before the control's base class
// is built, so the view may be passed on here but not used.
QWidget* MakeRow(UIView* view) {
  EnsureToolkit();
  return new Hosted<QWidget>(view);
}
}  // namespace

UISegmentedControl::UISegmentedControl(std::vector<std::string> titles)
    : UIControl(ToNative(MakeRow(this))) {
  setCornerRadius(8);
  setBackgroundColor(UIColor::fromHex(0x767680, 0.12));
  for (size_t i = 0; i < titles.size(); ++i) insertSegment(titles[i], i);
}

std::string UISegmentedControl::titleForSegment(size_t index) const {
  return index < segments_.size() ? segments_[index]->title() : std::string();
}

void UISegmentedControl::insertSegment(std::string title, size_t index) {
  auto button = UIButton::make(UIButtonType::custom);
  button->setTitle(title);
  button->setFont(UIFont::systemFont(13, UIFontWeight::medium));
  button->setCornerRadius(7);
  button->setAccessibilityIdentifier("segment." + title);
  // An index past the end appends: 9 in a row of two becomes 2.
  index = std::min(index, segments_.size());
  segments_.insert(segments_.begin() + long(index), button);
  addSubview(button);
  // The button stores this action, so a strong capture would keep it alive for good. The position
  // is looked up at the tap because later insertions shift it.
  std::weak_ptr<UIButton> weak = button;
  button->addAction(UIControlEventTouchUpInside, [this, weak] {
    auto b = weak.lock();
    for (size_t i = 0; b && i < segments_.size(); ++i) {
      if (segments_[i] == b) selectSegment(int(i));
    }
  });
  // Keeps the selection on the same segment: with 1 selected, inserting at 0 or 1 makes it 2, and
  // inserting at 2 leaves it. With nothing selected, -1 stays.
  if (selected_ >= int(index)) ++selected_;
  refresh();
  layoutSubviews();
}

// An index outside the row clears the selection.
void UISegmentedControl::setSelectedSegmentIndex(int index) {
  selected_ = index >= 0 && index < int(segments_.size()) ? index : -1;
  refresh();
}

// Ignored while the control is disabled or for an index outside the row. The new index is stored
// before the event, so handlers read it; choosing the selected segment again sends the event too.
void UISegmentedControl::selectSegment(int index) {
  if (!isEnabled() || index < 0 || index >= int(segments_.size())) return;
  setSelectedSegmentIndex(index);
  sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISegmentedControl::setSelectedSegmentTintColor(UIColor color) {
  selected_tint_ = std::move(color);
  refresh();
}

// A state without the selected bit sets the normal colour, whatever other bits it has.
void UISegmentedControl::setTitleTextColor(UIColor color, unsigned state) {
  (state & UIControlStateSelected ? selected_title_color_ : title_color_) = std::move(color);
  refresh();
}

void UISegmentedControl::stateDidChange() {
  for (auto& segment : segments_) segment->setEnabled(isEnabled());
}

void UISegmentedControl::refresh() {
  for (size_t i = 0; i < segments_.size(); ++i) {
    const bool on = int(i) == selected_;
    segments_[i]->setSelected(on);
    segments_[i]->setBackgroundColor(on ? selected_tint_ : UIColor::clear());
    segments_[i]->setTitleColor(on ? selected_title_color_ : title_color_);
  }
  setAccessibilityValue(selected_ >= 0 ? titleForSegment(size_t(selected_)) : "");
}

void UISegmentedControl::layoutSubviews() {
  if (segments_.empty()) return;
  // Leaves 2 points on every side: 304 wide with three segments gives 100 each, at 2, 102 and 202.
  // The return above keeps an empty row from dividing by zero.
  const double width = (bounds().width - 4) / double(segments_.size());
  for (size_t i = 0; i < segments_.size(); ++i) {
    segments_[i]->setFrame({2 + width * double(i), 2, width, std::max(0.0, bounds().height - 4)});
  }
}

}  // namespace platform::uikit
