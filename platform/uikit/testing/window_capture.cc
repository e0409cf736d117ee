#include "platform/uikit/testing/window_capture.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "platform/uikit/native_widget_qt.h"
#include "platform/uikit/qt_conversions.h"

namespace platform::uikit::driving {

bool CaptureWindow(UIWindow& window, const std::string& path) {
  QWidget* top = ToQWidget(window.nativeWidget());
  QPixmap pixmap = top->grab();
  // A menu open over the window is a window of its own: it is drawn where
  // it stands, as a person sees it.
  if (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr && !pixmap.isNull()) {
    QPainter painter(&pixmap);
    painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - top->mapToGlobal(QPoint(0, 0)),
                       popup->grab());
  }
  return !pixmap.isNull() && pixmap.save(ToQString(path), "PNG");
}

}  // namespace platform::uikit::driving
