/*
 * Scrolls by sliding a plane widget inside an outer widget that takes the wheel. Vertical wheel,
 * touchpad and key scrolls run through personScroll, which puts the delegate's drag calls around
 * the move; sideways scrolls skip those calls. Both change the offset through setContentOffset,
 * which places the plane before it tells subclasses and the delegate.
 */
#include "platform/uikit/scroll_view.h"

#include <QApplication>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/uikit/animator.h"
#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {

class ScrollWidget : public Hosted<QWidget> {
 public:
  explicit ScrollWidget(UIScrollView* view) : Hosted<QWidget>(view), owner_(view) {}

 protected:
  void wheelEvent(QWheelEvent* event) override {
    if (hostedView() == nullptr) return;
    const QPoint delta = event->angleDelta();
    if (owner_->scrollsHorizontally()) {
      // A plain wheel turns as well as a sideways one.
      owner_->scrollHorizontallyBy(-(delta.x() != 0 ? delta.x() : delta.y()) / 120.0 * 48);
    } else if (!event->pixelDelta().isNull()) {
      owner_->nativePixelWheel(-event->pixelDelta().y());
    } else {
      // Qt counts 120 units a notch, positive away from the user, so -240 gives 2 notches towards
      // the end.
      owner_->nativeWheel(-delta.y() / 120.0);
    }
    // Accepted even at an edge, so the event does not go on to a parent widget.
    event->accept();
  }

 private:
  UIScrollView* owner_;
};

QWidget* MakeOuter(UIScrollView* view) {
  EnsureToolkit();
  return new ScrollWidget(view);
}

QWidget* MakePlane() {
  EnsureToolkit();
  auto* plane = new QWidget();
  plane->setAttribute(Qt::WA_NoSystemBackground);
  return plane;
}

}  // namespace

UIScrollView::UIScrollView() : UIView(ToNative(MakeOuter(this)), ToNative(MakePlane())) {
  QWidget* plane = ToQWidget(contentWidget());
  plane->setParent(ToQWidget(nativeWidget()));
  // setParent hides a widget, so show has to come after it.
  plane->show();
  setClipsToBounds(true);
}

void UIScrollView::setContentSize(CGSize size) {
  content_size_ = size;
  applyContentGeometry();
}

void UIScrollView::setContentInset(UIEdgeInsets inset) {
  inset_ = inset;
  applyContentGeometry();
}

double UIScrollView::maximumOffsetY() const {
  // The lower bound keeps the maximum from falling under the minimum, which clamp in scrollBy
  // requires: content 100 in a view of 400 without insets gives 0, not -300.
  return std::max(-inset_.top, content_size_.height + inset_.bottom - bounds().height);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
  const bool moved = offset != offset_;
  offset_ = offset;
  applyContentGeometry();
  if (moved) {
    visibleAreaDidChange();
    if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
  }
  if (animated) {
    // The offset has already jumped to its target; only the end call is delayed. The weak pointer
    // drops that call if the view is gone by then.
    std::weak_ptr<UIView> weak = weak_from_this();
    Animator::Run(0.3, 0, nullptr, [weak](bool) {
      auto self = std::static_pointer_cast<UIScrollView>(weak.lock());
      if (!self) return;
      if (auto d = self->delegate_.lock()) d->scrollViewDidEndScrollingAnimation(*self);
    });
  }
}

template <class Move>
void UIScrollView::personScroll(Move move) {
  if (!scroll_enabled_) return;
  // Set for the length of the move, so scrollViewDidScroll can tell a person's scroll by
  // isDragging(); it is false again before the end call.
  dragging_ = true;
  // The desktop's keyboard does not follow the finger: either mode closes it
  // as the drag begins.
  if (dismiss_mode_ != UIScrollViewKeyboardDismissMode::none) endEditing(true);
  if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
  move();
  dragging_ = false;
  if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, false);
}

void UIScrollView::scrollBy(double dy) {
  personScroll([&] {
    // This also pulls back an offset that code had set past a limit.
    const double y = std::clamp(offset_.y + dy, minimumOffsetY(), maximumOffsetY());
    if (y == offset_.y && dy != 0 && bouncesVertically()) {
      // Pushed against an edge it cannot pass: where a touch screen would
      // bounce and report the scroll, the desktop reports it in place, so a
      // screen that loads more at an edge still hears the person ask, even
      // when all its content fits.
      if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
    } else {
      setContentOffset({offset_.x, y});
    }
  });
}

void UIScrollView::nativeWheel(double notches) {
  // With three lines a notch and a line height of 20, one notch is 60 points.
  scrollBy(notches * QApplication::wheelScrollLines() * lineHeight());
}

void UIScrollView::nativePixelWheel(double pixels) { scrollBy(pixels); }

bool UIScrollView::scrollsVertically() const {
  return scroll_enabled_ && maximumOffsetY() > minimumOffsetY();
}

void UIScrollView::scrollByKey(UIScrollKey key) {
  // One line stays in sight: a 600-point view without insets pages by 580. A very small view still
  // moves by one line.
  const double page =
      std::max(lineHeight(), bounds().height - inset_.top - inset_.bottom - lineHeight());
  switch (key) {
    case UIScrollKey::home:
    case UIScrollKey::end:
      personScroll([&] { scrollToEdge(key == UIScrollKey::end); });
      break;
    case UIScrollKey::pageUp:
      scrollBy(-page);
      break;
    case UIScrollKey::pageDown:
      scrollBy(page);
      break;
  }
}

void UIScrollView::scrollToEdge(bool end) {
  setContentOffset({offset_.x, end ? maximumOffsetY() : minimumOffsetY()});
}

bool UIScrollView::bouncesVertically() const {
  return bounce_vertical_ || content_size_.height + inset_.top + inset_.bottom > bounds().height;
}

bool UIScrollView::scrollsHorizontally() const {
  return content_size_.width > bounds().width && content_size_.height <= bounds().height;
}

void UIScrollView::scrollHorizontallyBy(double dx) {
  if (!scroll_enabled_) return;
  const double limit = std::max(0.0, content_size_.width - bounds().width);
  setContentOffset({std::clamp(offset_.x + dx, 0.0, limit), offset_.y});
}

// The offset is kept even when new bounds put it past the maximum; the next scrollBy brings it
// inside.
void UIScrollView::layoutSubviews() {
  applyContentGeometry();
  visibleAreaDidChange();
}

void UIScrollView::applyContentGeometry() {
  const int w = int(std::ceil(std::max(content_size_.width, bounds().width)));
  // The added height keeps the plane covering the view when the offset is past a limit. With
  // content 100, view 600 and offset 500, the plane starts at -500 and is 1600 high, so it ends at
  // 1100; without the addition it would end at 100 and cut off what lies below.
  const int h =
      int(std::ceil(std::max(content_size_.height, bounds().height) + 2 * std::abs(offset_.y)));
  ToQWidget(contentWidget())
      ->setGeometry(int(std::lround(-offset_.x)), int(std::lround(-offset_.y)), std::max(w, 1),
                    std::max(h, 1));
}

}  // namespace platform::uikit
