// A view whose subviews lie on a content plane larger than itself, seen from
// the content offset. The offset may go from -inset.top up to the content
// height plus inset.bottom less the view's height; a person scrolls with the
// wheel or the keys (or a test with scrollBy), code with setContentOffset.
// A wheel notch moves the desktop's number of lines (three unless the
// system says otherwise); a touchpad moves by its own pixels.
#ifndef PLATFORM_UIKIT_SCROLL_VIEW_H_
#define PLATFORM_UIKIT_SCROLL_VIEW_H_

#include <memory>

#include "platform/uikit/view.h"

namespace platform::uikit {

class UIScrollView;

class UIScrollViewDelegate {
 public:
  virtual ~UIScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(UIScrollView&) {}
  virtual void scrollViewWillBeginDragging(UIScrollView&) {}
  virtual void scrollViewDidEndDragging(UIScrollView&, bool /*willDecelerate*/) {}
  virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(UIScrollView&) {}
};

enum class UIScrollViewKeyboardDismissMode { none, onDrag, interactive };
enum class UIScrollKey { home, end, pageUp, pageDown };

class UIScrollView : public UIView {
 public:
  UIScrollView();

  CGSize contentSize() const { return content_size_; }
  void setContentSize(CGSize size);
  CGPoint contentOffset() const { return offset_; }
  // Sets the offset as given (code may go past the limits, as on the phone);
  // animated, the scrolling-animation end follows on the main queue.
  void setContentOffset(CGPoint offset, bool animated = false);
  UIEdgeInsets contentInset() const { return inset_; }
  void setContentInset(UIEdgeInsets inset);
  // The inset the offsets are measured with; no safe area on the desktop.
  UIEdgeInsets adjustedContentInset() const { return inset_; }
  UIEdgeInsets verticalScrollIndicatorInsets() const { return indicator_insets_; }
  void setVerticalScrollIndicatorInsets(UIEdgeInsets insets) { indicator_insets_ = insets; }
  bool isScrollEnabled() const { return scroll_enabled_; }
  void setScrollEnabled(bool enabled) { scroll_enabled_ = enabled; }
  UIScrollViewKeyboardDismissMode keyboardDismissMode() const { return dismiss_mode_; }
  void setKeyboardDismissMode(UIScrollViewKeyboardDismissMode mode) { dismiss_mode_ = mode; }
  // The desktop draws no bounce, but a scroll pushed against an edge is
  // reported where the view would bounce (content taller than the view, or
  // always). The indicator is not shown while a person scrolls with the wheel.
  bool alwaysBounceVertical() const { return bounce_vertical_; }
  void setAlwaysBounceVertical(bool bounces) { bounce_vertical_ = bounces; }
  bool showsVerticalScrollIndicator() const { return shows_indicator_; }
  void setShowsVerticalScrollIndicator(bool shows) { shows_indicator_ = shows; }
  bool isDragging() const { return dragging_; }
  void setDelegate(std::weak_ptr<UIScrollViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<UIScrollViewDelegate> scrollDelegate() const { return delegate_.lock(); }

  double minimumOffsetY() const { return -inset_.top; }
  // Whether a push against the top or bottom edge reports a scroll.
  bool bouncesVertically() const;
  double maximumOffsetY() const;
  // A person's drag by |dy| points (positive: towards the end), kept within
  // the limits, with the drag's begin and end calls. Unless the keyboard
  // dismiss mode is none, the drag ends editing inside the scroll view.
  void scrollBy(double dy);

  // A sideways drag by |dx| points, within 0 and the width the content
  // exceeds the view by.
  void scrollHorizontallyBy(double dx);
  // Content wider than the view and no taller: the wheel moves it sideways.
  bool scrollsHorizontally() const;

  // Toolkit calls: the wheel by |notches| (positive: towards the end), or
  // by |pixels| of a touchpad when it gives them.
  void nativeWheel(double notches);
  void nativePixelWheel(double pixels);
  // Home and End go to either end, Page Up and Page Down a view's height
  // less one line, each as a person's scroll (with the drag's calls).
  void scrollByKey(UIScrollKey key);
  // Whether a person could scroll it up or down at all.
  bool scrollsVertically() const;

  // The point height of one line a wheel notch moves by.
  virtual double lineHeight() const { return kLineHeight; }
  // As Qt's own scroll areas step.
  static constexpr double kLineHeight = 20;

 protected:
  CGPoint contentOffsetForChildren() const override { return offset_; }
  // The offset or the bounds changed: what is seen is different.
  virtual void visibleAreaDidChange() {}
  // Moves to the top (false) or the very end (true) of the content.
  virtual void scrollToEdge(bool end);
  void layoutSubviews() override;

 private:
  void applyContentGeometry();
  // A person's scroll made by |move|, inside the drag's begin and end calls.
  template <class Move>
  void personScroll(Move move);

  CGSize content_size_;
  CGPoint offset_;
  UIEdgeInsets inset_;
  UIEdgeInsets indicator_insets_;
  bool scroll_enabled_ = true;
  bool dragging_ = false;
  bool bounce_vertical_ = false;
  bool shows_indicator_ = true;
  UIScrollViewKeyboardDismissMode dismiss_mode_ = UIScrollViewKeyboardDismissMode::none;
  std::weak_ptr<UIScrollViewDelegate> delegate_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_SCROLL_VIEW_H_
