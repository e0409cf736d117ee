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
  std::string reuse_identifier_;
  UITableViewCellStyle style_;
  std::shared_ptr<UIView> content_;
  std::shared_ptr<UILabel> text_label_;
  std::shared_ptr<UILabel> detail_label_;
  std::shared_ptr<UILabel> accessory_view_;
  UITableViewCellSelectionStyle selection_style_ = UITableViewCellSelectionStyle::defaultStyle;
  UITableViewCellAccessoryType accessory_ = UITableViewCellAccessoryType::none;
  bool selected_ = false;
  // The cell's own colour while the selection's shows; restored after.
  std::optional<UIColor> unselected_background_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TABLE_VIEW_CELL_H_
