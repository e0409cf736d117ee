/*
 * Builds bar items through factories that each fill in only the fields their kind uses, leaving
 * the rest at their defaults. A system item is turned into an ordinary title or image here, so a
 * reader of the item can treat it like the others.
 */
#include "platform/uikit/bar_button_item.h"

namespace platform::uikit {

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::withCustomView(std::shared_ptr<UIView> view) {
  auto item = std::make_shared<UIBarButtonItem>();
  item->custom_view_ = std::move(view);
  return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::withTitle(std::string title, Action action) {
  auto item = std::make_shared<UIBarButtonItem>();
  item->title_ = std::move(title);
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::withImage(std::shared_ptr<UIImage> image,
                                                            Action action) {
  auto item = std::make_shared<UIBarButtonItem>();
  item->image_ = std::move(image);
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::withSystemItem(UIBarButtonSystemItem system,
                                                                 Action action) {
  auto item = std::make_shared<UIBarButtonItem>();
  // Kept for all kinds, since a flexible space has no title or image and can be told apart only by
  // this value.
  item->system_item_ = system;
  item->action_ = std::move(action);
  switch (system) {
    case UIBarButtonSystemItem::close:
      item->image_ = UIImage::systemImageNamed("xmark");
      item->identifier_ = "Close";
      // This item shows just an image, so it has no title that could stand in for a spoken label.
      item->label_ = "关闭";
      break;
    case UIBarButtonSystemItem::done:
      item->title_ = "完成";
      // Only this kind changes the style; the others stay plain.
      item->style_ = UIBarButtonItemStyle::done;
      break;
    case UIBarButtonSystemItem::cancel:
      item->title_ = "取消";
      break;
    case UIBarButtonSystemItem::add:
      item->image_ = UIImage::systemImageNamed("plus");
      item->label_ = "添加";
      break;
    case UIBarButtonSystemItem::flexibleSpace:
      break;
  }
  return item;
}

}  // namespace platform::uikit
