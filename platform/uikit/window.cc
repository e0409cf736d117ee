#include "platform/uikit/window.h"

#include <QKeySequence>
#include <QShortcut>
#include <vector>

#include "platform/uikit/menu_accessibility.h"
#include "platform/uikit/native_host.h"
#include "platform/uikit/view_controller.h"

namespace platform::uikit {
namespace {

UIWindow* key_window = nullptr;

QWidget* MakeTopLevel(UIView* view) {
  EnsureToolkit();
  auto* widget = new Hosted<QWidget>(view);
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
  std::shared_ptr<UIViewController> old = root_;
  if (old) {
    // Everything the old root presented goes with it.
    while (auto presented = old->presentedViewController()) {
      old->dismiss(false);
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
  if (!visible_) {
    visible_ = true;
    if (root_) {
      root_->beginAppearanceTransition(true, false);
      root_->endAppearanceTransition();
    }
  }
}

bool UIWindow::isKeyWindow() const { return key_window == this; }

UIWindow* UIWindow::keyWindow() { return key_window; }

void UIWindow::layoutSubviews() {}

std::shared_ptr<UIViewController> UIWindow::topPresentedViewController() const {
  std::shared_ptr<UIViewController> top = root_;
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
  if (UIViewController* visible = top->visibleChildViewController()) visible->handleBackKey();
}

}  // namespace platform::uikit
