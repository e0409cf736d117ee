// A scrolling list of rows in sections, asked of a data source. Only the
// rows in view have cells; a cell leaving the view goes to the reuse pool of
// its identifier. Row heights come from the delegate, the fixed rowHeight or,
// with automatic heights, from each cell's sizeThatFits once it was shown
// (estimatedRowHeight until then). Batch updates are checked against the data
// source's new counts: an inconsistent one is a programming fault reported
// through the fault handler (by default: the diagnostic on stderr, then
// abort); when the handler returns, the table reloads everything.
#ifndef PLATFORM_UIKIT_TABLE_VIEW_H_
#define PLATFORM_UIKIT_TABLE_VIEW_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/uikit/context_menu.h"
#include "platform/uikit/contextual_action.h"
#include "platform/uikit/index_path.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/table_update.h"
#include "platform/uikit/table_view_cell.h"

namespace platform::uikit {

class UITableView;

class UITableViewDataSource {
 public:
  virtual ~UITableViewDataSource() = default;
  virtual int numberOfSections(UITableView&) { return 1; }
  virtual int numberOfRowsInSection(UITableView&, int section) = 0;
  virtual std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const NSIndexPath&) = 0;
  virtual std::optional<std::string> titleForHeaderInSection(UITableView&, int) {
    return std::nullopt;
  }
};

class UITableViewDelegate : public UIScrollViewDelegate {
 public:
  virtual std::optional<double> heightForRowAt(UITableView&, const NSIndexPath&) {
    return std::nullopt;
  }
  virtual void willDisplayCell(UITableView&, UITableViewCell&, const NSIndexPath&) {}
  virtual void didSelectRowAt(UITableView&, const NSIndexPath&) {}
  virtual void didDeselectRowAt(UITableView&, const NSIndexPath&) {}
  virtual std::shared_ptr<UIView> viewForHeaderInSection(UITableView&, int) { return nullptr; }
  virtual std::optional<double> heightForHeaderInSection(UITableView&, int) { return std::nullopt; }
  virtual std::optional<UIContextMenuConfiguration> contextMenuConfigurationForRowAt(
      UITableView&, const NSIndexPath&) {
    return std::nullopt;
  }
  virtual std::optional<UISwipeActionsConfiguration> leadingSwipeActionsConfigurationForRowAt(
      UITableView&, const NSIndexPath&) {
    return std::nullopt;
  }
  virtual std::optional<UISwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAt(
      UITableView&, const NSIndexPath&) {
    return std::nullopt;
  }
};

enum class UITableViewStyle { plain, grouped, insetGrouped };
enum class UITableViewCellSeparatorStyle { none, singleLine };
enum class UITableViewScrollPosition { none, top, middle, bottom };
enum class UITableViewRowAnimation { none, fade, automatic };

class UITableView : public UIScrollView {
 public:
  static constexpr double kAutomaticDimension = -1;
  using CellFactory = std::function<std::shared_ptr<UITableViewCell>(const std::string&)>;
  using FaultHandler = std::function<void(const std::string&)>;

  explicit UITableView(UITableViewStyle style = UITableViewStyle::plain);
  ~UITableView() override;

  UITableViewStyle style() const { return style_; }

  void setDataSource(std::weak_ptr<UITableViewDataSource> source) {
    data_source_ = std::move(source);
  }
  void setDelegate(std::weak_ptr<UITableViewDelegate> delegate);

  // Cells of |identifier| are made by |factory| when the pool has none.
  void registerCell(const std::string& identifier, CellFactory factory);
  template <class Cell>
  void registerClass(const std::string& identifier) {
    registerCell(identifier, [](const std::string& id) {
      return std::make_shared<Cell>(UITableViewCellStyle::defaultStyle, id);
    });
  }
  // A pooled cell (after prepareForReuse) or a new one; null for an
  // identifier never registered.
  std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& identifier,
                                                       const NSIndexPath& index_path);
  size_t reusePoolSize(const std::string& identifier) const;

  double rowHeight() const { return row_height_; }
  void setRowHeight(double height);
  double estimatedRowHeight() const { return estimated_row_height_; }
  void setEstimatedRowHeight(double height) { estimated_row_height_ = height; }
  // Rows are parted by a line of one device pixel at their bottom, in the
  // separator colour, from the row's edges by the separator inset (a cell
  // may have an inset of its own); the last row of a grouped section has none.
  UITableViewCellSeparatorStyle separatorStyle() const { return separator_style_; }
  void setSeparatorStyle(UITableViewCellSeparatorStyle style);
  void setSeparatorStyleNone(bool none) {
    setSeparatorStyle(none ? UITableViewCellSeparatorStyle::none
                           : UITableViewCellSeparatorStyle::singleLine);
  }
  const UIColor& separatorColor() const { return separator_color_; }
  void setSeparatorColor(UIColor color);
  const UIEdgeInsets& separatorInset() const { return separator_inset_; }
  void setSeparatorInset(UIEdgeInsets inset);
  void setBackgroundView(std::shared_ptr<UIView> view);
  // A header view without a height is sized to fit the table's width (by
  // its constraints, else its sizeThatFits), again at every layout.
  void setTableHeaderView(std::shared_ptr<UIView> view);
  const std::shared_ptr<UIView>& tableHeaderView() const { return table_header_; }
  bool allowsSelection() const { return allows_selection_; }
  void setAllowsSelection(bool allows) { allows_selection_ = allows; }

  void reloadData();
  void reloadSections(const std::vector<int>& sections, UITableViewRowAnimation animation);
  void reloadRows(const std::vector<NSIndexPath>& rows, UITableViewRowAnimation animation);
  void insertRows(const std::vector<NSIndexPath>& rows, UITableViewRowAnimation animation);
  void deleteRows(const std::vector<NSIndexPath>& rows, UITableViewRowAnimation animation);
  void insertSections(const std::vector<int>& sections, UITableViewRowAnimation animation);
  void deleteSections(const std::vector<int>& sections, UITableViewRowAnimation animation);
  // The changes made inside |updates| are one update, checked once it ends.
  // |completion| follows on the main queue (false after a fault).
  void performBatchUpdates(const std::function<void()>& updates,
                           std::function<void(bool)> completion = nullptr);
  // The same as one bracket: changes made between them are one update. A
  // pair with no change between them measures the automatic heights of the
  // rows in view again (their cells changed in place) and moves the rows
  // below them.
  void beginUpdates();
  void endUpdates();
  // The same as an empty pair, for |rows| alone: the automatic heights of
  // those of them in view are measured again and the rows below them move.
  void remeasureRows(const std::vector<NSIndexPath>& rows);

  // What the table shows now (its own counts, not the data source's).
  int numberOfSections() const { return int(counts_.size()); }
  int numberOfRowsInSection(int section) const;
  std::vector<NSIndexPath> indexPathsForVisibleRows() const;
  std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
  // The cell of a visible row, else null.
  std::shared_ptr<UITableViewCell> cellForRowAt(const NSIndexPath& index_path) const;
  std::optional<NSIndexPath> indexPathForCell(const UITableViewCell& cell) const;
  CGRect rectForRowAt(const NSIndexPath& index_path) const;
  void scrollToRowAt(const NSIndexPath& index_path, UITableViewScrollPosition position,
                     bool animated);

  std::optional<NSIndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRowAt(std::optional<NSIndexPath> index_path, bool animated,
                   UITableViewScrollPosition position);
  void deselectRowAt(const NSIndexPath& index_path, bool animated);
  // A person's tap on a row: selects it and tells the delegate.
  void tapRow(const NSIndexPath& index_path);

  // The context menu and swipe actions of a row, as the delegate gives them.
  std::optional<UIContextMenuConfiguration> contextMenuForRow(const NSIndexPath& index_path);
  std::optional<UISwipeActionsConfiguration> leadingSwipeActionsForRow(
      const NSIndexPath& index_path);
  std::optional<UISwipeActionsConfiguration> trailingSwipeActionsForRow(
      const NSIndexPath& index_path);

  // Where inconsistent updates are reported (tests install their own).
  static void setFaultHandler(FaultHandler handler);

  void layoutSubviews() override;
  // Toolkit calls: a click and a right click at |point| of the view.
  void nativeClick(CGPoint point);
  bool contextMenuRequested(CGPoint point) override;
  // A list's line is a row: a wheel notch moves the desktop's lines of rows.
  double lineHeight() const override;

 protected:
  void visibleAreaDidChange() override;
  // The end is the last row's bottom, measured, with what follows it.
  void scrollToEdge(bool end) override;

 private:
  struct Section {
    double header = 0;
    std::vector<double> heights;  // < 0: not measured yet
  };
  std::vector<int> askCounts();
  double heightOf(const NSIndexPath& ip) const;
  void fitTableHeader();
  double headerHeightOf(int section);
  void recomputeGeometry();
  void layoutCells();
  void applySeparator(UITableViewCell& cell, const NSIndexPath& ip) const;
  void recycle(const NSIndexPath& ip);
  void recycleAll();
  std::shared_ptr<UITableViewCell> makeCell(const NSIndexPath& ip);
  void applyUpdate(const TableUpdate& update, std::function<void(bool)> completion);
  std::optional<NSIndexPath> rowAt(CGPoint content_point) const;
  void fault(const std::string& diagnostic);

  UITableViewStyle style_;
  std::weak_ptr<UITableViewDataSource> data_source_;
  std::weak_ptr<UITableViewDelegate> delegate_;
  std::map<std::string, CellFactory> factories_;
  std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> pool_;
  std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> visible_;
  std::map<int, std::shared_ptr<UIView>> headers_;
  std::vector<int> counts_;
  std::vector<Section> sections_;
  std::vector<double> section_tops_;
  double header_view_height_ = 0;
  std::shared_ptr<UIView> table_header_;
  bool header_fits_ = false;
  std::shared_ptr<UIView> background_;
  double row_height_ = kAutomaticDimension;
  double estimated_row_height_ = 44;
  UITableViewCellSeparatorStyle separator_style_ = UITableViewCellSeparatorStyle::singleLine;
  UIColor separator_color_ = UIColor::separator();
  UIEdgeInsets separator_inset_{0, 16, 0, 0};
  bool allows_selection_ = true;
  bool loaded_ = false;
  bool laying_out_ = false;
  // The width of the last layout: the automatic heights hold for it.
  double measured_width_ = -1;
  std::optional<NSIndexPath> selected_;
  std::optional<TableUpdate> batch_;
  int batch_depth_ = 0;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TABLE_VIEW_H_
