// A rectangle on screen with subviews: the base of every view of the screens.
// Each view is drawn by a toolkit widget of its own, kept out of this header;
// frames are set by the owner or by layoutSubviews, and a size change lays the
// view out at once. Views are shared objects; a view keeps its subviews, and
// knows its superview weakly.
#ifndef PLATFORM_UIKIT_VIEW_H_
#define PLATFORM_UIKIT_VIEW_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/uikit/color.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/native_widget.h"
#include "platform/uikit/responder.h"

namespace platform::uikit {

class UIGestureRecognizer;
class UIWindow;

// The corners of a view's rounded outline, as bits.
enum CACornerMask : unsigned {
  kCALayerMinXMinYCorner = 1,  // top left
  kCALayerMaxXMinYCorner = 2,  // top right
  kCALayerMinXMaxYCorner = 4,  // bottom left
  kCALayerMaxXMaxYCorner = 8,  // bottom right
  kCALayerAllCorners = 15,
};

enum class UIViewContentMode { scaleToFill, scaleAspectFit, scaleAspectFill, center };

// How a subview follows its superview's size changes.
enum UIViewAutoresizing : unsigned {
  UIViewAutoresizingNone = 0,
  UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
  UIViewAutoresizingFlexibleWidth = 1 << 1,
  UIViewAutoresizingFlexibleRightMargin = 1 << 2,
  UIViewAutoresizingFlexibleTopMargin = 1 << 3,
  UIViewAutoresizingFlexibleHeight = 1 << 4,
  UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};
inline constexpr unsigned UIViewAutoresizingFill =
    UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

enum class UIViewAnimationOptions : unsigned {
  none = 0,
  allowUserInteraction = 1 << 1,
  beginFromCurrentState = 1 << 2,
  curveEaseInOut = 0,
  curveEaseOut = 2 << 16,
  transitionCrossDissolve = 5 << 20,
};

class UIView : public UIResponder, public std::enable_shared_from_this<UIView> {
 public:
  UIView();
  ~UIView() override;
  UIView(const UIView&) = delete;
  UIView& operator=(const UIView&) = delete;

  // Hierarchy. Adding a view that has a superview moves it.
  void addSubview(std::shared_ptr<UIView> view);
  void insertSubview(std::shared_ptr<UIView> view, size_t index);
  void bringSubviewToFront(const std::shared_ptr<UIView>& view);
  void removeFromSuperview();
  // The same, but the view's widget stays, hidden, under the superview's:
  // added back to that superview, the widget tree is not moved from parent
  // to parent again, which costs far more than hiding and showing it (a
  // table's recycled cells come back this way).
  void removeFromSuperviewKeepingWidget();
  const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
  std::shared_ptr<UIView> superview() const;
  // The window this view is in, or null.
  virtual UIWindow* window() const;
  bool isDescendantOfView(const UIView& view) const;

  // Geometry, in the superview's points.
  CGRect frame() const { return frame_; }
  void setFrame(CGRect frame);
  CGRect bounds() const { return {0, 0, frame_.width, frame_.height}; }
  CGPoint center() const { return {frame_.x + frame_.width / 2, frame_.y + frame_.height / 2}; }
  void setCenter(CGPoint center);
  CGAffineTransform transform() const { return transform_; }
  void setTransform(CGAffineTransform transform);
  unsigned autoresizingMask() const { return autoresizing_; }
  void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }
  // The size this view would like within |size|; by default its current size.
  virtual CGSize sizeThatFits(CGSize size) const;
  void sizeToFit();
  // The size at |target|'s width that this view's constraints on its
  // subviews give it (as sizeThatFits when none of them is constrained).
  CGSize systemLayoutSizeFitting(CGSize target);
  // Places subviews; called when the size changes and by layoutIfNeeded.
  virtual void layoutSubviews() {}
  // Lays out on the main queue's next turn (or at layoutIfNeeded).
  void setNeedsLayout();
  void layoutIfNeeded();
  // |point| in this view's coordinates, in |view|'s (the window's when null).
  CGPoint convertPoint(CGPoint point, const UIView* view) const;
  CGRect convertRect(CGRect rect, const UIView* view) const;
  // The desktop has no notch nor home bar.
  UIEdgeInsets safeAreaInsets() const { return {}; }

  // Constraints. The safe area's anchors are the view's own, and the
  // keyboard's guide is a strip of no height along the bottom: the desktop
  // has neither notch nor on-screen keyboard.
  bool translatesAutoresizingMaskIntoConstraints() const { return autoresizing_constraints_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
  NSLayoutAnchor leadingAnchor() { return {this, NSLayoutAttribute::leading}; }
  NSLayoutAnchor trailingAnchor() { return {this, NSLayoutAttribute::trailing}; }
  NSLayoutAnchor leftAnchor() { return {this, NSLayoutAttribute::leading}; }
  NSLayoutAnchor rightAnchor() { return {this, NSLayoutAttribute::trailing}; }
  NSLayoutAnchor topAnchor() { return {this, NSLayoutAttribute::top}; }
  NSLayoutAnchor bottomAnchor() { return {this, NSLayoutAttribute::bottom}; }
  NSLayoutAnchor centerXAnchor() { return {this, NSLayoutAttribute::centerX}; }
  NSLayoutAnchor centerYAnchor() { return {this, NSLayoutAttribute::centerY}; }
  NSLayoutAnchor widthAnchor() { return {this, NSLayoutAttribute::width}; }
  NSLayoutAnchor heightAnchor() { return {this, NSLayoutAttribute::height}; }
  UIView& safeAreaLayoutGuide() { return *this; }
  UIView& keyboardLayoutGuide();
  // The active constraints whose first item is a subview of this view.
  const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const {
    return constraints_;
  }
  void addConstraint(std::shared_ptr<NSLayoutConstraint> constraint);
  void removeConstraint(const NSLayoutConstraint* constraint);
  // Toolkit calls: constraints on this view activated before it had a
  // superview, held until it gets one.
  void waitForSuperview(std::shared_ptr<NSLayoutConstraint> constraint);
  void stopWaiting(const NSLayoutConstraint* constraint);
  // How firmly the view keeps its fitting size along |axis| where a stack
  // lacks room: the lowest gives way first.
  float contentCompressionResistancePriority(UILayoutConstraintAxis axis) const {
    return compression_resistance_[axis == UILayoutConstraintAxis::horizontal ? 0 : 1];
  }
  void setContentCompressionResistancePriority(float priority, UILayoutConstraintAxis axis);

  // Look. The layer stands for the view (its look is the view's) and holds
  // the sublayers drawn over the background, beneath the subviews.
  CALayer& layer();
  bool hasSublayers() const { return layer_ && !layer_->sublayers().empty(); }
  // Draws the view again at the next paint.
  void setNeedsDisplay();
  const UIColor& backgroundColor() const { return background_; }
  virtual void setBackgroundColor(UIColor color);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  double cornerRadius() const { return corner_radius_; }
  void setCornerRadius(double radius);
  // Which corners the radius rounds (CACornerMask bits); the others stay
  // square.
  unsigned maskedCorners() const { return masked_corners_; }
  void setMaskedCorners(unsigned corners);
  double borderWidth() const { return border_width_; }
  void setBorderWidth(double width);
  const UIColor& borderColor() const { return border_color_; }
  void setBorderColor(UIColor color);
  bool clipsToBounds() const { return clips_; }
  void setClipsToBounds(bool clips) { clips_ = clips; }
  // The tint of this view, else of the nearest superview with one.
  UIColor tintColor() const;
  void setTintColor(std::optional<UIColor> color);
  UIViewContentMode contentMode() const { return content_mode_; }
  void setContentMode(UIViewContentMode mode);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // The first view in this subtree (this one included) with |tag|.
  std::shared_ptr<UIView> viewWithTag(int tag);

  // Touches.
  bool isUserInteractionEnabled() const { return interaction_; }
  void setUserInteractionEnabled(bool enabled);
  void addGestureRecognizer(std::shared_ptr<UIGestureRecognizer> recognizer);
  void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
  // The deepest visible view that takes touches under |point| (in this
  // view's points): this one or a subview; null when the point is outside
  // or this view takes none. A disabled control is still found.
  std::shared_ptr<UIView> hitTest(CGPoint point);
  // Ends editing in this view's subtree: the first responder among them
  // resigns. True when none is left editing.
  bool endEditing(bool force);
  const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const {
    return recognizers_;
  }

  // Accessibility: the identifier is how tests find a view.
  const std::string& accessibilityIdentifier() const { return identifier_; }
  void setAccessibilityIdentifier(std::string identifier);
  const std::string& accessibilityLabel() const { return label_; }
  void setAccessibilityLabel(std::string label);
  const std::string& accessibilityValue() const { return value_; }
  void setAccessibilityValue(std::string value);
  bool isAccessibilityElement() const { return accessibility_element_; }
  void setIsAccessibilityElement(bool element) { accessibility_element_ = element; }

  // In a window, neither it nor a superview hidden or fully transparent.
  bool isVisibleOnScreen() const;
  // The text a person reads on this view (a label's text, a button's title);
  // empty for views that show none.
  virtual std::string displayedText() const { return {}; }

  // Animations. Durations run on the main queue's clock: the final state is
  // set when the animation starts (after |delay|), and |completion| runs once
  // the duration has passed, with true. Inside performWithoutAnimation, or
  // with animations disabled, completions follow on the queue's next turn.
  static void animate(double duration, std::function<void()> animations,
                      std::function<void(bool)> completion = nullptr);
  static void animate(double duration, double delay, UIViewAnimationOptions options,
                      std::function<void()> animations,
                      std::function<void(bool)> completion = nullptr);
  static void transition(UIView& view, double duration, UIViewAnimationOptions options,
                         std::function<void()> animations,
                         std::function<void(bool)> completion = nullptr);
  static void performWithoutAnimation(const std::function<void()>& actions);
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool enabled);

  // The widget that draws this view, for the toolkit and the test driver.
  NativeWidget* nativeWidget() const { return widget_; }
  // Toolkit calls: a native size change, a press and a release in this
  // view's points, and a press that ends without a release.
  void nativeResized(CGSize size);
  virtual bool touchBegan(CGPoint point);
  virtual bool touchEnded(CGPoint point);
  virtual void touchCancelled();
  // A right click at |point|; true when the view showed a menu for it.
  virtual bool contextMenuRequested(CGPoint /*point*/) { return false; }
  // The view that a toolkit widget draws for, or null.
  static UIView* fromNativeWidget(const NativeWidget* widget);

 protected:
  // |widget| draws this view; |content| (when given) is the widget inside it
  // that holds the subviews' widgets (a scroll view's moving content).
  UIView(NativeWidget* widget, NativeWidget* content);
  NativeWidget* contentWidget() const { return content_; }
  // How far the subviews' widgets are scrolled (a scroll view's offset).
  virtual CGPoint contentOffsetForChildren() const { return {}; }
  virtual void didMoveToWindow() {}
  virtual void didMoveToSuperview() {}
  virtual void tintColorDidChange() {}
  // Subclasses that draw with the toolkit's own widgets mirror their state.
  virtual void applyEnabledLook() {}

 private:
  friend class UIWindow;
  void attachWidget(UIView& parent);
  void detachWidget();
  void leaveSuperview(bool keepWidget);
  void forgetWidgetHost();
  void applyGeometry();
  void applyVisibility();
  void applyAlpha();
  void resizeSubviews(CGSize old_size);
  void runLayout();
  // Sets subtree_needs_layout_ here and above, up to a view that has it.
  void markSubtreeNeedsLayout();
  void notifyMovedToWindow();
  void propagateTintChange();

  NativeWidget* widget_;
  NativeWidget* content_;
  // Plain, not weak: a view adopts subviews in its constructor (a stack
  // view's), before it is shared. A superview clears it when it goes.
  UIView* superview_ = nullptr;
  std::vector<std::shared_ptr<UIView>> subviews_;
  // Out of the hierarchy with its widget left under |widget_host_|'s; the
  // host lists such views so that it takes their widgets out as it goes.
  UIView* widget_host_ = nullptr;
  std::vector<UIView*> kept_widgets_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
  std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
  std::vector<std::shared_ptr<NSLayoutConstraint>> waiting_constraints_;
  bool autoresizing_constraints_ = true;
  float compression_resistance_[2] = {UILayoutPriorityDefaultHigh, UILayoutPriorityDefaultHigh};
  std::shared_ptr<UIView> keyboard_guide_;
  std::shared_ptr<CALayer> layer_;
  CGRect frame_;
  CGAffineTransform transform_;
  unsigned autoresizing_ = UIViewAutoresizingNone;
  UIColor background_;
  UIColor border_color_;
  std::optional<UIColor> tint_;
  double alpha_ = 1;
  double corner_radius_ = 0;
  unsigned masked_corners_ = kCALayerAllCorners;
  double border_width_ = 0;
  bool hidden_ = false;
  bool clips_ = false;
  bool interaction_ = true;
  bool needs_layout_ = false;
  // This view or one below it needs layout; set on every view above one
  // that does, so that laying out skips the subtrees that need nothing.
  bool subtree_needs_layout_ = false;
  bool layout_scheduled_ = false;
  bool accessibility_element_ = false;
  UIViewContentMode content_mode_ = UIViewContentMode::scaleToFill;
  int tag_ = 0;
  std::string identifier_;
  std::string label_;
  std::string value_;
  UIWindow* last_window_ = nullptr;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_VIEW_H_
