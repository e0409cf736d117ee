// Inside the platform only: the fonts every text is drawn in, in Qt's terms,
// and the Qt application that must exist before any text is laid out.
#ifndef PLATFORM_GRAPHICS_QT_FONTS_H_
#define PLATFORM_GRAPHICS_QT_FONTS_H_

#include <QFont>
#include <QStringList>

#include "platform/graphics/font.h"

namespace platform::uikit {

// The families tried in order for every text: Chinese, then emoji.
QStringList FontFamilies();
QFont ToQFont(const UIFont& font);

// Sets Qt's offscreen platform for a process that has no display, unless a
// platform is chosen already.
void UseOffscreenPlatformWithoutDisplay();

// Makes the process's Qt application when there is none yet: the one of the
// maker installed (the toolkit's QApplication, which every widget needs,
// in a program with screens), else a QGuiApplication, which is all that
// drawing text into a picture needs.
void EnsureTextApplication();
void SetApplicationMaker(void (*maker)());

}  // namespace platform::uikit

#endif  // PLATFORM_GRAPHICS_QT_FONTS_H_
