/*
 * Puts a window's open menus into its accessibility node as extra children after its own.
 * ListOpenMenusOnTheAccessibilityTree marks the widget with a property, and MakeInterface, asked
 * by Qt for an interface, answers for marked widgets alone. The menu list is gathered afresh on
 * each query, so nothing has to be updated when a menu opens or closes.
 */
#include "platform/uikit/menu_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace platform::uikit {
namespace {

constexpr char kListsMenusProperty[] = "quorvelListsOpenMenus";

class WindowWithMenus : public QAccessibleWidget {
 public:
  explicit WindowWithMenus(QWidget* window) : QAccessibleWidget(window) {}

  int childCount() const override {
    return QAccessibleWidget::childCount() + int(openMenus().size());
  }
  QAccessibleInterface* child(int index) const override {
    const int own = QAccessibleWidget::childCount();
    if (index < own) return QAccessibleWidget::child(index);
    // With 3 children of its own and 2 open menus, indexes 3 and 4 are the menus and 5 gives null.
    const QList<QMenu*> menus = openMenus();
    index -= own;
    return index < menus.size() ? QAccessible::queryAccessibleInterface(menus[index]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child != nullptr) {
      // A child that is no menu casts to null, which the list never holds, so the base class
      // answers for it.
      const int at = int(openMenus().indexOf(qobject_cast<QMenu*>(child->object())));
      if (at >= 0) return QAccessibleWidget::childCount() + at;
    }
    return QAccessibleWidget::indexOfChild(child);
  }

 private:
  // The menus shown now whose owner lies in this window.
  QList<QMenu*> openMenus() const {
    QList<QMenu*> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(top);
      if (menu == nullptr || !menu->isVisible() || menu->parentWidget() == nullptr) continue;
      if (menu->parentWidget()->window() == widget()) out.append(menu);
    }
    return out;
  }
};

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
  // Asked for every object, some of them half made: only a plain widget,
  // by its class's name, is looked at.
  if (className != QLatin1String("QWidget")) return nullptr;
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || !widget->property(kListsMenusProperty).toBool()) return nullptr;
  return new WindowWithMenus(widget);
}

}  // namespace

void ListOpenMenusOnTheAccessibilityTree(QWidget* window) {
  // The static initializer runs once, however many windows are marked, so the factory is installed
  // a single time.
  static const bool installed = [] {
    QAccessible::installFactory(&MakeInterface);
    return true;
  }();
  (void)installed;
  window->setProperty(kListsMenusProperty, true);
}

}  // namespace platform::uikit
