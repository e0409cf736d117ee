/*
 * Draws and measures one table row: a content view holding the text labels, with the accessory
 * mark and the separator line as direct children of the cell beside it. Views are made when first
 * needed, so the rest of the code tests them for null. Making a label or showing an accessory asks
 * for layout, and layoutSubviews then places everything from the current bounds. The separator is
 * also placed at once by its setters, and sizeThatFits gives the table the height for automatic
 * rows.
 */
#include "platform/uikit/table_view_cell.h"

#include <algorithm>

#include "platform/uikit/screen.h"

namespace platform::uikit {

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuse_identifier)
    : reuse_identifier_(std::move(reuse_identifier)),
      style_(style),
      content_(std::make_shared<UIView>()) {
  content_->setAutoresizingMask(UIViewAutoresizingFill);
  addSubview(content_);
}

// Zero lines means no limit, so long text wraps and makes the row taller. A cell that never calls
// this has no label to lay out or measure.
const std::shared_ptr<UILabel>& UITableViewCell::textLabel() {
  if (!text_label_) {
    text_label_ = std::make_shared<UILabel>();
    text_label_->setNumberOfLines(0);
    content_->addSubview(text_label_);
    setNeedsLayout();
  }
  return text_label_;
}

const std::shared_ptr<UILabel>& UITableViewCell::detailTextLabel() {
  if (!detail_label_) {
    detail_label_ = std::make_shared<UILabel>();
    detail_label_->setFont(UIFont::systemFont(13));
    detail_label_->setTextColor(UIColor::secondaryLabel());
    content_->addSubview(detail_label_);
    setNeedsLayout();
  }
  return detail_label_;
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
  accessory_ = type;
  if (type == UITableViewCellAccessoryType::none) {
    // Hidden, not removed: the same label returns with a new mark when the cell is reused.
    if (accessory_view_) accessory_view_->setHidden(true);
    return;
  }
  if (!accessory_view_) {
    accessory_view_ = std::make_shared<UILabel>();
    accessory_view_->setTextColor(UIColor::secondaryLabel());
    addSubview(accessory_view_);
  }
  accessory_view_->setHidden(false);
  accessory_view_->setText(type == UITableViewCellAccessoryType::checkmark ? "✓" : "›");
  setNeedsLayout();
}

void UITableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  if (selection_style_ == UITableViewCellSelectionStyle::none) return;
  // The table tells every row it lays out whether it is selected: a row
  // that is not keeps the colour its screen gave it.
  if (selected) {
    // Saved once per selection. A second setSelected(true) would otherwise store the selection's
    // grey as the cell's own colour and restore that later.
    if (!unselected_background_) unselected_background_ = backgroundColor();
    setBackgroundColor(UIColor::fromHex(0xD1D1D6));
  } else if (unselected_background_) {
    setBackgroundColor(*unselected_background_);
    unselected_background_.reset();
  }
}

void UITableViewCell::setSeparatorInset(UIEdgeInsets inset) {
  separator_inset_ = inset;
  placeSeparator();
}

void UITableViewCell::setTableSeparator(std::optional<UIColor> color, UIEdgeInsets inset) {
  table_separator_color_ = std::move(color);
  table_separator_inset_ = inset;
  placeSeparator();
}

std::optional<CGRect> UITableViewCell::separatorFrame() const {
  if (!separator_ || separator_->isHidden()) return std::nullopt;
  return separator_->frame();
}

void UITableViewCell::placeSeparator() {
  // The cell's own inset replaces the table's as a whole; the two are not mixed side by side.
  const UIEdgeInsets inset = separator_inset_.value_or(table_separator_inset_);
  // With 16 left and 0 right, a row 390 wide gets a line of 374.
  const double width = bounds().width - inset.left - inset.right;
  if (!table_separator_color_ || width <= 0) {
    if (separator_) separator_->setHidden(true);
    return;
  }
  if (!separator_) {
    separator_ = std::make_shared<UIView>();
    separator_->setUserInteractionEnabled(false);
  }
  // Above the content, which may fill the row with a colour of its own.
  if (separator_->superview().get() != this || subviews().back() != separator_) {
    // Skipped while the line is already the last child, so repeated layouts leave the view tree
    // alone.
    addSubview(separator_);
  }
  const double scale = UIScreen::main().scale();
  // At a scale of 2 the line is 0.5 high, so in a row of 44 it runs from 43.5 to 44.
  const double line = 1.0 / (scale > 0 ? scale : 1.0);
  separator_->setBackgroundColor(*table_separator_color_);
  separator_->setFrame({inset.left, bounds().height - line, width, line});
  separator_->setHidden(false);
}

void UITableViewCell::layoutSubviews() {
  placeSeparator();
  // A visible accessory takes a 24 point strip: in a row 390 wide the content gets 366 and the
  // mark runs from 370 to 386.
  const double accessory = accessory_view_ && !accessory_view_->isHidden() ? 24 : 0;
  content_->setFrame({0, 0, std::max(0.0, bounds().width - accessory), bounds().height});
  if (accessory_view_) accessory_view_->setFrame({bounds().width - 20, 0, 16, bounds().height});
  const double width = std::max(0.0, content_->bounds().width - 32);
  double y = 11;
  if (text_label_) {
    CGSize fit = text_label_->sizeThatFits({width, 1e6});
    if (style_ == UITableViewCellStyle::subtitle && detail_label_) {
      text_label_->setFrame({16, y, width, fit.height});
      // A subtitle cell stacks its labels from 11 down: text 20 high puts the detail at 33.
      y += fit.height + 2;
    } else {
      text_label_->setFrame({16, (bounds().height - fit.height) / 2, width, fit.height});
    }
  }
  if (detail_label_) {
    CGSize fit = detail_label_->sizeThatFits({width, 1e6});
    if (style_ == UITableViewCellStyle::subtitle) {
      detail_label_->setFrame({16, y, width, fit.height});
    } else {
      // Right-aligned: with a width of 358, a detail 50 wide starts at 324 and ends at 374.
      detail_label_->setFrame(
          {16 + width - fit.width, (bounds().height - fit.height) / 2, fit.width, fit.height});
    }
  }
}

CGSize UITableViewCell::sizeThatFits(CGSize size) const {
  const double width = std::max(0.0, size.width - 32);
  double text = 0;
  if (text_label_) text += text_label_->sizeThatFits({width, 1e6}).height;
  if (detail_label_ && style_ == UITableViewCellStyle::subtitle) {
    text += detail_label_->sizeThatFits({width, 1e6}).height + 2;
  }
  // The 22 is 11 above and 11 below the text. Text 20 high gives 42, which the last return raises
  // to 44.
  double bottom = text > 0 ? text + 22 : 0;
  const double accessory = accessory_view_ && !accessory_view_->isHidden() ? 24 : 0;
  bool constrained = false;
  for (auto& subview : content_->subviews()) {
    if (!subview->translatesAutoresizingMaskIntoConstraints()) constrained = true;
  }
  if (constrained) {
    // Sized by its content's constraints, as exactly as they say.
    const double fitted =
        content_->systemLayoutSizeFitting({std::max(0.0, size.width - accessory), 0}).height;
    bottom = std::max(bottom, fitted);
    // The 44 stands in for an empty result here and is no minimum: constraints that ask for 30
    // give a row of 30.
    return {size.width, bottom > 0 ? bottom : 44.0};
  }
  for (auto& subview : content_->subviews()) {
    // The labels were measured above at the new width; their frames still hold the last layout's.
    if (subview == text_label_ || subview == detail_label_ || subview->isHidden()) continue;
    bottom = std::max(bottom, subview->frame().maxY());
  }
  return {size.width, std::max(44.0, bottom)};
}

std::string UITableViewCell::displayedText() const {
  std::string out;
  if (text_label_) out = text_label_->text();
  if (detail_label_ && !detail_label_->text().empty()) {
    // The line break goes in when both texts are present, so a detail alone has none before it.
    out += (out.empty() ? "" : "\n") + detail_label_->text();
  }
  return out;
}

}  // namespace platform::uikit
