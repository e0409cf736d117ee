#include "platform/uikit/desktop_dialog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform::uikit {

void ShowAsOwnWindow(QDialog* dialog, QWidget* near) {
  QScreen* screen = near != nullptr ? near->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect room = screen->availableGeometry();
    // Room for the columns of a file list; never more than the screen has.
    const QSize size = dialog->sizeHint().expandedTo(QSize(760, 520)).boundedTo(room.size());
    dialog->resize(size);
    dialog->move(room.x() + (room.width() - size.width()) / 2,
                 room.y() + (room.height() - size.height()) / 2);
  }
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
}

}  // namespace platform::uikit
