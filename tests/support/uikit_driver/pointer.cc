#include "tests/support/uikit_driver/pointer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace quorvel::testing {

bool PressThroughWindow(UIKitDriver& driver, const std::string& identifier,
                        platform::uikit::CGPoint point) {
  std::shared_ptr<platform::uikit::UIView> view = driver.find(identifier);
  if (!view) return false;
  QWidget* window = driver.window()->nativeWidget();
  const QPoint inWindow = view->nativeWidget()->mapTo(window, QPoint(int(point.x), int(point.y)));
  // What the window delivers a pointer press to: widgets transparent for
  // the pointer are skipped, with everything inside them.
  QWidget* target = window->childAt(inWindow);
  if (target == nullptr) target = window;
  const QPointF global = window->mapToGlobal(QPointF(inWindow));
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(target->mapFrom(window, inWindow)), global,
                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &down);
  QWidget* grabber = QWidget::mouseGrabber() != nullptr ? QWidget::mouseGrabber() : target;
  QMouseEvent up(QEvent::MouseButtonRelease, grabber->mapFromGlobal(global), global, Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(grabber, &up);
  driver.pump();
  return true;
}

}  // namespace quorvel::testing
