/*
 * Turns the platform's font description into Qt's and brings up a Qt application on demand.
 * EnsureTextApplication does nothing once an application exists; otherwise it calls the maker
 * stored through SetApplicationMaker, and without one it builds a QGuiApplication itself. A maker
 * therefore has effect only if installed before the first such call.
 */
#include "platform/graphics/qt_fonts.h"

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace platform::uikit {

namespace {

std::atomic<void (*)()> application_maker{nullptr};

}  // namespace

QStringList FontFamilies() { return {"Noto Sans CJK SC", "Noto Color Emoji"}; }

QFont ToQFont(const UIFont& font) {
  QFont f;
  f.setFamilies(FontFamilies());
  // Qt needs a pixel size above zero, so 0.3 rounds to 0 and becomes 1; 12.5 becomes 13.
  f.setPixelSize(std::max(1, int(std::lround(font.pointSize))));
  switch (font.weight) {
    case UIFontWeight::regular:
      f.setWeight(QFont::Normal);
      break;
    case UIFontWeight::medium:
      f.setWeight(QFont::Medium);
      break;
    case UIFontWeight::semibold:
      f.setWeight(QFont::DemiBold);
      break;
    case UIFontWeight::bold:
      f.setWeight(QFont::Bold);
      break;
  }
  f.setItalic(font.italic);
  return f;
}

void UseOffscreenPlatformWithoutDisplay() {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
}

void SetApplicationMaker(void (*maker)()) { application_maker = maker; }

void EnsureTextApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  if (void (*maker)() = application_maker.load()) return maker();
  // Has to run before the constructor below, which reads QT_QPA_PLATFORM.
  UseOffscreenPlatformWithoutDisplay();
  // QGuiApplication keeps a reference to argc and uses argv later, so these must outlive this
  // call.
  static int argc = 1;
  static char name[] = "quorvel";
  static char* argv[] = {name, nullptr};
  // Lives as long as the process, as the toolkit's does.
  new QGuiApplication(argc, argv);
}

}  // namespace platform::uikit
