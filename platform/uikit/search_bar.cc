#include "platform/uikit/search_bar.h"

namespace platform::uikit {

UISearchBar::UISearchBar() : field_(std::make_shared<UITextField>()) {
  field_->setBackgroundColor(UIColor::fromHex(0x767680, 0.12));
  field_->setCornerRadius(10);
  field_->setPlaceholder("搜索");
  addSubview(field_);
  field_->addAction(UIControlEventEditingChanged, [this] {
    if (auto d = delegate_.lock()) d->searchBarTextDidChange(*this, field_->text());
  });
  field_->addAction(UIControlEventEditingDidEndOnExit, [this] {
    if (auto d = delegate_.lock()) d->searchBarSearchButtonClicked(*this);
  });
}

void UISearchBar::cancel() {
  if (auto d = delegate_.lock()) d->searchBarCancelButtonClicked(*this);
}

void UISearchBar::layoutSubviews() {
  field_->setFrame({8, 6, std::max(0.0, bounds().width - 16), std::max(0.0, bounds().height - 12)});
  if (field_->accessibilityIdentifier().empty() && !accessibilityIdentifier().empty()) {
    field_->setAccessibilityIdentifier(accessibilityIdentifier() + ".field");
  }
}

}  // namespace platform::uikit
