// Inside the toolkit only: conversions between the toolkit's values and Qt's,
// and the one QApplication every widget needs.
#ifndef PLATFORM_UIKIT_QT_CONVERSIONS_H_
#define PLATFORM_UIKIT_QT_CONVERSIONS_H_

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <string>

#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/graphics/qt_fonts.h"
#include "platform/uikit/color.h"
#include "platform/uikit/native_widget_qt.h"

namespace platform::uikit {

// The language of the app's texts, which the toolkit's own texts follow.
inline constexpr char kAppLanguage[] = "zh_CN";

// Makes the process's QApplication when there is none yet (headless, on the
// offscreen platform, when no display is set), with the toolkit's own texts
// in the app's language.
void EnsureToolkit();

inline QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
inline std::string FromQString(const QString& text) { return text.toUtf8().toStdString(); }
inline CGPoint ToCGPoint(const QPointF& p) { return {p.x(), p.y()}; }
QColor ToQColor(const UIColor& color);
QRect ToQRect(const CGRect& rect);
// Null image for a null |image|.
QImage ToQImage(const UIImage* image);
// A tinted copy of |image| (every pixel |tint| with the pixel's alpha).
QImage Tinted(const QImage& image, const QColor& tint);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_QT_CONVERSIONS_H_
