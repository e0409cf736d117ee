// A search field with a placeholder; typing reports each new text to the
// delegate, return reports a search, and the cancel button (when shown) a
// cancel. A search controller that owns the bar hears the same through a
// hook of its own, so the screen's delegate stays the screen's.
#ifndef PLATFORM_UIKIT_SEARCH_BAR_H_
#define PLATFORM_UIKIT_SEARCH_BAR_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/text_field.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

class UIButton;
class UISearchBar;

class UISearchBarDelegate {
 public:
  virtual ~UISearchBarDelegate() = default;
  virtual void searchBarTextDidBeginEditing(UISearchBar&) {}
  virtual void searchBarTextDidChange(UISearchBar&, const std::string&) {}
  virtual void searchBarSearchButtonClicked(UISearchBar&) {}
  virtual void searchBarCancelButtonClicked(UISearchBar&) {}
};

enum class UISearchBarStyle { defaultStyle, prominent, minimal };

class UISearchBar : public UIView {
 public:
  enum class Event { beganEditing, textChanged, searched, cancelled };

  UISearchBar();

  std::string text() const { return field_->text(); }
  void setText(const std::string& text) { field_->setText(text); }
  std::string placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder);
  void setSearchBarStyle(UISearchBarStyle style);
  void setDelegate(std::weak_ptr<UISearchBarDelegate> delegate) { delegate_ = std::move(delegate); }
  // The field typed into; tests find it as "<identifier>.field".
  const std::shared_ptr<UITextField>& searchTextField() const { return field_; }
  // "取消" at the trailing end; tests find it as "<identifier>.cancel".
  bool showsCancelButton() const { return shows_cancel_; }
  void setShowsCancelButton(bool shows);
  // A person's tap on the cancel button.
  void cancel();

  // Toolkit call: the search controller's hook.
  void setObserver(std::function<void(Event)> observer) { observer_ = std::move(observer); }

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) const override { return {size.width, 44}; }

 private:
  void notify(Event event);

  std::shared_ptr<UITextField> field_;
  std::shared_ptr<UIButton> cancel_;
  std::weak_ptr<UISearchBarDelegate> delegate_;
  std::function<void(Event)> observer_;
  std::string placeholder_ = "搜索";
  bool shows_cancel_ = false;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_SEARCH_BAR_H_
