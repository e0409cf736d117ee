/*
 * Lays one surface-coloured view over a clear cell and stretches it to the content view at each
 * layout; a derived cell adds its views to that card and calls this layout before its own.
 */
#include "Quorvel/Profile/ProfileCardCell.h"

#include "Quorvel/AppShell/Theme.h"

using namespace platform::uikit;

ProfileCardCell::ProfileCardCell(double height)
    : cardView_(std::make_shared<UIView>()), height_(height) {
  setBackgroundColor(UIColor::clear());
  contentView()->setBackgroundColor(UIColor::clear());
  cardView_->setBackgroundColor(Theme::surface());
  contentView()->addSubview(cardView_);
}

std::shared_ptr<UILabel> ProfileCardCell::makeLabel(const std::string& text, const UIFont& font,
                                                    const UIColor& color,
                                                    NSTextAlignment alignment) {
  auto label = std::make_shared<UILabel>();
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setTextAlignment(alignment);
  return label;
}

void ProfileCardCell::layoutSubviews() {
  // Goes first so that the content view has its final bounds when the card copies them.
  UITableViewCell::layoutSubviews();
  cardView_->setFrame(contentView()->bounds());
}
