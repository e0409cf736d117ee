#include "platform/uikit/qt_conversions.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QTranslator>
#include <cmath>
#include <cstdlib>

namespace platform::uikit {

namespace {

// Whatever draws text first, a program with the toolkit gets the
// QApplication its widgets need, not a plain QGuiApplication.
[[maybe_unused]] const bool kToolkitMakesTheApplication =
    (SetApplicationMaker(&EnsureToolkit), true);

}  // namespace

void EnsureToolkit() {
  if (QCoreApplication::instance() == nullptr) {
    UseOffscreenPlatformWithoutDisplay();
    static int argc = 1;
    static char name[] = "quorvel";
    static char* argv[] = {name, nullptr};
    // A web engine view, made later, shares the toolkit's drawing contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Lives as long as the process: widgets may be let go of during exit.
    new QApplication(argc, argv);
  }
  // Once for the application, whether made here or by the program's main.
  static QCoreApplication* set_up = nullptr;
  if (set_up == QCoreApplication::instance()) return;
  set_up = QCoreApplication::instance();
  QFont font = QApplication::font();
  font.setFamilies(FontFamilies());
  font.setPixelSize(15);
  QApplication::setFont(font);
  // The toolkit's own texts (the file dialog's labels and buttons, a text
  // field's menu) in the app's language, from the system's Qt catalogue.
  auto* translator = new QTranslator(set_up);
  if (translator->load(QLocale(QString::fromLatin1(kAppLanguage)), QStringLiteral("qt"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  }
}

QColor ToQColor(const UIColor& color) {
  RGBA c = color.resolved();
  return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

QRect ToQRect(const CGRect& r) {
  return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
               int(std::lround(r.height)));
}

QImage ToQImage(const UIImage* image) {
  if (image == nullptr || !image->CGImage()) return QImage();
  const CGImage& bitmap = *image->CGImage();
  QImage copy(bitmap.rgba().data(), bitmap.width(), bitmap.height(), bitmap.width() * 4,
              QImage::Format_RGBA8888);
  QImage out = copy.copy();
  out.setDevicePixelRatio(image->scale());
  return out;
}

QImage Tinted(const QImage& image, const QColor& tint) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&out);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(out.rect(), tint);
  return out;
}

}  // namespace platform::uikit
