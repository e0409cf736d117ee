/*
 * Keeps a tree of views and mirrors it onto a tree of toolkit widgets: a change is stored in the
 * view's own fields first and then pushed to its widget. A new size moves the subviews by their
 * resizing masks, then solves constraints, then calls layoutSubviews. setNeedsLayout defers the
 * last two to the main queue and leaves marks up the tree, which layoutIfNeeded follows down.
 * Ownership runs downwards through shared pointers, while the pointers back up are plain and have
 * to be cleared when a view leaves or goes.
 */
#include "platform/uikit/view.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/dispatch/global_queues.h"
#include "platform/uikit/animator.h"
#include "platform/uikit/gesture_recognizer.h"
#include "platform/uikit/layer_painting.h"
#include "platform/uikit/native_host.h"
#include "platform/uikit/native_widget_qt.h"
#include "platform/uikit/window.h"

namespace platform::uikit {

namespace {

// Walks the outline clockwise from the top left, with an arc at each corner whose bit is set and a
// plain point at the others. Angles in arcTo start at three o'clock and grow counterclockwise,
// hence the sweeps of -90.
QPainterPath RoundedOutline(const QRectF& rect, double radius, unsigned corners) {
  QPainterPath path;
  // Half the shorter side is the most a corner can take: a radius of 30 on a 100 by 20 rectangle
  // becomes 10, which gives a pill.
  radius = std::min({radius, rect.width() / 2, rect.height() / 2});
  if (radius <= 0) {
    path.addRect(rect);
    return path;
  }
  if (corners == kCALayerAllCorners) {
    path.addRoundedRect(rect, radius, radius);
    return path;
  }
  const double d = 2 * radius;
  auto round = [corners](unsigned bit) { return (corners & bit) != 0; };
  if (round(kCALayerMinXMinYCorner)) {
    path.moveTo(rect.left(), rect.top() + radius);
    path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
  } else {
    path.moveTo(rect.topLeft());
  }
  if (round(kCALayerMaxXMinYCorner)) {
    path.lineTo(rect.right() - radius, rect.top());
    path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
  } else {
    path.lineTo(rect.topRight());
  }
  if (round(kCALayerMaxXMaxYCorner)) {
    path.lineTo(rect.right(), rect.bottom() - radius);
    path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
  } else {
    path.lineTo(rect.bottomRight());
  }
  if (round(kCALayerMinXMaxYCorner)) {
    path.lineTo(rect.left() + radius, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
  } else {
    path.lineTo(rect.bottomLeft());
  }
  path.closeSubpath();
  return path;
}

}  // namespace

void PaintViewBackground(const UIView& view, QWidget& widget) {
  const QColor fill = ToQColor(view.backgroundColor());
  const bool border = view.borderWidth() > 0 && !view.borderColor().isClear();
  const bool layers = view.hasSublayers();
  if (fill.alpha() == 0 && !border && !layers) return;
  QPainter painter(&widget);
  if (!border && !layers && (view.cornerRadius() <= 0 || view.maskedCorners() == 0)) {
    // A plain rectangle: the same pixels as the outline's antialiased fill,
    // at a fraction of its cost (rows and cards are mostly this).
    painter.fillRect(widget.rect(), fill);
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on the path, so the path moves in by half the border: with a border of 2 it
  // lies 1 inside, and the stroke covers 0 to 2 instead of losing its outer half at the widget's
  // edge.
  const double inset = border ? view.borderWidth() / 2 : 0;
  QRectF rect = QRectF(widget.rect()).adjusted(inset, inset, -inset, -inset);
  const QPainterPath path = RoundedOutline(rect, view.cornerRadius(), view.maskedCorners());
  painter.fillPath(path, fill);
  if (layers) {
    // The clip is undone before the border is stroked; left in place it would cut off the half of
    // the stroke that lies outside the path.
    painter.save();
    if (view.clipsToBounds()) painter.setClipPath(path);
    PaintSublayers(const_cast<UIView&>(view).layer(), painter);
    painter.restore();
  }
  if (border) {
    painter.setPen(QPen(ToQColor(view.borderColor()), view.borderWidth()));
    painter.drawPath(path);
  }
}

namespace {

// A view that covers all of its rectangle in both appearances tells the
// toolkit so: what lies under it is then not painted (a list's rows hide
// the table, the screen and the window behind them).
void SyncOpaquePaint(const UIView& view, QWidget& widget) {
  if (qobject_cast<QAbstractScrollArea*>(&widget) != nullptr) return;
  // Pixels promised as covered but left unpainted could show stale content, so rounding, a visible
  // border or any transparency rules the promise out. The setters that change one of these inputs
  // call this again; a new one has to do the same.
  const bool opaque = view.alpha() >= 1 &&
                      (view.cornerRadius() <= 0 || view.maskedCorners() == 0) &&
                      !(view.borderWidth() > 0 && !view.borderColor().isClear()) &&
                      view.backgroundColor().resolved(false).alpha >= 1 &&
                      view.backgroundColor().resolved(true).alpha >= 1;
  widget.setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

QWidget* MakePlainWidget(UIView* view) {
  EnsureToolkit();
  return new Hosted<QWidget>(view);
}

}  // namespace

UIView::UIView() : UIView(ToNative(MakePlainWidget(this)), nullptr) {}

UIView::UIView(NativeWidget* widget, NativeWidget* content)
    : widget_(widget), content_(content != nullptr ? content : widget) {
  ToQWidget(widget_)->setAttribute(Qt::WA_NoSystemBackground);
  // A widget without a parent would open as a window of its own if shown, so it stays hidden until
  // attachWidget gives it one.
  ToQWidget(widget_)->hide();
}

UIView::~UIView() {
  // Subviews kept alive elsewhere keep their widgets: take them out first.
  for (auto& subview : subviews_) {
    subview->superview_ = nullptr;
    subview->detachWidget();
  }
  // Deleting a widget deletes its child widgets, so those kept here for views out of the hierarchy
  // are taken out as well. The loop runs over a copy because detachWidget removes the view from
  // kept_widgets_.
  for (UIView* kept : std::vector<UIView*>(kept_widgets_)) kept->detachWidget();
  forgetWidgetHost();
  if (layer_) layer_->setOwningView(nullptr);
  // The widget forgets its view before it is deleted, so that nothing it does while going leads
  // back to a view already half destroyed.
  if (auto* host = dynamic_cast<NativeHost*>(ToQWidget(widget_))) host->forgetView();
  delete ToQWidget(widget_);
}

UIView* UIView::fromNativeWidget(const NativeWidget* widget) {
  auto* host = dynamic_cast<const NativeHost*>(ToQWidget(widget));
  return host != nullptr ? host->hostedView() : nullptr;
}

void UIView::attachWidget(UIView& parent) {
  const bool kept = widget_host_ == &parent;
  // Read before forgetWidgetHost clears it. A widget kept under this same parent needs no
  // setParent, only its geometry and visibility brought up to date. Since setParent also hides a
  // widget, applyVisibility has to come after it.
  forgetWidgetHost();
  if (!kept) ToQWidget(widget_)->setParent(ToQWidget(parent.content_));
  applyGeometry();
  applyVisibility();
}

void UIView::detachWidget() {
  forgetWidgetHost();
  ToQWidget(widget_)->hide();
  ToQWidget(widget_)->setParent(nullptr);
}

// Clears both ends of the link, so that a host going away later does not reach for a view that has
// moved on or is gone.
void UIView::forgetWidgetHost() {
  if (widget_host_ == nullptr) return;
  std::erase(widget_host_->kept_widgets_, this);
  widget_host_ = nullptr;
}

void UIView::addSubview(std::shared_ptr<UIView> view) {
  insertSubview(std::move(view), subviews_.size());
}

void UIView::insertSubview(std::shared_ptr<UIView> view, size_t index) {
  if (!view || view.get() == this) return;
  if (UIView* old = view->superview_) {
    auto& list = old->subviews_;
    list.erase(std::remove(list.begin(), list.end(), view), list.end());
  }
  // Clamped after the removal above, which may have shortened this same list: moving a to index 3
  // in a, b, c first leaves b, c, so the index becomes 2 and the order b, c, a.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + long(index), view);
  view->superview_ = this;
  // The list is emptied before the loop, so a constraint that starts or stops waiting during the
  // call does not disturb the iteration.
  for (auto& constraint : std::exchange(view->waiting_constraints_, {})) {
    constraint->superviewArrived();
  }
  // Marks made while the view had no superview stopped at it. They are carried on upwards here, or
  // layoutIfNeeded on a view above would skip this subtree.
  if (view->subtree_needs_layout_) {
    markSubtreeNeedsLayout();
  }
  view->attachWidget(*this);
  // Stacking follows the list: the new view and every later sibling go back
  // on top, in order.
  for (size_t i = index; i < subviews_.size(); ++i) ToQWidget(subviews_[i]->widget_)->raise();
  view->didMoveToSuperview();
  view->notifyMovedToWindow();
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  // Copied before the erase, since |view| may itself refer to the element of subviews_ that the
  // erase overwrites.
  std::shared_ptr<UIView> keep = *it;
  subviews_.erase(it);
  subviews_.push_back(keep);
  ToQWidget(keep->widget_)->raise();
}

void UIView::removeFromSuperview() { leaveSuperview(false); }

void UIView::removeFromSuperviewKeepingWidget() { leaveSuperview(true); }

void UIView::leaveSuperview(bool keepWidget) {
  UIView* parent = superview_;
  if (parent == nullptr) return;
  // The superview's list may hold the last reference; without this one the erase below could
  // destroy the view in the middle of the method.
  std::shared_ptr<UIView> keep = shared_from_this();
  // Done while the view still has its superview. This covers the view itself; a first responder
  // further down resigns in notifyMovedToWindow, once it finds itself without a window.
  if (isFirstResponder()) resignFirstResponder();
  auto& list = parent->subviews_;
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  superview_ = nullptr;
  if (keepWidget) {
    ToQWidget(widget_)->hide();
    widget_host_ = parent;
    parent->kept_widgets_.push_back(this);
  } else {
    detachWidget();
  }
  didMoveToSuperview();
  notifyMovedToWindow();
}

std::shared_ptr<UIView> UIView::superview() const {
  // Null while the superview is still being made or already going.
  return superview_ != nullptr ? superview_->weak_from_this().lock() : nullptr;
}

UIWindow* UIView::window() const {
  std::shared_ptr<UIView> parent = superview();
  return parent ? parent->window() : nullptr;
}

void UIView::notifyMovedToWindow() {
  UIWindow* now = window();
  // A move within one window stops here, so didMoveToWindow is called for a real change of window
  // and not for each change of superview.
  if (now == last_window_) return;
  last_window_ = now;
  if (now == nullptr && isFirstResponder()) resignFirstResponder();
  didMoveToWindow();
  for (auto& subview : subviews_) subview->notifyMovedToWindow();
}

bool UIView::isDescendantOfView(const UIView& view) const {
  for (const UIView* v = this; v != nullptr; v = v->superview_) {
    if (v == &view) return true;
  }
  return false;
}

void UIView::setFrame(CGRect frame) {
  const CGSize old = frame_.size();
  // Stored before the widget is touched: the resize that the toolkit reports back through
  // nativeResized then matches frame_ and is ignored. A move without a new size does no layout.
  frame_ = frame;
  applyGeometry();
  if (old != frame.size()) {
    resizeSubviews(old);
    runLayout();
  }
}

void UIView::runLayout() {
  // Cleared first, so that a setNeedsLayout made during the layout is not lost. Constraints are
  // solved before layoutSubviews, which therefore sees their frames and has the last word.
  needs_layout_ = false;
  if (!constraints_.empty()) SolveConstraints(*this);
  layoutSubviews();
}

void UIView::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
  autoresizing_constraints_ = translates;
  if (auto parent = superview()) parent->setNeedsLayout();
}

UIView& UIView::keyboardLayoutGuide() {
  if (!keyboard_guide_) {
    keyboard_guide_ = std::make_shared<UIView>();
    keyboard_guide_->setHidden(true);
    keyboard_guide_->setUserInteractionEnabled(false);
    // The strip starts at the bottom edge, and the flexible top margin keeps it there: when the
    // view grows from 600 to 700 high, the whole 100 goes to the margin and the strip moves from y
    // 600 to 700.
    keyboard_guide_->setFrame({0, frame_.height, frame_.width, 0});
    keyboard_guide_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                         UIViewAutoresizingFlexibleTopMargin);
    addSubview(keyboard_guide_);
  }
  return *keyboard_guide_;
}

void UIView::addConstraint(std::shared_ptr<NSLayoutConstraint> constraint) {
  if (!constraint) return;
  if (std::find(constraints_.begin(), constraints_.end(), constraint) == constraints_.end()) {
    constraints_.push_back(std::move(constraint));
  }
  setNeedsLayout();
}

void UIView::waitForSuperview(std::shared_ptr<NSLayoutConstraint> constraint) {
  waiting_constraints_.push_back(std::move(constraint));
}

void UIView::stopWaiting(const NSLayoutConstraint* constraint) {
  std::erase_if(waiting_constraints_, [&](const auto& c) { return c.get() == constraint; });
}

void UIView::removeConstraint(const NSLayoutConstraint* constraint) {
  constraints_.erase(std::remove_if(constraints_.begin(), constraints_.end(),
                                    [&](const auto& c) { return c.get() == constraint; }),
                     constraints_.end());
  setNeedsLayout();
}

void UIView::setContentCompressionResistancePriority(float priority, UILayoutConstraintAxis axis) {
  compression_resistance_[axis == UILayoutConstraintAxis::horizontal ? 0 : 1] = priority;
  if (superview_ != nullptr) superview_->setNeedsLayout();
}

void UIView::setCenter(CGPoint c) {
  setFrame({c.x - frame_.width / 2, c.y - frame_.height / 2, frame_.width, frame_.height});
}

void UIView::setTransform(CGAffineTransform transform) {
  transform_ = transform;
  applyGeometry();
}

// The transform's offset is added for the widget alone and frame_ stays as set, so going back to
// an identity transform restores the place. Only tx and ty are used here.
void UIView::applyGeometry() {
  CGRect shown = frame_;
  shown.x += transform_.tx;
  shown.y += transform_.ty;
  const QRect rect = ToQRect(shown);
  if (ToQWidget(widget_)->geometry() != rect) ToQWidget(widget_)->setGeometry(rect);
}

// Compared as whole pixels, because widgets have no fractions: a frame 100.4 wide and a reported
// width of 100 both round to 100, and the frame keeps its 0.4.
void UIView::nativeResized(CGSize size) {
  // Only the toolkit's own size changes (a window resized by the person) are
  // news; those that follow setFrame are already known.
  if (std::lround(size.width) == std::lround(frame_.width) &&
      std::lround(size.height) == std::lround(frame_.height)) {
    return;
  }
  setFrame({frame_.x, frame_.y, size.width, size.height});
}

void UIView::resizeSubviews(CGSize old) {
  const double dw = frame_.width - old.width;
  const double dh = frame_.height - old.height;
  for (auto& subview : subviews_) {
    const unsigned mask = subview->autoresizing_;
    if (mask == UIViewAutoresizingNone) continue;
    CGRect f = subview->frame_;
    // Splits a change evenly among the flexible parts of one axis. When the superview widens by
    // 60, a flexible left margin and width get 30 each; with the right margin flexible too, each
    // part gets 20, and the right margin's share needs no change to the frame.
    auto share = [](double delta, bool a, bool b, bool c, double& pos, double& len) {
      const int flexible = int(a) + int(b) + int(c);
      if (flexible == 0) return;
      const double part = delta / flexible;
      if (a) pos += part;
      if (b) len += part;
    };
    share(dw, mask & UIViewAutoresizingFlexibleLeftMargin, mask & UIViewAutoresizingFlexibleWidth,
          mask & UIViewAutoresizingFlexibleRightMargin, f.x, f.width);
    share(dh, mask & UIViewAutoresizingFlexibleTopMargin, mask & UIViewAutoresizingFlexibleHeight,
          mask & UIViewAutoresizingFlexibleBottomMargin, f.y, f.height);
    f.width = std::max(0.0, f.width);
    f.height = std::max(0.0, f.height);
    subview->setFrame(f);
  }
}

CGSize UIView::sizeThatFits(CGSize) const { return frame_.size(); }

void UIView::sizeToFit() {
  // 1e6 stands for no limit. The current width bounds the fit, so that text can wrap within it,
  // unless the view has no width yet.
  CGSize size = sizeThatFits({frame_.width > 0 ? frame_.width : 1e6, 1e6});
  setFrame({frame_.x, frame_.y, size.width, size.height});
}

CGSize UIView::systemLayoutSizeFitting(CGSize target) {
  bool constrained = false;
  for (auto& subview : subviews_) {
    if (!subview->translatesAutoresizingMaskIntoConstraints()) constrained = true;
  }
  // One subview placed by constraints is enough to take the solver's way. Its height is rounded up
  // so that the content is not cut: 43.2 becomes 44.
  if (!constrained) return sizeThatFits({target.width, 1e6});
  return {target.width, std::ceil(FittingHeight(*this, target.width))};
}

void UIView::setNeedsLayout() {
  needs_layout_ = true;
  markSubtreeNeedsLayout();
  if (layout_scheduled_) return;
  std::weak_ptr<UIView> weak = weak_from_this();
  // Still being made (a stack view adopting its views): it is laid out when
  // it gets its frame, or at the next call once it is shared.
  if (weak.expired()) return;
  // Further requests before the queue's turn join this one. The flag is lowered before the layout
  // runs, so a request made during it can schedule another turn. If layoutIfNeeded was called in
  // the meantime, the queued call finds no mark and returns.
  layout_scheduled_ = true;
  dispatch::MainQueue().Async([weak] {
    if (auto view = weak.lock()) {
      view->layout_scheduled_ = false;
      view->layoutIfNeeded();
    }
  });
}

void UIView::markSubtreeNeedsLayout() {
  // Stopping at a marked view is enough, because a marked view has its superviews marked already;
  // repeated requests deep in the tree stay cheap.
  for (UIView* v = this; v != nullptr && !v->subtree_needs_layout_; v = v->superview_) {
    v->subtree_needs_layout_ = true;
  }
}

void UIView::layoutIfNeeded() {
  if (!subtree_needs_layout_) return;
  if (needs_layout_) runLayout();
  // Cleared before the views below are laid out, so that what they mark
  // again on the way stays marked. A view that asked again while laid out
  // marks the views above once more: they were cleared on the way down.
  subtree_needs_layout_ = false;
  if (needs_layout_) {
    markSubtreeNeedsLayout();
  }
  // A copy, because laying out a subview may add or remove views in this list.
  for (auto& subview : std::vector<std::shared_ptr<UIView>>(subviews_)) subview->layoutIfNeeded();
}

// Climbs from this view, adding each frame's origin and taking off the superview's scroll offset.
// A point at x 3 in a view at x 20, inside one scrolled by 5, is at 18 there. The climb ends early
// when |view| is a superview on the way.
CGPoint UIView::convertPoint(CGPoint point, const UIView* view) const {
  CGPoint p = point;
  for (const UIView* v = this; v != nullptr; v = v->superview_) {
    if (v == view) return p;
    // The window's own frame is left out, so the result is in the window's points and not the
    // screen's.
    if (dynamic_cast<const UIWindow*>(v) != nullptr) break;
    p.x += v->frame_.x + v->transform_.tx;
    p.y += v->frame_.y + v->transform_.ty;
    if (UIView* parent = v->superview_) {
      CGPoint offset = parent->contentOffsetForChildren();
      p.x -= offset.x;
      p.y -= offset.y;
    }
  }
  if (view == nullptr) return p;
  // |view| is on another branch: both are taken to the top, and the difference is the point in
  // |view|. This needs the two to share a window or a topmost view.
  CGPoint origin = view->convertPoint({0, 0}, nullptr);
  return {p.x - origin.x, p.y - origin.y};
}

CGRect UIView::convertRect(CGRect rect, const UIView* view) const {
  CGPoint origin = convertPoint({rect.x, rect.y}, view);
  return {origin.x, origin.y, rect.width, rect.height};
}

CALayer& UIView::layer() {
  if (!layer_) {
    layer_ = std::make_shared<CALayer>();
    layer_->setOwningView(this);
  }
  return *layer_;
}

void UIView::setNeedsDisplay() { ToQWidget(widget_)->update(); }

void UIView::setBackgroundColor(UIColor color) {
  background_ = color;
  SyncOpaquePaint(*this, *ToQWidget(widget_));
  ToQWidget(widget_)->update();
}

void UIView::setAlpha(double alpha) {
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  applyAlpha();
}

void UIView::applyAlpha() {
  SyncOpaquePaint(*this, *ToQWidget(widget_));
  // An opaque view carries no effect, which spares it the detour of being drawn offscreen; the
  // toolkit deletes the old one. Below 1 the effect is reused from one change to the next, and it
  // fades the subviews' widgets along with this one.
  if (alpha_ >= 1) {
    ToQWidget(widget_)->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(ToQWidget(widget_)->graphicsEffect());
  if (effect == nullptr) {
    effect = new QGraphicsOpacityEffect(ToQWidget(widget_));
    ToQWidget(widget_)->setGraphicsEffect(effect);
  }
  effect->setOpacity(alpha_);
}

void UIView::setHidden(bool hidden) {
  hidden_ = hidden;
  applyVisibility();
}

void UIView::applyVisibility() {
  // A view that is out of the hierarchy stays hidden whatever hidden_ says; the flag is kept and
  // takes effect when attachWidget calls this again. Windows are not shown or hidden here.
  if ((ToQWidget(widget_)->parentWidget() == nullptr || widget_host_ != nullptr) &&
      dynamic_cast<UIWindow*>(this) == nullptr) {
    ToQWidget(widget_)->hide();
    return;
  }
  if (dynamic_cast<UIWindow*>(this) != nullptr) return;
  ToQWidget(widget_)->setVisible(!hidden_);
}

void UIView::setCornerRadius(double radius) {
  corner_radius_ = radius;
  SyncOpaquePaint(*this, *ToQWidget(widget_));
  ToQWidget(widget_)->update();
}

void UIView::setMaskedCorners(unsigned corners) {
  // Stray bits are dropped because RoundedOutline compares the mask with kCALayerAllCorners for
  // equality.
  masked_corners_ = corners & kCALayerAllCorners;
  SyncOpaquePaint(*this, *ToQWidget(widget_));
  ToQWidget(widget_)->update();
}

void UIView::setBorderWidth(double width) {
  border_width_ = width;
  SyncOpaquePaint(*this, *ToQWidget(widget_));
  ToQWidget(widget_)->update();
}

void UIView::setBorderColor(UIColor color) {
  border_color_ = color;
  SyncOpaquePaint(*this, *ToQWidget(widget_));
  ToQWidget(widget_)->update();
}

UIColor UIView::tintColor() const {
  for (const UIView* v = this; v != nullptr; v = v->superview_) {
    if (v->tint_) return *v->tint_;
  }
  return UIColor::systemBlue();
}

void UIView::setTintColor(std::optional<UIColor> color) {
  tint_ = color;
  propagateTintChange();
}

void UIView::propagateTintChange() {
  tintColorDidChange();
  for (auto& subview : subviews_) {
    // A subview with a tint of its own shields itself and what is below it, since tintColor finds
    // that tint first.
    if (!subview->tint_) subview->propagateTintChange();
  }
}

void UIView::setContentMode(UIViewContentMode mode) {
  content_mode_ = mode;
  ToQWidget(widget_)->update();
}

std::shared_ptr<UIView> UIView::viewWithTag(int tag) {
  // Depth first, with a view tested before its subviews. Tags start at 0, so looking for 0 finds
  // this view itself if it was never tagged.
  if (tag_ == tag) return shared_from_this();
  for (auto& subview : subviews_) {
    if (auto found = subview->viewWithTag(tag)) return found;
  }
  return nullptr;
}

void UIView::setUserInteractionEnabled(bool enabled) {
  interaction_ = enabled;
  // The toolkit applies this to child widgets too and lets the press through to what lies beneath,
  // in step with hitTest, which returns null for the whole subtree.
  ToQWidget(widget_)->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void UIView::addGestureRecognizer(std::shared_ptr<UIGestureRecognizer> recognizer) {
  if (!recognizer) return;
  recognizer->attach(this);
  recognizers_.push_back(std::move(recognizer));
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
  auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
  if (it == recognizers_.end()) return;
  (*it)->attach(nullptr);
  recognizers_.erase(it);
}

void UIView::setAccessibilityIdentifier(std::string identifier) {
  identifier_ = std::move(identifier);
  ToQWidget(widget_)->setObjectName(ToQString(identifier_));
}

void UIView::setAccessibilityLabel(std::string label) {
  label_ = std::move(label);
  ToQWidget(widget_)->setAccessibleName(ToQString(label_));
}

void UIView::setAccessibilityValue(std::string value) {
  value_ = std::move(value);
  ToQWidget(widget_)->setAccessibleDescription(ToQString(value_));
}

bool UIView::isVisibleOnScreen() const {
  if (window() == nullptr) return false;
  for (const UIView* v = this; v != nullptr; v = v->superview_) {
    // Looser than hitTest, which stops at 0.01: a view with an alpha of 0.005 counts as visible
    // here but takes no touches.
    if (v->hidden_ || v->alpha_ <= 0) return false;
  }
  return true;
}

std::shared_ptr<UIView> UIView::hitTest(CGPoint point) {
  if (hidden_ || alpha_ <= 0.01 || !interaction_ || !bounds().contains(point)) return nullptr;
  const CGPoint offset = contentOffsetForChildren();
  // From the last subview back, so that the topmost one wins. A subview is reached only through
  // its superview's bounds: a part that sticks out of them is not hit.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    const CGRect f = (*it)->frame_;
    // With the point at 50, a scroll offset of 100 and a subview at 120, the subview is asked
    // about 30.
    if (auto hit = (*it)->hitTest({point.x + offset.x - f.x, point.y + offset.y - f.y})) return hit;
  }
  return shared_from_this();
}

bool UIView::endEditing(bool) {
  auto* current = dynamic_cast<UIView*>(UIResponder::currentFirstResponder());
  // Nothing in this subtree is editing, which counts as success. Otherwise the answer is the
  // responder's own, which may be a refusal.
  if (current == nullptr || (current != this && !current->isDescendantOfView(*this))) return true;
  return current->resignFirstResponder();
}

bool UIView::touchBegan(CGPoint point) {
  if (!interaction_) return false;
  bool tracked = false;
  std::shared_ptr<UIView> touched;
  // A copy, as a recognizer's handler or a delegate may change the list. The same holds for the
  // release and the cancel below.
  for (auto& recognizer : std::vector<std::shared_ptr<UIGestureRecognizer>>(recognizers_)) {
    if (auto delegate = recognizer->delegate()) {
      // Looked up once, and only if some recognizer has a delegate to ask. Where the hit test
      // finds nothing, the delegate is given this view, so it gets a valid reference.
      if (!touched) touched = hitTest(point);
      if (!touched) touched = shared_from_this();
      if (!delegate->gestureRecognizerShouldReceiveTouch(*recognizer, *touched)) continue;
    }
    if (recognizer->isEnabled()) {
      recognizer->touchBegan(point);
      tracked = true;
    }
  }
  return tracked;
}

bool UIView::touchEnded(CGPoint point) {
  bool cancels = false;
  for (auto& recognizer : std::vector<std::shared_ptr<UIGestureRecognizer>>(recognizers_)) {
    // The recognizer is told of the release before cancelsTouchesInView is asked, and the loop
    // does not stop at the first that cancels: otherwise some recognizers would be left with a
    // press that never ends.
    if (recognizer->touchEnded(point, bounds().contains(point)) &&
        recognizer->cancelsTouchesInView()) {
      cancels = true;
    }
  }
  return cancels;
}

void UIView::touchCancelled() {
  for (auto& recognizer : std::vector<std::shared_ptr<UIGestureRecognizer>>(recognizers_)) {
    recognizer->touchCancelled();
  }
}

void UIView::animate(double duration, std::function<void()> animations,
                     std::function<void(bool)> completion) {
  // Both animate forms and transition end in Animator::Run, so a change to its timing reaches all
  // three; here the delay is 0.
  Animator::Run(duration, 0, std::move(animations), std::move(completion));
}

void UIView::animate(double duration, double delay, UIViewAnimationOptions,
                     std::function<void()> animations, std::function<void(bool)> completion) {
  Animator::Run(duration, delay, std::move(animations), std::move(completion));
}

void UIView::transition(UIView&, double duration, UIViewAnimationOptions,
                        std::function<void()> animations, std::function<void(bool)> completion) {
  Animator::Run(duration, 0, std::move(animations), std::move(completion));
}

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
  Animator::WithoutAnimation(actions);
}

bool UIView::areAnimationsEnabled() { return Animator::enabled(); }
void UIView::setAnimationsEnabled(bool enabled) { Animator::setEnabled(enabled); }

}  // namespace platform::uikit
