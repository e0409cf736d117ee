/*
 * Draws a table row with one centred rounded pill of text, styled either as a day label or as the
 * unread marker. The constructor sets what stays the same for the cell's life, and
 * configureUnreadMarker sets what depends on the text. No constraint fixes the pill's width: it
 * comes from the measure closure, which asks the label, while the row's height is a constant.
 */
#include "Quorvel/MessageViews/QuorvelDateSeparatorCell.h"

#include "Quorvel/AppShell/Theme.h"

namespace ui = platform::uikit;

namespace {
// White 0.2 (a dark grey) at alpha 0.1: the plain day row's pill.
ui::UIColor DayPillColour() { return ui::UIColor(0.2, 0.2, 0.2, 0.1); }
}  // namespace

QuorvelDateSeparatorCell::QuorvelDateSeparatorCell(ui::UITableViewCellStyle style,
                                                   std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      pillView(std::make_shared<QuorvelContentSizedView>()),
      pillLabel(std::make_shared<ui::UILabel>()) {
  setSelectionStyle(ui::UITableViewCellSelectionStyle::none);
  setBackgroundColor(ui::UIColor::clear());
  contentView()->setBackgroundColor(ui::UIColor::clear());

  pillView->setTranslatesAutoresizingMaskIntoConstraints(false);
  pillView->setBackgroundColor(DayPillColour());
  pillView->setCornerRadius(12);
  // The extra 24 and 10 are the label's insets from the constraints below, 12 + 12 and 5 + 5, so a
  // text 40 wide gives a pill 64 wide. Change both places together.
  pillView->setMeasure([this](ui::CGSize size) {
    const ui::CGSize text = pillLabel->sizeThatFits({1e6, size.height});
    return ui::CGSize{text.width + 24, text.height + 10};
  });
  contentView()->addSubview(pillView);

  pillLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
  pillLabel->setFont(ui::UIFont::systemFont(12, ui::UIFontWeight::medium));
  pillLabel->setTextColor(Theme::textSecondary());
  pillLabel->setTextAlignment(ui::NSTextAlignment::center);
  pillView->addSubview(pillLabel);

  ui::NSLayoutConstraint::activateConstraints({
      pillView->centerXAnchor().constraintEqualToAnchor(contentView()->centerXAnchor()),
      pillView->topAnchor().constraintEqualToAnchor(contentView()->topAnchor(), 5),
      pillView->bottomAnchor().constraintEqualToAnchor(contentView()->bottomAnchor(), -5),
      pillLabel->leadingAnchor().constraintEqualToAnchor(pillView->leadingAnchor(), 12),
      pillLabel->trailingAnchor().constraintEqualToAnchor(pillView->trailingAnchor(), -12),
      pillLabel->topAnchor().constraintEqualToAnchor(pillView->topAnchor(), 5),
      pillLabel->bottomAnchor().constraintEqualToAnchor(pillView->bottomAnchor(), -5),
  });
}

// The height ignores the text: 34 less 5 above and below leaves the pill 24.
ui::CGSize QuorvelDateSeparatorCell::sizeThatFits(ui::CGSize size) const {
  return {size.width, kRowHeight};
}

void QuorvelDateSeparatorCell::configureUnreadMarker(const std::string& text) {
  pillLabel->setText(text);
  // Both branches set the same three properties, so nothing of the previous row survives reuse.
  if (text == kUnreadMarkerText) {
    pillView->setBackgroundColor(Theme::accent().withAlphaComponent(0.12));
    pillLabel->setTextColor(Theme::accent());
    pillLabel->setAccessibilityIdentifier("unreadMessagesMarker");
  } else {
    pillView->setBackgroundColor(DayPillColour());
    pillLabel->setTextColor(Theme::textSecondary());
    pillLabel->setAccessibilityIdentifier("");
  }
  contentView()->setNeedsLayout();
  pillView->setNeedsLayout();
}
