/*
 * Stores what a screen wants in the bar and reports each change made here through changed(). A
 * setter assigns first and notifies afterwards, because the callback rebuilds the bar by reading
 * this same item. Values aren't compared, so setting an equal one rebuilds too; with no callback
 * set, the value is just stored.
 */
#include "platform/uikit/navigation_item.h"

#include "platform/uikit/search_controller.h"

namespace platform::uikit {

void UINavigationItem::setTitle(std::string title) {
  title_ = std::move(title);
  changed();
}

void UINavigationItem::setTitleView(std::shared_ptr<UIView> view) {
  title_view_ = std::move(view);
  changed();
}

void UINavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
  left_ = std::move(items);
  changed();
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
  // Null becomes an empty list, not a list holding null, which the bar would dereference while
  // building its views.
  setLeftBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<UIBarButtonItem>>{});
}

void UINavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
  right_ = std::move(items);
  changed();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
  setRightBarButtonItems(item ? std::vector{item}
                              : std::vector<std::shared_ptr<UIBarButtonItem>>{});
}

void UINavigationItem::setHidesBackButton(bool hides) {
  hides_back_ = hides;
  changed();
}

void UINavigationItem::setLeftItemsSupplementBackButton(bool supplement) {
  supplement_ = supplement;
  changed();
}

void UINavigationItem::setBackButtonDisplayMode(UINavigationItemBackButtonDisplayMode mode) {
  back_mode_ = mode;
  changed();
}

void UINavigationItem::setSearchController(std::shared_ptr<UISearchController> controller) {
  search_ = std::move(controller);
  changed();
}

// No value means the previous screen's title is used; an empty string counts as a value.
void UINavigationItem::setBackButtonTitle(std::optional<std::string> title) {
  back_title_ = std::move(title);
  changed();
}

}  // namespace platform::uikit
