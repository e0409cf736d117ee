/*
 * Reads and writes the desktop's clipboard as text, converting between Qt's strings and UTF-8.
 * Each access first makes sure the application object exists, which the Qt clipboard needs, and no
 * text is kept here between calls.
 */
#include "platform/uikit/pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/uikit/qt_conversions.h"

namespace platform::uikit {

UIPasteboard& UIPasteboard::generalPasteboard() {
  static UIPasteboard pasteboard;
  return pasteboard;
}

std::optional<std::string> UIPasteboard::string() const {
  EnsureToolkit();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return std::nullopt;
  return FromQString(data->text());
}

void UIPasteboard::setString(const std::string& text) {
  EnsureToolkit();
  QGuiApplication::clipboard()->setText(ToQString(text));
}

}  // namespace platform::uikit
