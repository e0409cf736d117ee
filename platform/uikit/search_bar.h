// A search field with a placeholder; typing reports each new text to the
// delegate, return reports a search.
#ifndef PLATFORM_UIKIT_SEARCH_BAR_H_
#define PLATFORM_UIKIT_SEARCH_BAR_H_

#include <memory>
#include <string>

#include "platform/uikit/text_field.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

class UISearchBar;

class UISearchBarDelegate {
 public:
  virtual ~UISearchBarDelegate() = default;
  virtual void searchBarTextDidChange(UISearchBar&, const std::string&) {}
  virtual void searchBarSearchButtonClicked(UISearchBar&) {}
  virtual void searchBarCancelButtonClicked(UISearchBar&) {}
};

class UISearchBar : public UIView {
 public:
  UISearchBar();

  std::string text() const { return field_->text(); }
  void setText(const std::string& text) { field_->setText(text); }
  void setPlaceholder(std::string placeholder) { field_->setPlaceholder(std::move(placeholder)); }
  void setDelegate(std::weak_ptr<UISearchBarDelegate> delegate) { delegate_ = std::move(delegate); }
  // The field typed into; tests find it as "<identifier>.field".
  const std::shared_ptr<UITextField>& searchTextField() const { return field_; }
  void cancel();

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) const override { return {size.width, 44}; }

 private:
  std::shared_ptr<UITextField> field_;
  std::weak_ptr<UISearchBarDelegate> delegate_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_SEARCH_BAR_H_
