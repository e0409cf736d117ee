#include "platform/uikit/search_bar.h"

#include <QWidget>

#include "platform/uikit/button.h"
#include "platform/uikit/native_widget_qt.h"

namespace platform::uikit {

UISearchBar::UISearchBar() : field_(std::make_shared<UITextField>()) {
  field_->setBackgroundColor(UIColor::fromHex(0x767680, 0.12));
  field_->setCornerRadius(10);
  field_->setPlaceholder(placeholder_);
  // Not the window's first focus when it opens: that would start a search
  // nobody asked for.
  ToQWidget(field_->nativeWidget())->setFocusPolicy(Qt::ClickFocus);
  addSubview(field_);
  field_->addAction(UIControlEventEditingDidBegin, [this] {
    if (auto d = delegate_.lock()) d->searchBarTextDidBeginEditing(*this);
    notify(Event::beganEditing);
  });
  field_->addAction(UIControlEventEditingChanged, [this] {
    if (auto d = delegate_.lock()) d->searchBarTextDidChange(*this, field_->text());
    notify(Event::textChanged);
  });
  field_->addAction(UIControlEventEditingDidEndOnExit, [this] {
    if (auto d = delegate_.lock()) d->searchBarSearchButtonClicked(*this);
    notify(Event::searched);
  });
}

void UISearchBar::notify(Event event) {
  if (!observer_) return;
  // The observer may take the bar out of its place.
  std::shared_ptr<UIView> keep = shared_from_this();
  std::function<void(Event)> observer = observer_;
  observer(event);
}

void UISearchBar::setPlaceholder(std::string placeholder) {
  placeholder_ = std::move(placeholder);
  field_->setPlaceholder(placeholder_);
}

void UISearchBar::setSearchBarStyle(UISearchBarStyle style) {
  setBackgroundColor(style == UISearchBarStyle::minimal ? UIColor::clear()
                                                        : UIColor::systemBackground());
}

void UISearchBar::setShowsCancelButton(bool shows) {
  shows_cancel_ = shows;
  if (shows && !cancel_) {
    cancel_ = UIButton::make(UIButtonType::system);
    cancel_->setTitle("取消");
    cancel_->addAction(UIControlEventTouchUpInside, [this] { cancel(); });
    addSubview(cancel_);
  }
  if (cancel_) cancel_->setHidden(!shows);
  setNeedsLayout();
}

void UISearchBar::cancel() {
  if (auto d = delegate_.lock()) d->searchBarCancelButtonClicked(*this);
  notify(Event::cancelled);
}

void UISearchBar::layoutSubviews() {
  const double cancel = shows_cancel_ && cancel_ ? 56 : 0;
  field_->setFrame(
      {8, 6, std::max(0.0, bounds().width - 16 - cancel), std::max(0.0, bounds().height - 12)});
  if (cancel_) cancel_->setFrame({bounds().width - cancel - 4, 0, cancel, bounds().height});
  if (!accessibilityIdentifier().empty()) {
    if (field_->accessibilityIdentifier().empty())
      field_->setAccessibilityIdentifier(accessibilityIdentifier() + ".field");
    if (cancel_ && cancel_->accessibilityIdentifier().empty())
      cancel_->setAccessibilityIdentifier(accessibilityIdentifier() + ".cancel");
  }
}

}  // namespace platform::uikit
