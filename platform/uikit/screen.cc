/*
 * Gives the pixel ratio of Qt's primary screen, or 1.0 when there is none; the bounds are the
 * window's default frame, not the monitor's size.
 */
#include "platform/uikit/screen.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/uikit/qt_conversions.h"
#include "platform/uikit/window.h"

namespace platform::uikit {

UIScreen& UIScreen::main() {
  static UIScreen screen;
  return screen;
}

double UIScreen::scale() const {
  EnsureToolkit();
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

CGRect UIScreen::bounds() const { return UIWindow::kDefaultFrame; }

}  // namespace platform::uikit
