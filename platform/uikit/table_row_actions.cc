/*
 * Turns what a table offers on one row into a Qt popup menu or into an action performed at once.
 * PopUpRowMenu adds the context menu's actions first and remembers their titles, then lets
 * AddSwipeItems append the leading and trailing swipe actions whose titles are not among them.
 * SwipeRow looks at one side only and either performs its first action or lists that side in a
 * menu. Menus open without blocking, so the item callbacks run later and hold the table weakly.
 */
#include "platform/uikit/table_row_actions.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QStyleOptionMenuItem>
#include <memory>
#include <set>
#include <string>

#include "platform/uikit/qt_conversions.h"
#include "platform/uikit/table_view.h"

namespace platform::uikit {
namespace {

// Destructive items draw their text in red.
class RowMenu : public QMenu {
 public:
  using QMenu::QMenu;

 protected:
  // The option belongs to the one item being drawn, so the others keep their colours. The Disabled
  // group is left alone, so a disabled destructive item still looks disabled.
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
    QMenu::initStyleOption(option, action);
    if (action == nullptr || !action->property(kRowMenuDestructiveProperty).toBool()) return;
    const QColor red = ToQColor(UIColor::systemRed());
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
      option->palette.setColor(QPalette::Active, role, red);
      option->palette.setColor(QPalette::Inactive, role, red);
    }
  }
};

QIcon IconOf(const std::shared_ptr<UIImage>& image, const QColor& tint) {
  QImage bitmap = ToQImage(image.get());
  // An empty bitmap gives an item without an icon; this return also comes before |image| is
  // dereferenced.
  if (bitmap.isNull()) return QIcon();
  if (image->renderingMode() != UIImageRenderingMode::alwaysOriginal) {
    // The ratio is put back after tinting so that the icon keeps its size: 48 pixels at ratio 2
    // are drawn 24 wide.
    const qreal ratio = bitmap.devicePixelRatio();
    bitmap = Tinted(bitmap, tint);
    bitmap.setDevicePixelRatio(ratio);
  }
  return QIcon(QPixmap::fromImage(bitmap));
}

QAction* AddItem(QMenu& menu, const std::string& title, const std::shared_ptr<UIImage>& image,
                 bool destructive) {
  // The icon takes the colour of the text beside it, red or the menu's own.
  const QColor tint = destructive ? ToQColor(UIColor::systemRed())
                                  : menu.palette().color(QPalette::Active, QPalette::Text);
  QAction* item = menu.addAction(IconOf(image, tint), ToQString(title));
  item->setProperty(kRowMenuDestructiveProperty, destructive);
  return item;
}

// Performs |action| for |row|: its handler gets the row's cell (the table
// when the row is out of view) and a completion it may call once.
void Perform(const std::shared_ptr<UIContextualAction>& action, std::weak_ptr<UIView> weak_table,
             const NSIndexPath& row) {
  // The cast holds because the callers below take the weak pointer from a UITableView. The lock
  // also keeps the table alive while the handler runs.
  auto table = std::static_pointer_cast<UITableView>(weak_table.lock());
  if (!table || !action->handler) return;
  std::shared_ptr<UIView> source = table->cellForRowAt(row);
  action->handler(*action, source ? *source : *table, [](bool) {});
}

void AddSwipeItems(QMenu& menu, const UISwipeActionsConfiguration& configuration,
                   const std::set<std::string>& taken, UITableView& table, const NSIndexPath& row) {
  // The separator is added just before the first item that is really added, so a side whose titles
  // are all taken leaves no stray line, and an empty menu does not begin with one.
  bool separated = menu.isEmpty();
  std::weak_ptr<UIView> weak_table = table.weak_from_this();
  for (const auto& action : configuration.actions) {
    if (taken.count(action->title) != 0) continue;
    if (!separated) {
      menu.addSeparator();
      separated = true;
    }
    QAction* item = AddItem(menu, action->title, action->image,
                            action->style == UIContextualActionStyle::destructive);
    // The captures are copies because the configuration and |row| belong to callers that have
    // returned by the time an item is chosen.
    QObject::connect(item, &QAction::triggered, &menu,
                     [action, weak_table, row] { Perform(action, weak_table, row); });
  }
}

void Show(QMenu* menu, UITableView& table, CGPoint point) {
  // popup() returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(ToQWidget(table.nativeWidget())->mapToGlobal(QPoint(int(point.x), int(point.y))));
}

}  // namespace

std::optional<NSIndexPath> VisibleRowAt(const UITableView& table, CGPoint point) {
  // Cell frames are in content coordinates. With the table scrolled by 120, a point at y 30 is
  // content y 150, which is row 2 when rows are 60 high.
  const CGPoint content{point.x + table.contentOffset().x, point.y + table.contentOffset().y};
  for (const NSIndexPath& row : table.indexPathsForVisibleRows()) {
    std::shared_ptr<UITableViewCell> cell = table.cellForRowAt(row);
    if (cell && cell->frame().contains(content)) return row;
  }
  return std::nullopt;
}

bool PopUpRowMenu(UITableView& table, const NSIndexPath& row, CGPoint point) {
  auto configuration = table.contextMenuForRow(row);
  auto leading = table.leadingSwipeActionsForRow(row);
  auto trailing = table.trailingSwipeActionsForRow(row);
  if (!configuration && !leading && !trailing) return false;
  auto* menu = new RowMenu(ToQWidget(table.nativeWidget()));
  std::set<std::string> taken;
  if (configuration) {
    for (const auto& action : configuration->menu.children) {
      QAction* item = AddItem(*menu, action->title, action->image, action->destructive);
      item->setEnabled(!action->disabled);
      // Disabled actions are noted too, so a swipe action cannot bring back under the same title
      // what the menu shows as disabled.
      taken.insert(action->title);
      QObject::connect(item, &QAction::triggered, menu, [action] {
        if (action->handler) action->handler(*action);
      });
    }
  }
  if (leading) AddSwipeItems(*menu, *leading, taken, table, row);
  if (trailing) AddSwipeItems(*menu, *trailing, taken, table, row);
  // A configuration can be present and still hold no actions. This menu was never shown, so it
  // will not delete itself.
  if (menu->isEmpty()) {
    delete menu;
    return false;
  }
  Show(menu, table, point);
  return true;
}

bool SwipeRow(UITableView& table, const NSIndexPath& row, bool leading, CGPoint point) {
  auto configuration =
      leading ? table.leadingSwipeActionsForRow(row) : table.trailingSwipeActionsForRow(row);
  if (!configuration || configuration->actions.empty()) return false;
  if (configuration->performsFirstActionWithFullSwipe) {
    Perform(configuration->actions.front(), table.weak_from_this(), row);
    return true;
  }
  auto* menu = new RowMenu(ToQWidget(table.nativeWidget()));
  // No titles are taken here, so the side's actions are all listed.
  AddSwipeItems(*menu, *configuration, {}, table, row);
  Show(menu, table, point);
  return true;
}

}  // namespace platform::uikit
