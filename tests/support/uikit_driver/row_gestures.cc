#include "tests/support/uikit_driver/row_gestures.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <optional>

#include "platform/uikit/qt_conversions.h"
#include "platform/uikit/table_row_actions.h"
#include "platform/uikit/table_view.h"

namespace quorvel::testing {

using namespace platform::uikit;

namespace {

// The widget under the middle of |row| and the point there in its own
// coordinates.
struct Spot {
  QWidget* widget = nullptr;
  QPoint local;
  QPoint global;
};

std::optional<Spot> SpotOf(UIKitDriver& driver, const std::string& identifier, NSIndexPath row) {
  auto table = std::dynamic_pointer_cast<UITableView>(driver.find(identifier));
  if (!table || row.section >= table->numberOfSections() ||
      row.row >= table->numberOfRowsInSection(row.section)) {
    return std::nullopt;
  }
  const CGRect rect = table->rectForRowAt(row);
  const CGPoint middle{rect.x + rect.width / 2,
                       rect.y + rect.height / 2 - table->contentOffset().y};
  if (middle.y < 0 || middle.y >= table->bounds().height) return std::nullopt;
  QWidget* outer = table->nativeWidget();
  const QPoint at(int(middle.x), int(middle.y));
  QWidget* widget = outer->childAt(at);
  if (widget == nullptr) widget = outer;
  return Spot{widget, widget->mapFrom(outer, at), outer->mapToGlobal(at)};
}

void Send(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
  QWidget* target = QWidget::mouseGrabber() != nullptr ? QWidget::mouseGrabber() : widget;
  if (type == QEvent::MouseButtonPress) target = widget;
  if (QWidget* popup = QApplication::activePopupWidget()) target = popup;
  QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                    buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

}  // namespace

bool longPressRow(UIKitDriver& driver, const std::string& table, NSIndexPath row, double seconds) {
  auto spot = SpotOf(driver, table, row);
  if (!spot) return false;
  Send(spot->widget, QEvent::MouseButtonPress, spot->global, Qt::LeftButton);
  driver.advance(seconds);
  Send(spot->widget, QEvent::MouseButtonRelease, spot->global, Qt::NoButton);
  driver.pump();
  return true;
}

bool rightClickRow(UIKitDriver& driver, const std::string& table, NSIndexPath row) {
  auto spot = SpotOf(driver, table, row);
  if (!spot) return false;
  QContextMenuEvent event(QContextMenuEvent::Mouse, spot->local, spot->global);
  QApplication::sendEvent(spot->widget, &event);
  driver.pump();
  return true;
}

bool dragRow(UIKitDriver& driver, const std::string& table, NSIndexPath row, double dx) {
  auto spot = SpotOf(driver, table, row);
  if (!spot) return false;
  Send(spot->widget, QEvent::MouseButtonPress, spot->global, Qt::LeftButton);
  driver.pump();
  Send(spot->widget, QEvent::MouseButtonRelease, spot->global + QPoint(int(dx), 0), Qt::NoButton);
  driver.pump();
  return true;
}

std::vector<OpenMenuItem> openMenuItems() {
  std::vector<OpenMenuItem> out;
  QMenu* menu = OpenMenu();
  if (menu == nullptr) return out;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    out.push_back({FromQString(action->text()),
                   action->property(kRowMenuDestructiveProperty).toBool(), !action->icon().isNull(),
                   action->isEnabled()});
  }
  return out;
}

std::vector<std::string> openMenuTitles() {
  std::vector<std::string> out;
  for (const OpenMenuItem& item : openMenuItems()) out.push_back(item.title);
  return out;
}

bool clickOpenMenuItem(UIKitDriver& driver, const std::string& title) {
  QMenu* menu = OpenMenu();
  if (menu == nullptr) return false;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isEnabled() || FromQString(action->text()) != title) {
      continue;
    }
    const QPoint at = menu->actionGeometry(action).center();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), QPointF(menu->mapToGlobal(at)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(menu->mapToGlobal(at)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &up);
    driver.pump();
    return true;
  }
  return false;
}

void closeOpenMenu(UIKitDriver& driver) {
  if (QMenu* menu = OpenMenu()) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(menu, &escape);
  }
  driver.pump();
}

}  // namespace quorvel::testing
