/*
 * Turns an image name into a picture without image files of the app's own. IconCatalog::image()
 * first tries Drawn(), which paints symbols, avatars and sample pictures with QPainter, then looks
 * the name up in Table() and renders that icon of the theme, and last paints a placeholder. A null
 * QImage at one step sends the name on to the next. Pictures are made at kScale pixels a point,
 * and FromQImage() turns the result into a UIImage of that scale. ThemeIcon() caches what it
 * renders; pictures drawn here are painted again at each call.
 */
#include "platform/uikit/icon_catalog.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "platform/uikit/qt_conversions.h"

namespace platform::uikit {
namespace {

// Points of a catalog image; drawn at twice that many pixels.
constexpr int kPoints = 24;
constexpr int kScale = 2;

// Image names to names in the icon theme; several may share one icon. Drawn() is asked first, so
// an entry for a name it paints is reached only when that painting fails: "person.badge.plus" is
// composed from "person", and its own entry serves when the icon of "person" cannot be loaded. The
// map is allocated once and not freed, so it is still there when other static objects are
// destroyed at exit.
const std::map<std::string, std::string>& Table() {
  static const auto* table = new std::map<std::string, std::string>{
      // Assets of the app.
      {"icon_message", "chat-message-new-symbolic"},
      {"icon_message_circle", "chat-message-new-symbolic"},
      {"icon_user", "avatar-default-symbolic"},
      {"icon_robot", "applications-science-symbolic"},
      {"icon_users", "system-users-symbolic"},
      {"icon_shield", "security-high-symbolic"},
      {"icon_verified_badge", "emblem-ok-symbolic"},
      {"icon_play", "media-playback-start-symbolic"},
      {"icon_search_broken", "system-search-symbolic"},
      {"icon_right", "go-next-symbolic"},
      {"icon_edit", "document-edit-symbolic"},
      {"icon_trash", "user-trash-symbolic"},
      {"icon_link", "insert-link-symbolic"},
      {"icon_link_2", "insert-link-symbolic"},
      {"icon_loading", "content-loading-symbolic"},
      {"icon_pending", "content-loading-symbolic"},
      {"icon_delivered", "object-select-symbolic"},
      {"icon_read", "object-select-symbolic"},
      {"icon_failed", "dialog-error-symbolic"},
      {"icon_danger", "dialog-warning-symbolic"},
      {"icon_contacts", "x-office-address-book-symbolic"},
      {"icon_discovery", "find-location-symbolic"},
      {"icon_profile", "avatar-default-symbolic"},
      {"icon_back", "go-previous-symbolic"},
      {"icon_add_user", "contact-new-symbolic"},
      {"icon_browser", "web-browser-symbolic"},
      {"icon_group", "system-users-symbolic"},
      {"icon_home", "go-home-symbolic"},
      {"icon_plus", "list-add-symbolic"},
      {"icon_refresh", "view-refresh-symbolic"},
      {"icon_search", "system-search-symbolic"},
      {"icon_settings", "emblem-system-symbolic"},
      {"icon_pen", "document-edit-symbolic"},
      // System symbols.
      {"arrow.clockwise", "view-refresh-symbolic"},
      {"arrow.down.circle", "folder-download-symbolic"},
      {"arrow.down.to.line", "folder-download-symbolic"},
      {"arrow.right.circle.fill", "go-next-symbolic"},
      {"arrow.uturn.backward", "edit-undo-symbolic"},
      {"arrowshape.turn.up.left", "mail-reply-sender-symbolic"},
      {"arrowshape.turn.up.right", "mail-forward-symbolic"},
      {"bell", "preferences-system-notifications-symbolic"},
      {"bell.badge", "preferences-system-notifications-symbolic"},
      {"bell.badge.fill", "preferences-system-notifications-symbolic"},
      {"bell.slash", "notifications-disabled-symbolic"},
      {"bell.slash.fill", "notifications-disabled-symbolic"},
      {"calendar", "x-office-calendar-symbolic"},
      {"camera", "camera-photo-symbolic"},
      {"checkmark.seal", "emblem-ok-symbolic"},
      {"checkmark.shield", "security-high-symbolic"},
      {"chevron.left", "go-previous-symbolic"},
      {"chevron.right", "go-next-symbolic"},
      {"doc", "text-x-generic-symbolic"},
      {"doc.fill", "text-x-generic-symbolic"},
      {"doc.on.doc", "edit-copy-symbolic"},
      {"doc.text", "text-x-generic-symbolic"},
      {"dot.radiowaves.left.and.right", "network-wireless-symbolic"},
      {"exclamationmark.triangle", "dialog-warning-symbolic"},
      {"face.smiling", "face-smile-symbolic"},
      {"face.smiling.inverse", "face-wink-symbolic"},
      {"folder", "folder-symbolic"},
      {"internaldrive", "drive-harddisk-symbolic"},
      {"link", "insert-link-symbolic"},
      {"location", "location-services-active-symbolic"},
      {"magnifyingglass", "system-search-symbolic"},
      {"mic", "audio-input-microphone-symbolic"},
      {"mic.fill", "audio-input-microphone-symbolic"},
      {"minus.circle", "list-remove-symbolic"},
      {"moon.zzz", "weather-clear-night-symbolic"},
      {"newspaper.fill", "x-office-document-symbolic"},
      {"nosign", "action-unavailable-symbolic"},
      {"number", "view-list-ordered-symbolic"},
      {"paperclip", "mail-attachment-symbolic"},
      {"pause.fill", "media-playback-pause-symbolic"},
      {"pencil", "document-edit-symbolic"},
      {"person", "avatar-default-symbolic"},
      {"person.2", "system-users-symbolic"},
      {"person.2.fill", "system-users-symbolic"},
      {"person.3.fill", "system-users-symbolic"},
      {"person.3.sequence", "system-users-symbolic"},
      {"person.3.sequence.fill", "system-users-symbolic"},
      {"person.badge.plus", "contact-new-symbolic"},
      {"person.crop.circle.badge.xmark", "action-unavailable-symbolic"},
      {"person.crop.circle.fill", "avatar-default-symbolic"},
      {"person.crop.square", "avatar-default-symbolic"},
      {"phone", "call-start-symbolic"},
      {"phone.fill", "call-start-symbolic"},
      {"photo", "image-x-generic-symbolic"},
      {"camera.fill", "camera-photo-symbolic"},
      {"video", "camera-video-symbolic"},
      {"video.fill", "camera-video-symbolic"},
      {"photo.on.rectangle", "image-x-generic-symbolic"},
      {"play.circle.fill", "media-playback-start-symbolic"},
      {"play.fill", "media-playback-start-symbolic"},
      {"play.rectangle", "video-x-generic-symbolic"},
      {"play.rectangle.fill", "video-x-generic-symbolic"},
      {"plus", "list-add-symbolic"},
      {"qrcode", "view-grid-symbolic"},
      {"quote.bubble", "format-justify-left-symbolic"},
      {"rectangle.portrait.and.arrow.right", "application-exit-symbolic"},
      {"rocket.fill", "starred-symbolic"},
      {"sparkles", "starred-symbolic"},
      {"square.on.square", "edit-copy-symbolic"},
      {"square.stack.3d.up", "view-paged-symbolic"},
      {"star", "non-starred-symbolic"},
      {"star.fill", "starred-symbolic"},
      {"stop.fill", "media-playback-stop-symbolic"},
      {"text.quote", "format-justify-left-symbolic"},
      {"trash", "user-trash-symbolic"},
      {"waveform", "audio-x-generic-symbolic"},
      {"waveform.and.mic", "audio-input-microphone-symbolic"},
      {"xmark", "window-close-symbolic"},
      {"xmark.circle.fill", "window-close-symbolic"},
  };
  return *table;
}

std::shared_ptr<UIImage> FromQImage(const QImage& source, const std::string& name,
                                    bool placeholder) {
  // This format puts the bytes in the order red, green, blue, alpha, with the colours not
  // premultiplied.
  QImage image = source.convertToFormat(QImage::Format_RGBA8888);
  std::vector<uint8_t> rgba(size_t(image.width()) * image.height() * 4);
  // Copied row by row, so the buffer is packed tightly whatever the source's bytes per line.
  for (int y = 0; y < image.height(); ++y) {
    memcpy(&rgba[size_t(y) * image.width() * 4], image.constScanLine(y), size_t(image.width()) * 4);
  }
  auto bitmap = std::make_shared<CGImage>(image.width(), image.height(), std::move(rgba));
  auto result = UIImage::imageWithCGImage(bitmap, kScale);
  if (result) result->setName(name, placeholder);
  return result;
}

QImage Canvas(int points = kPoints) {
  QImage image(points * kScale, points * kScale, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and what the drawing leaves open has to be clear.
  image.fill(Qt::transparent);
  return image;
}

// The local static runs its setup once, even with several threads. The theme name and search paths
// hold for the whole application, so other users of QIcon::fromTheme get them too.
void UseIconTheme() {
  static const bool done = [] {
    // Headless platforms know no icon folders, and the desktop's own theme
    // may lack these names: look where the desktop keeps its themes, and use
    // Adwaita, which has them all.
    QStringList paths = QIcon::themeSearchPaths();
    QString data_dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (data_dirs.isEmpty()) data_dirs = "/usr/local/share:/usr/share";
    // Added after the paths Qt already had. Empty parts are skipped: "/a::/b" adds /a/icons and
    // /b/icons, but not /icons.
    for (const QString& dir : data_dirs.split(':', Qt::SkipEmptyParts)) paths << dir + "/icons";
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName("Adwaita");
    return true;
  }();
  (void)done;
}

// Each asks the theme for the file and renders its drawing anew: the same
// icon in every tab, cell and avatar that shows it is rendered once.
QImage ThemeIcon(const std::string& theme_name, int points = kPoints) {
  static std::mutex mutex;
  static auto* rendered = new std::map<std::pair<std::string, int>, QImage>();
  // The size is part of the key: one icon at 24 and at 36 points makes two entries.
  const std::pair<std::string, int> key{theme_name, points};
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (auto found = rendered->find(key); found != rendered->end()) return found->second;
  }
  UseIconTheme();
  QIcon icon = QIcon::fromTheme(ToQString(theme_name));
  QImage image;
  // A missing icon leaves a null image, which is cached too, so the theme is not searched for it
  // again.
  if (!icon.isNull()) image = icon.pixmap(points * kScale, points * kScale).toImage();
  // The lock is not held while rendering, so the entry may exist by now; emplace then keeps the
  // first, and that one is returned.
  std::lock_guard<std::mutex> lock(mutex);
  return rendered->emplace(key, image).first->second;
}

// Drawn in pixels, not points: the canvas is 48 wide, the box runs from 2 to 46, and its pen of 3
// reaches 1.5 further, still inside the edge. The font size is 48 * 2 / 3 = 32.
QImage Placeholder() {
  QImage image = Canvas();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(0xE0, 0x1E, 0x8C), 3, Qt::DashLine);
  p.setPen(pen);
  p.drawRect(QRectF(2, 2, image.width() - 4, image.height() - 4));
  QFont font;
  font.setPixelSize(image.height() * 2 / 3);
  font.setBold(true);
  p.setFont(font);
  p.drawText(image.rect(), Qt::AlignCenter, "?");
  return image;
}

// The hue goes in steps of 30 degrees: 1 gives 30, 11 gives 330 and 12 wraps to 0, so the numbers
// 1 to 12 all differ. The canvas is 80 pixels wide; a figure of 24 points is 48, which puts it 16
// from the edge. Without the theme icon the plain disc remains.
QImage DefaultAvatar(int number) {
  QImage image = Canvas(40);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor::fromHsv((number * 30) % 360, 110, 220));
  p.setPen(Qt::NoPen);
  p.drawEllipse(image.rect());
  QImage person = ThemeIcon("avatar-default-symbolic", 24);
  if (!person.isNull()) {
    person = Tinted(person, Qt::white);
    p.drawImage(
        QPoint((image.width() - person.width()) / 2, (image.height() - person.height()) / 2),
        person);
  }
  return image;
}

// The sample pictures of the message style preview, drawn so that the
// preview needs no image files: a landscape, a map and a page banner.
QImage Landscape(int width, int height) {
  // Not cleared as in Canvas(), since the sky covers the whole picture.
  QImage image(width * kScale, height * kScale, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // From here on coordinates are points. The shapes are fractions of the size, so one drawing
  // serves both 240 by 160 and 72 by 72.
  p.scale(kScale, kScale);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(0xFD, 0xBA, 0x74));
  sky.setColorAt(0.6, QColor(0xF4, 0x72, 0xB6));
  sky.setColorAt(1, QColor(0x81, 0x8C, 0xF8));
  p.fillRect(QRectF(0, 0, width, height), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFE, 0xF3, 0xC7));
  p.drawEllipse(QPointF(width * 0.72, height * 0.38), height * 0.14, height * 0.14);
  QPainterPath far;
  far.moveTo(0, height * 0.78);
  far.lineTo(width * 0.3, height * 0.5);
  far.lineTo(width * 0.55, height * 0.72);
  far.lineTo(width * 0.8, height * 0.55);
  far.lineTo(width, height * 0.7);
  far.lineTo(width, height);
  far.lineTo(0, height);
  // Slightly transparent, so the sky tints the far hills; the near ones are opaque and drawn over
  // them.
  p.fillPath(far, QColor(0x5B, 0x21, 0xB6, 200));
  QPainterPath near;
  near.moveTo(0, height * 0.9);
  near.cubicTo(width * 0.3, height * 0.75, width * 0.6, height * 0.95, width, height * 0.82);
  near.lineTo(width, height);
  near.lineTo(0, height);
  p.fillPath(near, QColor(0x1E, 0x1B, 0x4B));
  return image;
}

QImage Map(int width, int height) {
  QImage image(width * kScale, height * kScale, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(kScale, kScale);
  p.fillRect(QRectF(0, 0, width, height), QColor(0xEE, 0xF2, 0xE6));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xBF, 0xDB, 0xFE));
  // A band as wide as 0.12 of the height: the upper edge runs left to right, and the lower edge
  // comes back along the same curve shifted down. At a height of 140 that is 16.8 points.
  QPainterPath river;
  river.moveTo(0, height * 0.25);
  river.cubicTo(width * 0.4, height * 0.1, width * 0.6, height * 0.5, width, height * 0.35);
  river.lineTo(width, height * 0.47);
  river.cubicTo(width * 0.6, height * 0.62, width * 0.4, height * 0.22, 0, height * 0.37);
  p.drawPath(river);
  p.setBrush(QColor(0xD9, 0xF9, 0x9D));
  p.drawRoundedRect(QRectF(width * 0.08, height * 0.55, width * 0.25, height * 0.3), 4, 4);
  QPen road(Qt::white, 6);
  p.setPen(road);
  p.drawLine(QPointF(0, height * 0.7), QPointF(width, height * 0.6));
  p.drawLine(QPointF(width * 0.45, 0), QPointF(width * 0.55, height));
  p.setPen(QPen(QColor(0xFD, 0xE6, 0x8A), 3));
  p.drawLine(QPointF(width * 0.75, 0), QPointF(width * 0.85, height));
  // The tip of the marker, whose size is fixed in points and does not grow with the map.
  const QPointF pin(width * 0.52, height * 0.56);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xEF, 0x44, 0x44));
  QPainterPath marker;
  marker.moveTo(pin);
  marker.lineTo(pin.x() - 7, pin.y() - 12);
  // Qt counts angles counter-clockwise from three o'clock. The head is a circle of radius 9
  // centred 18 above the tip; the arc starts at 210 degrees, lower left, sweeps 240 clockwise over
  // the top and ends at -30, lower right. Closing the path then leads back to the tip.
  marker.arcTo(QRectF(pin.x() - 9, pin.y() - 27, 18, 18), 210, -240);
  marker.closeSubpath();
  p.drawPath(marker);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(pin.x(), pin.y() - 18), 3.5, 3.5);
  return image;
}

QImage Banner(int width, int height) {
  QImage image(width * kScale, height * kScale, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(kScale, kScale);
  QLinearGradient fill(0, 0, width, height);
  fill.setColorAt(0, QColor(0x0E, 0xA5, 0xE9));
  fill.setColorAt(1, QColor(0x63, 0x66, 0xF1));
  p.fillRect(QRectF(0, 0, width, height), fill);
  p.setPen(Qt::NoPen);
  // Translucent white, so the gradient shows through. The discs run past the edges and are cut
  // there: at 240 by 140 the first has its centre at (36, 28) and a radius of 70.
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawEllipse(QPointF(width * 0.15, height * 0.2), height * 0.5, height * 0.5);
  p.drawEllipse(QPointF(width * 0.9, height * 0.95), height * 0.6, height * 0.6);
  p.setBrush(QColor(255, 255, 255, 230));
  // The page's headline in the upper left, clear of a play button a video
  // card lays over the middle.
  p.drawRoundedRect(QRectF(width * 0.16, height * 0.14, width * 0.4, height * 0.1), 3, 3);
  p.setBrush(QColor(255, 255, 255, 150));
  p.drawRoundedRect(QRectF(width * 0.16, height * 0.3, width * 0.28, height * 0.08), 3, 3);
  return image;
}

// Symbols the icon theme has no picture for, drawn in its manner: black
// strokes and fills on clear ground, tinted where they are shown.
QImage Symbol(const std::function<void(QPainter&)>& draw) {
  QImage image = Canvas();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(kScale, kScale);
  p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // |draw| works in a space of 24 by 24 points and may change the pen, brush and composition mode.
  // It runs before Symbol() returns, so a lambda may capture locals by reference.
  draw(p);
  return image;
}

// Tries the names one by one; a null image says that none fits and lets Drawn() go on. The shapes
// leave room for the pen: a ring of radius 9.5 reaches 10.4 with half of the 1.8 stroke, inside
// the 12 available.
QImage DrawnSymbol(const std::string& name) {
  if (name == "dollarsign.circle") {
    return Symbol([](QPainter& p) {
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      QFont font;
      font.setPixelSize(13);
      font.setBold(true);
      p.setFont(font);
      p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "$");
    });
  }
  // The bars are solid already, so the filled variant is the same picture.
  if (name == "chart.bar" || name == "chart.bar.fill") {
    return Symbol([](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      // The bars stand on one baseline, y = 21 (12 + 9, 4 + 17, 8 + 13), with gaps of 1.75.
      p.drawRoundedRect(QRectF(3.5, 12, 4.5, 9), 1, 1);
      p.drawRoundedRect(QRectF(9.75, 4, 4.5, 17), 1, 1);
      p.drawRoundedRect(QRectF(16, 8, 4.5, 13), 1, 1);
    });
  }
  if (name == "gift") {
    return Symbol([](QPainter& p) {
      p.drawRect(QRectF(3, 8, 18, 4.5));            // lid
      p.drawRect(QRectF(4.5, 12.5, 15, 8.5));       // box
      p.drawLine(QPointF(12, 8), QPointF(12, 21));  // ribbon
      p.drawEllipse(QRectF(6.5, 3.2, 5.5, 4.8));    // bow
      p.drawEllipse(QRectF(12, 3.2, 5.5, 4.8));
    });
  }
  // The theme's information symbol is a light bulb in some themes; an
  // encircled "i" reads as information everywhere.
  if (name == "info.circle" || name == "icon_info_circle") {
    return Symbol([](QPainter& p) {
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.drawEllipse(QPointF(12, 7.6), 1.4, 1.4);
    });
  }
  // The theme's "send" is a document with an arrow; a send button shows a
  // paper plane.
  if (name == "paperplane.fill" || name == "icon_send") {
    return Symbol([](QPainter& p) {
      QPainterPath plane;
      plane.moveTo(2.5, 11);
      plane.lineTo(21.5, 2.5);
      plane.lineTo(13, 21.5);
      // The notch at the tail: this point lies inside the triangle of the other three and gives
      // the plane its fold.
      plane.lineTo(10.8, 13.2);
      plane.closeSubpath();
      p.setBrush(Qt::black);
      p.drawPath(plane);
    });
  }
  if (name == "gift.fill") {
    return Symbol([](QPainter& p) {
      p.setBrush(Qt::black);
      p.drawEllipse(QRectF(6.5, 3.2, 5.5, 4.8));  // bow
      p.drawEllipse(QRectF(12, 3.2, 5.5, 4.8));
      // Without a pen, the solid shapes are grown by its half width of 0.9 to match the outlined
      // gift: the lid's left edge moves from 3 to 2.1 and its width from 18 to 19.8. The box
      // starts at 14.1, which leaves a line of 0.7 below the lid's end at 13.4.
      p.setPen(Qt::NoPen);
      p.drawRect(QRectF(2.1, 7.1, 19.8, 6.3));   // lid
      p.drawRect(QRectF(3.6, 14.1, 16.8, 7.8));  // box
      // The ribbon cut out of the solid shapes, so it reads when tinted.
      p.setCompositionMode(QPainter::CompositionMode_Clear);
      p.drawRect(QRectF(11, 7, 2, 15));
    });
  }
  if (name == "circle" || name == "checkmark.circle" || name == "checkmark.circle.fill") {
    const bool mark = name != "circle";
    const bool filled = name == "checkmark.circle.fill";
    return Symbol([mark, filled](QPainter& p) {
      if (filled) p.setBrush(Qt::black);
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      if (!mark) return;
      QPainterPath tick;
      tick.moveTo(7.5, 12.3);
      tick.lineTo(10.6, 15.4);
      tick.lineTo(16.6, 8.8);
      // On the filled disc the tick is cut out, so it reads when tinted.
      if (filled) p.setCompositionMode(QPainter::CompositionMode_Clear);
      // The filled disc left a black brush set. Filling closes an open path, so with that brush
      // the tick would become a solid wedge.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(tick);
    });
  }
  // A push pin leaning right: round head, collar, needle; "slash" strikes it.
  if (name == "pin" || name == "pin.fill" || name == "pin.slash") {
    const bool filled = name == "pin.fill";
    const bool slash = name == "pin.slash";
    return Symbol([filled, slash](QPainter& p) {
      p.save();
      // The pin is drawn upright around the origin; with y pointing down the turn of 35 degrees is
      // clockwise, so the head leans right.
      p.translate(12, 12);
      p.rotate(35);
      QPainterPath body;
      body.moveTo(-3.5, -9.5);
      body.lineTo(3.5, -9.5);
      body.lineTo(2.6, -3.2);
      body.lineTo(6.5, 1.5);
      body.lineTo(-6.5, 1.5);
      body.lineTo(-2.6, -3.2);
      body.closeSubpath();
      if (filled) p.setBrush(Qt::black);
      p.drawPath(body);
      p.drawLine(QPointF(0, 1.5), QPointF(0, 10));
      // Back to canvas coordinates, so the slash is not turned with the pin.
      p.restore();
      if (slash) {
        // First a wider stroke is erased, then the slash is drawn in it: (4.2 - 1.8) / 2 leaves
        // 1.2 clear on either side.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 4.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
      }
    });
  }
  // Two speech bubbles, the second behind the first: a conversation.
  if (name == "bubble.left.and.bubble.right" || name == "bubble.left.and.bubble.right.fill") {
    const bool filled = name == "bubble.left.and.bubble.right.fill";
    return Symbol([filled](QPainter& p) {
      // Body and tail as one outline. The tail starts 0.5 inside the body, so united() joins them
      // with no line between. For the front box, whose tail is on the left, x is 2.5 + 3 = 5.5 and
      // the tip lands at (3, 16.5).
      auto bubble = [](QRectF box, bool tailLeft) {
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        QPainterPath tail;
        const double x = tailLeft ? box.left() + 3 : box.right() - 3;
        const double dx = tailLeft ? -2.5 : 2.5;
        tail.moveTo(x - 2, box.bottom() - 0.5);
        tail.lineTo(x + dx, box.bottom() + 3.5);
        tail.lineTo(x + 2.5, box.bottom() - 0.5);
        tail.closeSubpath();
        return path.united(tail);
      };
      const QPainterPath back = bubble(QRectF(9, 7.5, 12.5, 9), false);
      const QPainterPath front = bubble(QRectF(2.5, 3.5, 13, 9.5), true);
      if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPath(back);
        // The front bubble stands clear of the back one by a gap.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // The brush is still black, so the inside of the front bubble is erased as well as 1.2
        // around it. Drawn again without a pen, the bubble leaves that 1.2 as the gap.
        p.setPen(QPen(Qt::black, 2.4));
        p.drawPath(front);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(Qt::NoPen);
        p.drawPath(front);
        return;
      }
      // An outline has no fill to hide what is behind it, so the covered part of the back bubble
      // is cut away.
      p.drawPath(back.subtracted(front));
      p.drawPath(front);
    });
  }
  // A map pin standing on the ground's ellipse: a place.
  if (name == "mappin.and.ellipse") {
    return Symbol([](QPainter& p) {
      p.drawEllipse(QPointF(12, 19.5), 7.5, 2.5);
      QPainterPath pin;
      pin.moveTo(12, 19.5);
      // Built like the marker in Map(): a circle of radius 6 around (12, 8.5), from 220 degrees
      // clockwise by 260 to -40, open at the bottom where the sides run to the tip.
      pin.arcTo(QRectF(6, 2.5, 12, 12), 220, -260);
      pin.closeSubpath();
      p.setBrush(Qt::black);
      p.drawPath(pin);
      p.setCompositionMode(QPainter::CompositionMode_Clear);
      // The pen is still set and erases too, so the hole has a radius of 2.3 + 0.9 = 3.2.
      p.drawEllipse(QPointF(12, 8.5), 2.3, 2.3);
    });
  }
  // A dashed ring around a solid disc: the stories' sign.
  if (name == "circle.dashed.inset.filled") {
    return Symbol([](QPainter& p) {
      QPen dashed(Qt::black, 1.8, Qt::CustomDashLine, Qt::FlatCap);
      // Dash lengths count in pen widths: 2.2 * 1.8 gives dashes of about 4 points, and 1.6 * 1.8
      // gaps of about 2.9. Flat caps keep them so; round ones would add 0.9 at each end.
      dashed.setDashPattern({2.2, 1.6});
      p.setPen(dashed);
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.drawEllipse(QPointF(12, 12), 6, 6);
    });
  }
  // A symbol of the table with a plus in its lower right corner.
  const std::string badge = ".badge.plus";
  // The length test keeps the subtraction from wrapping and makes sure a base name is left to look
  // up: "person.2.badge.plus" becomes "person.2".
  if (name.size() > badge.size() &&
      name.compare(name.size() - badge.size(), badge.size(), badge) == 0) {
    auto base = Table().find(name.substr(0, name.size() - badge.size()));
    if (base == Table().end()) return QImage();
    QImage icon = ThemeIcon(base->second);
    // With no icon to carry the badge, the full name goes on to the table in IconCatalog::image().
    if (icon.isNull()) return QImage();
    return Symbol([&icon](QPainter& p) {
      p.drawImage(QRectF(0, 0, 24, 24), icon);
      const QPointF centre(18.5, 18.5);
      p.setCompositionMode(QPainter::CompositionMode_Clear);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      // Clears room for the plus: its arms of 4 and their round ends of 1.1 reach 5.1, which
      // leaves 1.4 free up to the radius of 6.5.
      p.drawEllipse(centre, 6.5, 6.5);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(centre - QPointF(4, 0), centre + QPointF(4, 0));
      p.drawLine(centre - QPointF(0, 4), centre + QPointF(0, 4));
    });
  }
  return QImage();
}

QImage Drawn(const std::string& name) {
  if (QImage symbol = DrawnSymbol(name); !symbol.isNull()) return symbol;
  if (name == "message_image_thumbnail") return Landscape(240, 160);
  if (name == "message_reply_thumbnail") return Landscape(72, 72);
  if (name == "message_location_map") return Map(240, 140);
  if (name == "message_link_thumbnail") return Banner(240, 140);
  // The prefix has 15 characters, so a length of 17 asks for two more: "default_avatar_07" is
  // number 7, while "default_avatar_7" is too short and "default_avatar_13" out of range. atoi
  // gives 0 for letters, which the range rejects as well.
  if (name.rfind("default_avatar_", 0) == 0 && name.size() == 17) {
    int number = std::atoi(name.c_str() + 15);
    if (number >= 1 && number <= 12) return DefaultAvatar(number);
  }
  if (name == "chat_background") {
    // Of the appearance in force when it is asked for, as an asset with a
    // dark variant would be.
    const bool dark = IsDarkAppearance();
    QImage image = Canvas(64);
    image.fill(dark ? QColor(0x0B, 0x12, 0x20) : QColor(0xF3, 0xF5, 0xF8));
    QPainter p(&image);
    p.setPen(dark ? QColor(0x1A, 0x23, 0x34) : QColor(0xE6, 0xE9, 0xEE));
    // In pixels: a dot every 16 along the diagonal, from (8, 8) to (120, 120) on a canvas of 128.
    // Copies laid edge to edge would continue the line, as 136 is 8 in the next one.
    for (int i = 0; i < image.width(); i += 16) p.drawPoint(i + 8, i + 8);
    return image;
  }
  if (name == "QuorvelLogo") {
    QImage image = Canvas(64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The painter is not scaled here, so the corner radius of 28 is in pixels, which makes 14
    // points.
    path.addRoundedRect(QRectF(image.rect()), 28, 28);
    p.fillPath(path, QColor(0x0D, 0x6E, 0xFD));
    QImage bubble = ThemeIcon("chat-message-new-symbolic", 36);
    if (!bubble.isNull()) {
      bubble = Tinted(bubble, Qt::white);
      p.drawImage(
          QPoint((image.width() - bubble.width()) / 2, (image.height() - bubble.height()) / 2),
          bubble);
    }
    return image;
  }
  return QImage();
}

}  // namespace

// Knows the table only: a name painted by Drawn(), such as "pin", gives nullopt though image() has
// a picture for it.
std::optional<std::string> IconCatalog::themeIconFor(const std::string& name) {
  auto it = Table().find(name);
  if (it == Table().end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<UIImage> IconCatalog::image(const std::string& name) {
  // Qt needs its application object before pixmaps and text can be drawn, so this comes before any
  // painting.
  EnsureToolkit();
  QImage drawn = Drawn(name);
  if (!drawn.isNull()) return FromQImage(drawn, name, false);
  if (auto theme = themeIconFor(name)) {
    QImage icon = ThemeIcon(*theme);
    if (!icon.isNull()) return FromQImage(icon, name, false);
  }
  return FromQImage(Placeholder(), name, true);
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
  return IconCatalog::image(name);
}

// A template image is drawn in the tint of the place that shows it, so the black of the symbols
// counts as shape and not as colour.
std::shared_ptr<UIImage> UIImage::systemImageNamed(const std::string& name) {
  return IconCatalog::image(name)->withRenderingMode(UIImageRenderingMode::alwaysTemplate);
}

}  // namespace platform::uikit
