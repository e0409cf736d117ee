// One row of a table: a content view that subclasses fill, a default text
// label, an accessory and a selection look. Cells are reused: one that
// leaves the screen goes to its table's pool and gets prepareForReuse when
// the table hands it out again.
#ifndef PLATFORM_UIKIT_TABLE_VIEW_CELL_H_
#define PLATFORM_UIKIT_TABLE_VIEW_CELL_H_

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

enum class UITableViewCellStyle { defaultStyle, subtitle, value1 };
enum class UITableViewCellSelectionStyle { none, defaultStyle };
enum class UITableViewCellAccessoryType { none, disclosureIndicator, checkmark };

class UITableViewCell : public UIView {
 public:
  explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyle::defaultStyle,
                           std::string reuse_identifier = "");

  const std::string& reuseIdentifier() const { return reuse_identifier_; }
  const std::shared_ptr<UIView>& contentView() const { return content_; }
  // Made on first use and laid out across the content view.
  const std::shared_ptr<UILabel>& textLabel();
  const std::shared_ptr<UILabel>& detailTextLabel();
  UITableViewCellSelectionStyle selectionStyle() const { return selection_style_; }
  void setSelectionStyle(UITableViewCellSelectionStyle style) { selection_style_ = style; }
  UITableViewCellAccessoryType accessoryType() const { return accessory_; }
  void setAccessoryType(UITableViewCellAccessoryType type);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);

  // Where the line under the row runs from the cell's edges (its left and
  // right); unset, the table's. An inset that leaves no width draws none.
  const std::optional<UIEdgeInsets>& separatorInset() const { return separator_inset_; }
  void setSeparatorInset(UIEdgeInsets inset);
  // Toolkit call from the table: the line it draws under this row, in
  // |color| at |inset| unless the cell has its own, or none.
  void setTableSeparator(std::optional<UIColor> color, UIEdgeInsets inset);
  // The line drawn under the row, in the cell's points, if any.
  std::optional<CGRect> separatorFrame() const;

  // Called before the table hands the cell out again.
  virtual void prepareForReuse() {}

  void layoutSubviews() override;
  // The height the cell needs at |size|'s width: with constraints on the
  // content view's subviews, the height they give it; else the text labels'
  // heights or the content's subviews' frames, whichever is taller (at
  // least 44).
  CGSize sizeThatFits(CGSize size) const override;
  std::string displayedText() const override;

 private:
  void placeSeparator();

  std::string reuse_identifier_;
  UITableViewCellStyle style_;
  std::shared_ptr<UIView> content_;
  std::shared_ptr<UILabel> text_label_;
  std::shared_ptr<UILabel> detail_label_;
  std::shared_ptr<UILabel> accessory_view_;
  UITableViewCellSelectionStyle selection_style_ = UITableViewCellSelectionStyle::defaultStyle;
  UITableViewCellAccessoryType accessory_ = UITableViewCellAccessoryType::none;
  bool selected_ = false;
  std::optional<UIEdgeInsets> separator_inset_;
  // What the table asks for; the line is made when first shown.
  std::optional<UIColor> table_separator_color_;
  UIEdgeInsets table_separator_inset_;
  std::shared_ptr<UIView> separator_;
  // The cell's own colour while the selection's shows; restored after.
  std::optional<UIColor> unselected_background_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TABLE_VIEW_CELL_H_
