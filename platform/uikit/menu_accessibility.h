// Inside the toolkit only. A menu the toolkit opens is a window of its own,
// and the desktop's accessibility tree lists no such window among the
// application's: a window of the toolkit lists the menus open over it among
// its children, so that a screen reader reaches them and their items by
// walking the tree while they are open.
#ifndef PLATFORM_UIKIT_MENU_ACCESSIBILITY_H_
#define PLATFORM_UIKIT_MENU_ACCESSIBILITY_H_

class QWidget;

namespace platform::uikit {

// Makes |window| (a toolkit window's widget) list the menus open over it.
void ListOpenMenusOnTheAccessibilityTree(QWidget* window);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_MENU_ACCESSIBILITY_H_
