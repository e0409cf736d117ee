/*
 * Turns a person's input into Qt events sent straight to widgets, and reads or clicks the popup
 * menu open at that moment. A pointer call finds the view's widget, works out the point in that
 * widget and on the screen, and hands the event over with sendEvent, which returns after the
 * handlers have run. Who holds the mouse and which popup is open is Qt's state, asked for afresh
 * rather than stored here. The toolkit must be started before any widget exists, which
 * StartHeadlessToolkit does.
 */
#include "platform/uikit/testing/native_events.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cstdlib>

#include "platform/uikit/native_widget_qt.h"
#include "platform/uikit/qt_conversions.h"
#include "platform/uikit/table_row_actions.h"

namespace platform::uikit::driving {
namespace {

// Cuts towards zero: 10.7 becomes 10 and -0.5 becomes 0.
QPoint WholePoint(CGPoint point) { return QPoint(int(point.x), int(point.y)); }

void SendPointer(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
  // A release goes to the widget that grabbed the mouse, a press to the one given, and an open
  // popup takes either, so a release after a menu opened lands in the menu. The global point stays
  // fixed and is mapped into whichever target was chosen.
  QWidget* target = QWidget::mouseGrabber() != nullptr ? QWidget::mouseGrabber() : widget;
  if (type == QEvent::MouseButtonPress) target = widget;
  if (QWidget* popup = QApplication::activePopupWidget()) target = popup;
  QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                    buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

}  // namespace

void StartHeadlessToolkit() {
  // Must be set before the application exists, since Qt reads it then; the 0 keeps a value already
  // in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  EnsureToolkit();
}

void ProcessNativeEvents() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
}

void ResizeNativeWindow(UIWindow& window, double width, double height) {
  ToQWidget(window.nativeWidget())->resize(int(width), int(height));
}

void PaintNativeWindow(UIWindow& window) { ToQWidget(window.nativeWidget())->repaint(); }

void PaintNativeWindowUnder(UIWindow& window, UIView& view) {
  QWidget* top = ToQWidget(window.nativeWidget());
  QWidget* widget = ToQWidget(view.nativeWidget());
  // mapTo needs |top| to be an ancestor, so a view outside this window paints nothing.
  if (widget != top && !top->isAncestorOf(widget)) return;
  top->repaint(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()));
}

void PressView(UIView& view, std::optional<CGPoint> at, bool release) {
  QWidget* widget = ToQWidget(view.nativeWidget());
  QPointF local(view.bounds().width / 2, view.bounds().height / 2);
  if (at) {
    local = QPointF(at->x, at->y);
    QWidget* inner = widget->childAt(local.toPoint());
    // Only a child that is no view's own widget takes the press, such as the area a scrolling text
    // widget draws in. A subview's widget is passed over, and |view| itself is pressed; the point
    // is remapped when the target changes.
    if (inner != nullptr && UIView::fromNativeWidget(ToNative(inner)) == nullptr) {
      local = inner->mapFrom(widget, local);
      widget = inner;
    }
  }
  const QPointF global = widget->mapToGlobal(local);
  QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &down);
  if (!release) return;
  // Asked for after the press, whose handler may have grabbed the mouse. The screen point is
  // unchanged, so it is mapped anew for the receiver.
  QWidget* grabber = QWidget::mouseGrabber() != nullptr ? QWidget::mouseGrabber() : widget;
  QMouseEvent up(QEvent::MouseButtonRelease, grabber->mapFromGlobal(global), global, Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(grabber, &up);
}

void ReleaseView(UIView& view) {
  QWidget* widget = ToQWidget(view.nativeWidget());
  const QPointF local(view.bounds().width / 2, view.bounds().height / 2);
  QMouseEvent up(QEvent::MouseButtonRelease, local, widget->mapToGlobal(local), Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &up);
}

void AbandonPress(UIView& view) {
  QWidget* widget = ToQWidget(view.nativeWidget());
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(-1000, -1000), QPointF(-1000, -1000),
                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  // Qt's underMouse reads this flag; left set, the widget could still take the pointer to be over
  // it when the release comes.
  widget->setAttribute(Qt::WA_UnderMouse, false);
  QApplication::sendEvent(widget, &up);
}

void PressThroughWindow(UIWindow& window, UIView& view, CGPoint point) {
  QWidget* top = ToQWidget(window.nativeWidget());
  const QPoint inWindow = ToQWidget(view.nativeWidget())->mapTo(top, WholePoint(point));
  // Widgets transparent for the pointer are skipped, with everything inside
  // them.
  QWidget* target = top->childAt(inWindow);
  if (target == nullptr) target = top;
  const QPointF global = top->mapToGlobal(QPointF(inWindow));
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(target->mapFrom(top, inWindow)), global,
                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &down);
  QWidget* grabber = QWidget::mouseGrabber() != nullptr ? QWidget::mouseGrabber() : target;
  QMouseEvent up(QEvent::MouseButtonRelease, grabber->mapFromGlobal(global), global, Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(grabber, &up);
}

namespace {

// focusWidget names the child last given focus even while the window is not active, which suits a
// headless run. One that is hidden is passed over for the window.
QWidget* KeyboardTarget(UIWindow& window) {
  QWidget* top = ToQWidget(window.nativeWidget());
  QWidget* focused = top->focusWidget();
  return focused != nullptr && focused->isVisible() ? focused : top;
}

}  // namespace

void PressKey(UIWindow& window, Key key, KeyModifiers modifiers) {
  // Also the code for Key::enter, whose case sets only the text.
  int code = Qt::Key_Return;
  Qt::KeyboardModifiers mods;
  QString text;
  switch (key) {
    case Key::enter:
      text = QStringLiteral("\r");
      break;
    case Key::keypadEnter:
      code = Qt::Key_Enter;
      mods |= Qt::KeypadModifier;
      text = QStringLiteral("\r");
      break;
    case Key::home:
      code = Qt::Key_Home;
      break;
    case Key::end:
      code = Qt::Key_End;
      break;
    case Key::pageUp:
      code = Qt::Key_PageUp;
      break;
    case Key::pageDown:
      code = Qt::Key_PageDown;
      break;
  }
  if (modifiers.shift) mods |= Qt::ShiftModifier;
  if (modifiers.control) mods |= Qt::ControlModifier;
  QWidget* target = KeyboardTarget(window);
  QKeyEvent down(QEvent::KeyPress, code, mods, text);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, code, mods, text);
  // Looked up again, because the press may have moved the focus.
  QApplication::sendEvent(KeyboardTarget(window), &up);
}

void ComposeText(UIWindow& window, const std::string& text) {
  QInputMethodEvent event(ToQString(text), {});
  QApplication::sendEvent(KeyboardTarget(window), &event);
}

void TurnWheel(UIWindow& window, UIView& view, double clicks) {
  QWidget* top = ToQWidget(window.nativeWidget());
  QWidget* outer = ToQWidget(view.nativeWidget());
  const QPoint inWindow =
      outer->mapTo(top, QPoint(int(view.bounds().width / 2), int(view.bounds().height / 2)));
  QWidget* target = top->childAt(inWindow);
  if (target == nullptr) target = top;
  // The toolkit hands a wheel that a widget leaves to its parent only for
  // the system's own events: the same walk, by hand.
  for (QWidget* w = target; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
    // A new event for each widget, since the position is in that widget's coordinates and the
    // accepted flag must start set. One click is an angle of -120, half a click -60: Qt counts
    // turning towards the end as negative.
    QWheelEvent event(QPointF(w->mapFrom(top, inWindow)), QPointF(top->mapToGlobal(inWindow)),
                      QPoint(), QPoint(0, -int(clicks * 120)), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
    // A widget that does not use the wheel ignores the event, and the walk goes on to its parent;
    // it ends after the window.
    if (event.isAccepted()) return;
  }
}

PointerSpot SpotIn(UIView& view, CGPoint point) {
  QWidget* outer = ToQWidget(view.nativeWidget());
  const QPoint at = WholePoint(point);
  QWidget* widget = outer->childAt(at);
  if (widget == nullptr) widget = outer;
  const QPoint local = widget->mapFrom(outer, at);
  const QPoint global = outer->mapToGlobal(at);
  return {ToNative(widget), CGPoint{double(local.x()), double(local.y())},
          CGPoint{double(global.x()), double(global.y())}};
}

void PointerPress(const PointerSpot& spot) {
  SendPointer(ToQWidget(spot.widget), QEvent::MouseButtonPress, WholePoint(spot.global),
              Qt::LeftButton);
}

void PointerRelease(const PointerSpot& spot, double dx) {
  SendPointer(ToQWidget(spot.widget), QEvent::MouseButtonRelease,
              WholePoint(spot.global) + QPoint(int(dx), 0), Qt::NoButton);
}

void RightClick(const PointerSpot& spot) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, WholePoint(spot.local),
                          WholePoint(spot.global));
  QApplication::sendEvent(ToQWidget(spot.widget), &event);
}

std::vector<OpenMenuItem> OpenMenuItems() {
  std::vector<OpenMenuItem> out;
  QMenu* menu = OpenMenu();
  if (menu == nullptr) return out;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    // An action without the property reads as not destructive, as an invalid QVariant converts to
    // false.
    out.push_back({FromQString(action->text()),
                   action->property(kRowMenuDestructiveProperty).toBool(), !action->icon().isNull(),
                   action->isEnabled()});
  }
  return out;
}

bool ClickOpenMenuItem(const std::string& title) {
  QMenu* menu = OpenMenu();
  if (menu == nullptr) return false;
  for (QAction* action : menu->actions()) {
    // A disabled item of the same title is skipped, so a later enabled one can still match; the
    // first match wins.
    if (action->isSeparator() || !action->isEnabled() || FromQString(action->text()) != title) {
      continue;
    }
    const QPoint at = menu->actionGeometry(action).center();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), QPointF(menu->mapToGlobal(at)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(menu->mapToGlobal(at)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &up);
    // Returns at once: the click may have closed the menu, so nothing more is read from it.
    return true;
  }
  return false;
}

void EscapeOpenMenu() {
  // The press alone is sent, since QMenu closes on the press.
  if (QMenu* menu = OpenMenu()) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(menu, &escape);
  }
}

}  // namespace platform::uikit::driving
