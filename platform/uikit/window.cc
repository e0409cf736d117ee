/*
 * Builds a top-level Qt widget around a view and keeps one controller's view filling it.
 * Appearance calls reach the root controller in begin and end pairs, and once the window has been
 * shown, swapping the root sends them to both the old and the new one. Scroll keys arriving at the
 * widget and the back shortcuts are routed by following the chain of presented controllers from
 * the root to its end.
 */
#include "platform/uikit/window.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <optional>
#include <vector>

#include "platform/uikit/menu_accessibility.h"
#include "platform/uikit/native_host.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view_controller.h"

namespace platform::uikit {
namespace {

// Not owning: the last window made key is held here, and its destructor clears the pointer so that
// keyWindow() never returns a destroyed window.
UIWindow* key_window = nullptr;

// Home, End, Page Up and Page Down that nothing inside took scroll a list.
class WindowWidget : public Hosted<QWidget> {
 public:
  explicit WindowWidget(UIView* view) : Hosted<QWidget>(view) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The cast holds because only UIWindow's constructor makes this widget, through MakeTopLevel.
    auto* window = static_cast<UIWindow*>(hostedView());
    std::optional<UIScrollKey> key;
    switch (event->key()) {
      case Qt::Key_Home:
        key = UIScrollKey::home;
        break;
      case Qt::Key_End:
        key = UIScrollKey::end;
        break;
      case Qt::Key_PageUp:
        key = UIScrollKey::pageUp;
        break;
      case Qt::Key_PageDown:
        key = UIScrollKey::pageDown;
        break;
      default:
        break;
    }
    if (window != nullptr && key) {
      if (UIScrollView* target = window->scrollViewForKeys()) {
        target->scrollByKey(*key);
        event->accept();
        return;
      }
    }
    Hosted<QWidget>::keyPressEvent(event);
  }
};

// Both tests count: the widget is also invisible when an ancestor is hidden or the window has not
// been shown.
bool ShownOnScreen(const UIView& view) {
  return !view.isHidden() && ToQWidget(view.nativeWidget())->isVisible();
}

// The largest scroll view under |view| that a person could scroll.
void LargestScrolling(UIView& view, UIScrollView*& best, double& area) {
  // A hidden view ends the descent, so nothing inside it is considered.
  if (!ShownOnScreen(view)) return;
  if (auto* scroll = dynamic_cast<UIScrollView*>(&view); scroll && scroll->scrollsVertically()) {
    const double a = view.bounds().width * view.bounds().height;
    // Strictly larger, so the first one met wins a tie and an empty one is never chosen. A 390 by
    // 700 list (273000) beats a 390 by 100 one inside it (39000).
    if (a > area) {
      best = scroll;
      area = a;
    }
  }
  for (const std::shared_ptr<UIView>& sub : view.subviews()) LargestScrolling(*sub, best, area);
}

QWidget* MakeTopLevel(UIView* view) {
  // Qt needs its application object before any widget is constructed.
  EnsureToolkit();
  auto* widget = new WindowWidget(view);
  ListOpenMenusOnTheAccessibilityTree(widget);
  widget->setWindowTitle("Quorvel");
  widget->setMinimumSize(int(UIWindow::kMinimumSize.width), int(UIWindow::kMinimumSize.height));
  return widget;
}

}  // namespace

UIWindow::UIWindow(CGRect frame) : UIView(ToNative(MakeTopLevel(this)), nullptr) {
  setBackgroundColor(UIColor::systemBackground());
  setFrame(frame);
  QWidget* widget = ToQWidget(nativeWidget());
  for (const QKeySequence& key :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
    auto* shortcut = new QShortcut(key, widget);
    QObject::connect(shortcut, &QShortcut::activated, widget, [this] { goBack(); });
  }
}

UIWindow::~UIWindow() {
  if (key_window == this) key_window = nullptr;
  if (root_) root_->beginAppearanceTransition(false, false);
  if (root_) root_->endAppearanceTransition();
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> root) {
  if (root == root_) return;
  // Keeps the old controller alive until its transition ends below, after root_ has let go of it.
  std::shared_ptr<UIViewController> old = root_;
  if (old) {
    // Everything the old root presented goes with it.
    while (auto presented = old->presentedViewController()) {
      old->dismiss(false);
      // A dismissal that left the same controller presented would otherwise loop forever.
      if (old->presentedViewController() == presented) break;
    }
    if (visible_) old->beginAppearanceTransition(false, false);
    if (auto view = old->viewIfLoaded()) view->removeFromSuperview();
  }
  root_ = root;
  if (root_) {
    const std::shared_ptr<UIView>& view = root_->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(UIViewAutoresizingFill);
    // Index 0 puts the root's view beneath any other subviews of the window.
    insertSubview(view, 0);
    if (visible_) root_->beginAppearanceTransition(true, false);
  }
  if (old && visible_) old->endAppearanceTransition();
  if (root_ && visible_) root_->endAppearanceTransition();
}

void UIWindow::makeKeyAndVisible() {
  key_window = this;
  ToQWidget(nativeWidget())->resize(int(frame().width), int(frame().height));
  ToQWidget(nativeWidget())->show();
  // A repeated call makes the window key again without telling the root a second time that it
  // appears.
  if (!visible_) {
    visible_ = true;
    if (root_) {
      root_->beginAppearanceTransition(true, false);
      root_->endAppearanceTransition();
    }
  }
}

bool UIWindow::isKeyWindow() const { return key_window == this; }

UIScrollView* UIWindow::scrollViewForKeys() const {
  // The list that holds what has the keyboard, else the largest list shown
  // on top (the messages of a conversation, whose composer has it).
  QWidget* top = ToQWidget(nativeWidget());
  // Goes outwards from the focused widget, so the innermost list that can scroll wins; without
  // focus the loop is skipped.
  for (QWidget* w = top->focusWidget(); w != nullptr && w != top; w = w->parentWidget()) {
    auto* scroll = dynamic_cast<UIScrollView*>(UIView::fromNativeWidget(ToNative(w)));
    if (scroll != nullptr && scroll->scrollsVertically() && ShownOnScreen(*scroll)) return scroll;
  }
  UIScrollView* best = nullptr;
  double area = 0;
  std::shared_ptr<UIViewController> shown = topPresentedViewController();
  // Searching only the topmost controller's view keeps the keys from scrolling a list covered by a
  // presented screen.
  if (shown && shown->isViewLoaded()) {
    LargestScrolling(*shown->view(), best, area);
  } else {
    LargestScrolling(*const_cast<UIWindow*>(this), best, area);
  }
  return best;
}

UIWindow* UIWindow::keyWindow() { return key_window; }

// The root's view follows the window through its autoresizing mask, so nothing is placed here.
void UIWindow::layoutSubviews() {}

std::shared_ptr<UIViewController> UIWindow::topPresentedViewController() const {
  std::shared_ptr<UIViewController> top = root_;
  // If the root presents A and A presents B, this ends at B; without a root it returns null.
  while (top) {
    auto presented = top->presentedViewController();
    if (!presented) break;
    top = presented;
  }
  return top;
}

void UIWindow::goBack() {
  std::shared_ptr<UIViewController> top = topPresentedViewController();
  if (!top) return;
  if (top->handleBackKey()) return;
  // Asked only when the top controller did not handle the key, so one press takes one step.
  if (UIViewController* visible = top->visibleChildViewController()) visible->handleBackKey();
}

}  // namespace platform::uikit
