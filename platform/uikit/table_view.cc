/*
 * Shows a scrolling table by keeping cells just for the rows in view and handing scrolled-out
 * cells back for reuse. Counts and row heights are cached from the data source and delegate;
 * recomputeGeometry turns them into section positions and a content size, and layoutCells then
 * makes, measures and places cells. After a change to the heights or counts, geometry must be
 * recomputed before cells are laid out. Batched changes are recorded first and applied when the
 * outermost batch closes, carrying known heights, shown cells and the selection to their new
 * positions.
 */
#include "platform/uikit/table_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/dispatch/global_queues.h"
#include "platform/uikit/table_row_actions.h"
#include "platform/uikit/table_row_gesture_recognizer.h"

namespace platform::uikit {
namespace {

// One handler serves all tables. It is allocated on first use and not destroyed, so a table can
// still report a problem while static objects are being torn down.
UITableView::FaultHandler& TableFaultHandler() {
  static auto* handler = new UITableView::FaultHandler();
  return *handler;
}

}  // namespace

// Setting an empty handler brings back the default of printing and aborting.
void UITableView::setFaultHandler(FaultHandler handler) {
  TableFaultHandler() = std::move(handler);
}

UITableView::UITableView(UITableViewStyle style) : style_(style) {
  // A table bounces vertically however short its content.
  setAlwaysBounceVertical(true);
  // The recognizer gets a plain pointer, since no shared_ptr owns the table yet while its
  // constructor runs.
  addGestureRecognizer(std::make_shared<UITableRowGestureRecognizer>(this));
}

UITableView::~UITableView() = default;

// One object serves as both table and scroll delegate. Both references are weak, so the caller has
// to keep it alive.
void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> delegate) {
  delegate_ = delegate;
  UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(delegate.lock()));
}

// Returns when a handler is set, so callers must be able to go on afterwards: makeCell gives null
// and applyUpdate reloads everything.
void UITableView::fault(const std::string& diagnostic) {
  if (TableFaultHandler()) {
    TableFaultHandler()(diagnostic);
    return;
  }
  std::fprintf(stderr, "UITableView: %s\n", diagnostic.c_str());
  std::abort();
}

void UITableView::registerCell(const std::string& identifier, CellFactory factory) {
  factories_[identifier] = std::move(factory);
}

// Takes the most recently recycled cell first and clears its old state; layoutCells sets the
// selection again for the new row. With an empty pool the registered factory makes a cell, and an
// identifier with no factory gives null.
std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(const std::string& identifier,
                                                                  const NSIndexPath&) {
  auto& pool = pool_[identifier];
  if (!pool.empty()) {
    std::shared_ptr<UITableViewCell> cell = pool.back();
    pool.pop_back();
    cell->setSelected(false);
    cell->prepareForReuse();
    return cell;
  }
  auto it = factories_.find(identifier);
  if (it == factories_.end()) return nullptr;
  return it->second(identifier);
}

size_t UITableView::reusePoolSize(const std::string& identifier) const {
  auto it = pool_.find(identifier);
  return it == pool_.end() ? 0 : it->second.size();
}

// A negative height means that rows are measured from their cells; zero or more is a fixed height.
// The reload throws away heights stored under the former setting.
void UITableView::setRowHeight(double height) {
  row_height_ = height;
  if (loaded_) reloadData();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
  separator_style_ = style;
  for (auto& [ip, cell] : visible_) applySeparator(*cell, ip);
}

void UITableView::setSeparatorColor(UIColor color) {
  separator_color_ = std::move(color);
  for (auto& [ip, cell] : visible_) applySeparator(*cell, ip);
}

void UITableView::setSeparatorInset(UIEdgeInsets inset) {
  separator_inset_ = inset;
  for (auto& [ip, cell] : visible_) applySeparator(*cell, ip);
}

// In a grouped section of 3 rows, rows 0 and 1 get a separator and row 2 gets none. The answer
// depends on the row count, so it must be worked out again after rows come or go.
void UITableView::applySeparator(UITableViewCell& cell, const NSIndexPath& ip) const {
  bool shown = separator_style_ == UITableViewCellSeparatorStyle::singleLine;
  // A grouped section's edge closes its last row.
  if (shown && style_ != UITableViewStyle::plain) {
    shown = ip.row + 1 < numberOfRowsInSection(ip.section);
  }
  cell.setTableSeparator(shown ? std::optional<UIColor>(separator_color_) : std::nullopt,
                         separator_inset_);
}

void UITableView::setBackgroundView(std::shared_ptr<UIView> view) {
  if (background_) background_->removeFromSuperview();
  background_ = std::move(view);
  if (!background_) return;
  // Behind the content, not scrolled with it.
  background_->setUserInteractionEnabled(false);
  insertSubview(background_, 0);
  // Placing the view at the content offset makes it cover the visible area; layoutCells repeats
  // this as the offset changes.
  background_->setFrame({contentOffset().x, contentOffset().y, bounds().width, bounds().height});
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
  if (table_header_) table_header_->removeFromSuperview();
  table_header_ = std::move(view);
  // Whether the header came without a height must be remembered here, because layoutCells later
  // gives it a frame with the fitted height and the two cases could no longer be told apart.
  header_fits_ = table_header_ && table_header_->frame().height <= 0;
  header_view_height_ = table_header_ ? table_header_->frame().height : 0;
  if (table_header_) addSubview(table_header_);
  fitTableHeader();
  recomputeGeometry();
  layoutCells();
}

// Without a width there is nothing to fit against, so the height waits for a later layout. A
// header that came with its own height keeps it.
void UITableView::fitTableHeader() {
  if (!table_header_ || !header_fits_ || bounds().width <= 0) return;
  header_view_height_ = table_header_->systemLayoutSizeFitting({bounds().width, 0}).height;
}

// Negative counts become 0, so the results can be used as vector sizes. Without a data source
// there are no sections.
std::vector<int> UITableView::askCounts() {
  std::vector<int> counts;
  auto source = data_source_.lock();
  if (!source) return counts;
  const int sections = std::max(0, source->numberOfSections(*this));
  for (int s = 0; s < sections; ++s)
    counts.push_back(std::max(0, source->numberOfRowsInSection(*this, s)));
  return counts;
}

int UITableView::numberOfRowsInSection(int section) const {
  return section >= 0 && section < int(counts_.size()) ? counts_[size_t(section)] : 0;
}

// Falls back from the stored height to the fixed one, then to the estimate. There is no range
// check, so the row must exist in sections_.
double UITableView::heightOf(const NSIndexPath& ip) const {
  const double h = sections_[size_t(ip.section)].heights[size_t(ip.row)];
  if (h >= 0) return h;
  return row_height_ >= 0 ? row_height_ : estimated_row_height_;
}

// An explicit height from the delegate wins, even 0, which leaves the section without a header.
// Otherwise a delegate view or a title gives 28. The view made for this question is not kept;
// layoutCells asks for it again.
double UITableView::headerHeightOf(int section) {
  if (auto d = delegate_.lock()) {
    if (auto h = d->heightForHeaderInSection(*this, section)) return *h;
    if (d->viewForHeaderInSection(*this, section)) return 28;
  }
  if (auto source = data_source_.lock()) {
    if (source->titleForHeaderInSection(*this, section)) return 28;
  }
  return 0;
}

void UITableView::reloadData() {
  if (data_source_.expired()) {
    // Nothing to ask yet: the first layout with a data source loads.
    loaded_ = false;
    return;
  }
  // Shown cells go to the pool before the new layout asks for cells, so the data source can
  // dequeue them again.
  recycleAll();
  for (auto& [section, header] : headers_) header->removeFromSuperview();
  headers_.clear();
  counts_ = askCounts();
  sections_.assign(counts_.size(), Section());
  // Recording the width here keeps the next layoutSubviews from taking it for a new one and
  // discarding the heights just obtained.
  measured_width_ = bounds().width;
  auto d = delegate_.lock();
  for (size_t s = 0; s < counts_.size(); ++s) {
    // A height of -1 marks a row as not yet known; heightOf then uses a fallback until layoutCells
    // stores a value.
    sections_[s].heights.assign(size_t(counts_[s]), -1);
    sections_[s].header = headerHeightOf(int(s));
    if (d) {
      for (int r = 0; r < counts_[s]; ++r) {
        if (auto h = d->heightForRowAt(*this, {int(s), r})) sections_[s].heights[size_t(r)] = *h;
      }
    }
  }
  // The selection is kept by position, not by content, and dropped only when that position no
  // longer exists.
  if (selected_ && (selected_->section >= numberOfSections() ||
                    selected_->row >= numberOfRowsInSection(selected_->section))) {
    selected_.reset();
  }
  loaded_ = true;
  recomputeGeometry();
  layoutCells();
}

// section_tops_ must match sections_ in size, as layoutCells and rectForRowAt index both by
// section. With a 50 high table header, a section header of 28 and two rows of 44, section 0
// starts at 50, its rows at 78 and 122, and section 1 at 166.
void UITableView::recomputeGeometry() {
  section_tops_.clear();
  double y = header_view_height_;
  for (auto& section : sections_) {
    section_tops_.push_back(y);
    y += section.header;
    for (size_t r = 0; r < section.heights.size(); ++r) {
      const double h = section.heights[r];
      y += h >= 0 ? h : (row_height_ >= 0 ? row_height_ : estimated_row_height_);
    }
  }
  setContentSize({bounds().width, y});
}

// Adds up the rows above within the section, so the cost grows with the row number. A row out of
// range gives an empty rectangle.
CGRect UITableView::rectForRowAt(const NSIndexPath& ip) const {
  if (ip.section < 0 || ip.section >= int(sections_.size()) || ip.row < 0 ||
      ip.row >= int(sections_[size_t(ip.section)].heights.size())) {
    return {};
  }
  double y = section_tops_[size_t(ip.section)] + sections_[size_t(ip.section)].header;
  for (int r = 0; r < ip.row; ++r) y += heightOf({ip.section, r});
  return {0, y, bounds().width, heightOf(ip)};
}

std::shared_ptr<UITableViewCell> UITableView::makeCell(const NSIndexPath& ip) {
  auto source = data_source_.lock();
  if (!source) return nullptr;
  std::shared_ptr<UITableViewCell> cell = source->cellForRowAt(*this, ip);
  if (!cell) {
    fault("the data source gave no cell for row " + ip.description());
    return nullptr;
  }
  return cell;
}

void UITableView::recycle(const NSIndexPath& ip) {
  auto it = visible_.find(ip);
  if (it == visible_.end()) return;
  // This copy keeps the cell alive once the map entry is erased. A cell without a reuse identifier
  // is not pooled, as nothing could ask for it by name.
  std::shared_ptr<UITableViewCell> cell = it->second;
  visible_.erase(it);
  cell->removeFromSuperviewKeepingWidget();
  if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void UITableView::recycleAll() {
  // The paths are copied first because recycle erases from visible_, which would invalidate a loop
  // running over it.
  std::vector<NSIndexPath> shown;
  for (auto& [ip, cell] : visible_) shown.push_back(ip);
  for (auto& ip : shown) recycle(ip);
}

void UITableView::layoutCells() {
  // laying_out_ makes a call that comes back here during a layout return at once, instead of
  // changing visible_ under the running loops.
  if (!loaded_ || laying_out_) return;
  laying_out_ = true;
  const double top = contentOffset().y;
  const double bottom = top + bounds().height;
  auto d = delegate_.lock();
  // Measuring a cell can move the rows below it: go again until nothing moves.
  for (int pass = 0; pass < 3; ++pass) {
    bool measured = false;
    std::set<NSIndexPath> wanted;
    for (size_t s = 0; s < sections_.size(); ++s) {
      double y = section_tops_[s] + sections_[s].header;
      for (size_t r = 0; r < sections_[s].heights.size(); ++r) {
        const NSIndexPath ip{int(s), int(r)};
        const double h = heightOf(ip);
        // A row counts when any part of it lies in view. For a view from 100 to 500, a row from 88
        // to 132 is wanted, one starting at 500 is not. Rows of height 0 get no cell.
        if (y + h > top && y < bottom && h > 0) wanted.insert(ip);
        y += h;
        // Leaves just this section's loop; later sections start below the view and add nothing.
        if (y >= bottom && !wanted.empty()) break;
      }
    }
    std::vector<NSIndexPath> gone;
    for (auto& [ip, cell] : visible_) {
      if (wanted.count(ip) == 0) gone.push_back(ip);
    }
    // Recycling comes before making cells, so rows scrolling in can take over the cells of rows
    // scrolling out.
    for (auto& ip : gone) recycle(ip);
    for (const NSIndexPath& ip : wanted) {
      std::shared_ptr<UITableViewCell> cell;
      auto it = visible_.find(ip);
      if (it != visible_.end()) {
        cell = it->second;
      } else {
        cell = makeCell(ip);
        // A row without a cell is skipped and asked for again at the next layout.
        if (!cell) continue;
        visible_[ip] = cell;
        addSubview(cell);
        // The selection is set before willDisplayCell, so the delegate has the last word on how
        // the cell looks.
        cell->setSelected(selected_ == ip);
        if (d) d->willDisplayCell(*this, *cell, ip);
      }
      double& stored = sections_[size_t(ip.section)].heights[size_t(ip.row)];
      // The cell is laid out at the real width first, then asked for its height with practically
      // no upper limit. The result is stored, so the row is not measured again until something
      // resets it to -1. If the estimate was 44 and the cell needs 80, the rows below move down by
      // 36.
      if (stored < 0 && row_height_ < 0) {
        cell->setFrame({0, 0, bounds().width, estimated_row_height_});
        cell->layoutIfNeeded();
        stored = cell->sizeThatFits({bounds().width, 1e6}).height;
        measured = true;
      } else if (stored < 0) {
        stored = row_height_;
      }
    }
    if (measured) {
      recomputeGeometry();
      continue;
    }
    break;
  }
  // Frames are set only now that heights have settled, and for cells already shown too, since rows
  // above them may have changed size.
  for (auto& [ip, cell] : visible_) {
    cell->setFrame(rectForRowAt(ip));
    applySeparator(*cell, ip);
    cell->layoutIfNeeded();
  }
  // Section headers.
  for (size_t s = 0; s < sections_.size(); ++s) {
    if (sections_[s].header <= 0) continue;
    // A header view is made once and reused until a reload or an update clears headers_. If the
    // delegate gave a height but no view, a label stands in, blank when there is no title.
    auto& header = headers_[int(s)];
    if (!header) {
      if (d) header = d->viewForHeaderInSection(*this, int(s));
      if (!header) {
        auto label = std::make_shared<UILabel>();
        if (auto source = data_source_.lock()) {
          label->setText("   " + source->titleForHeaderInSection(*this, int(s)).value_or(""));
        }
        label->setFont(UIFont::systemFont(13, UIFontWeight::semibold));
        label->setTextColor(UIColor::secondaryLabel());
        header = label;
      }
      addSubview(header);
    }
    header->setFrame({0, section_tops_[s], bounds().width, sections_[s].header});
  }
  if (table_header_) table_header_->setFrame({0, 0, bounds().width, header_view_height_});
  if (background_)
    background_->setFrame({contentOffset().x, contentOffset().y, bounds().width, bounds().height});
  laying_out_ = false;
}

void UITableView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  // The header must be fitted before reloadData or recomputeGeometry runs, because both start the
  // first section at its height.
  fitTableHeader();
  if (!loaded_) {
    reloadData();
    return;
  }
  // A new width changes the rows' heights; a new height alone (a keyboard,
  // a growing composer) leaves them as they are.
  const bool new_width = bounds().width != measured_width_;
  measured_width_ = bounds().width;
  if (row_height_ < 0 && new_width) {
    for (auto& section : sections_) {
      for (auto& h : section.heights) h = -1;
    }
    // The reset above also wiped heights the delegate had given, so they are asked for again; the
    // rest are measured once their rows come into view.
    if (auto d = delegate_.lock()) {
      for (size_t s = 0; s < sections_.size(); ++s) {
        for (size_t r = 0; r < sections_[s].heights.size(); ++r) {
          if (auto h = d->heightForRowAt(*this, {int(s), int(r)})) sections_[s].heights[r] = *h;
        }
      }
    }
  }
  recomputeGeometry();
  layoutCells();
}

// Moving the view leaves row positions as they are, so cells are exchanged without recomputing
// geometry first.
void UITableView::visibleAreaDidChange() { layoutCells(); }

double UITableView::lineHeight() const {
  const double row = row_height_ >= 0 ? row_height_ : estimated_row_height_;
  return row > 0 ? row : UIScrollView::lineHeight();
}

// Going to the last row first gets the rows there measured, which can change the content height;
// the final step then uses the updated maximum. Empty sections at the end are passed over, so with
// counts 3 and 0 the target is row 2 of section 0.
void UITableView::scrollToEdge(bool end) {
  if (!end) {
    setContentOffset({contentOffset().x, minimumOffsetY()});
    return;
  }
  for (int section = numberOfSections() - 1; section >= 0; --section) {
    const int rows = numberOfRowsInSection(section);
    if (rows == 0) continue;
    scrollToRowAt({section, rows - 1}, UITableViewScrollPosition::bottom, false);
    break;
  }
  setContentOffset({contentOffset().x, maximumOffsetY()});
}

// Called alone this forms a batch of its own; inside an open batch it just records the change. The
// row and section changes below work the same way, and none of them uses the animation argument.
void UITableView::reloadSections(const std::vector<int>& sections, UITableViewRowAnimation) {
  performBatchUpdates([&] { batch_->reloadSections(sections); });
}

void UITableView::reloadRows(const std::vector<NSIndexPath>& rows, UITableViewRowAnimation) {
  performBatchUpdates([&] { batch_->reloadRows(rows); });
}

void UITableView::insertRows(const std::vector<NSIndexPath>& rows, UITableViewRowAnimation) {
  performBatchUpdates([&] { batch_->insertRows(rows); });
}

void UITableView::deleteRows(const std::vector<NSIndexPath>& rows, UITableViewRowAnimation) {
  performBatchUpdates([&] { batch_->deleteRows(rows); });
}

void UITableView::insertSections(const std::vector<int>& sections, UITableViewRowAnimation) {
  performBatchUpdates([&] { batch_->insertSections(sections); });
}

void UITableView::deleteSections(const std::vector<int>& sections, UITableViewRowAnimation) {
  performBatchUpdates([&] { batch_->deleteSections(sections); });
}

// Calls can nest, also with beginUpdates, and only the outermost applies the changes. By then the
// data source must already report the new counts, since applyUpdate asks for them.
void UITableView::performBatchUpdates(const std::function<void()>& updates,
                                      std::function<void(bool)> completion) {
  if (batch_depth_ == 0) batch_.emplace();
  ++batch_depth_;
  if (updates) updates();
  --batch_depth_;
  if (batch_depth_ > 0) return;
  // The batch is taken out before it is applied, so a change requested by a callback during
  // applyUpdate starts a new batch instead of altering this one.
  TableUpdate update = std::move(*batch_);
  batch_.reset();
  applyUpdate(update, std::move(completion));
}

void UITableView::beginUpdates() {
  if (batch_depth_ == 0) batch_.emplace();
  ++batch_depth_;
}

void UITableView::endUpdates() {
  // An end without a matching begin is ignored, which keeps the depth from going negative.
  if (batch_depth_ == 0) return;
  --batch_depth_;
  if (batch_depth_ > 0) return;
  TableUpdate update = std::move(*batch_);
  batch_.reset();
  if (!update.empty() || !loaded_) {
    applyUpdate(update, nullptr);
    return;
  }
  auto d = delegate_.lock();
  for (const auto& [ip, cell] : visible_) {
    if (d && d->heightForRowAt(*this, ip)) continue;
    // An empty begin and end pair has the shown rows measured again, for cells whose content grew
    // or shrank. Forgetting the stored height is what makes layoutCells measure them.
    if (row_height_ < 0) sections_[size_t(ip.section)].heights[size_t(ip.row)] = -1;
  }
  recomputeGeometry();
  layoutCells();
}

// Does nothing with a fixed row height. Rows out of view or with a height from the delegate are
// skipped, and geometry is recomputed once for the whole list.
void UITableView::remeasureRows(const std::vector<NSIndexPath>& rows) {
  if (!loaded_ || row_height_ >= 0) return;
  auto d = delegate_.lock();
  bool changed = false;
  for (const NSIndexPath& ip : rows) {
    if (visible_.count(ip) == 0) continue;
    if (d && d->heightForRowAt(*this, ip)) continue;
    sections_[size_t(ip.section)].heights[size_t(ip.row)] = -1;
    changed = true;
  }
  if (!changed) return;
  recomputeGeometry();
  layoutCells();
}

void UITableView::applyUpdate(const TableUpdate& update, std::function<void(bool)> completion) {
  auto finish = [completion = std::move(completion)](bool ok) {
    // Completion is posted to the main queue, so it runs after this call has returned and not in
    // the middle of the update.
    if (completion) dispatch::MainQueue().Async([completion, ok] { completion(ok); });
  };
  if (!loaded_) {
    // Nothing shown yet: the counts are simply those of the data source.
    reloadData();
    finish(true);
    return;
  }
  // counts_ still holds what the table last showed, while the data source already answers with the
  // new state; the check needs both.
  const std::vector<int> before = counts_;
  const std::vector<int> after = askCounts();
  if (auto problem = update.check(before, after)) {
    fault(*problem);
    // When a handler lets the program go on, the table is rebuilt from the data source instead of
    // applying changes that do not add up.
    reloadData();
    finish(false);
    return;
  }
  // Known heights and shown cells move with their rows.
  std::vector<Section> moved(after.size());
  for (size_t s = 0; s < after.size(); ++s) {
    moved[s].heights.assign(size_t(after[s]), -1);
    moved[s].header = headerHeightOf(int(s));
  }
  // Moved cells go into a separate map because old and new positions overlap: inserting at row 0
  // moves row 0 to 1 while visible_ still holds another cell at 1.
  std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> cells;
  for (size_t s = 0; s < before.size(); ++s) {
    for (int r = 0; r < before[s]; ++r) {
      const NSIndexPath old{int(s), r};
      auto now = update.newIndexPath(old, before);
      auto shown = visible_.find(old);
      if (!now) {
        // recycle erases this entry from visible_, so the iterator must not be used afterwards.
        if (shown != visible_.end()) recycle(old);
        continue;
      }
      moved[size_t(now->section)].heights[size_t(now->row)] = sections_[s].heights[size_t(r)];
      if (shown != visible_.end()) cells[*now] = shown->second;
    }
  }
  if (auto d = delegate_.lock()) {
    for (const NSIndexPath& ip : update.freshRows(before)) {
      if (auto h = d->heightForRowAt(*this, ip))
        moved[size_t(ip.section)].heights[size_t(ip.row)] = *h;
    }
  }
  visible_ = std::move(cells);
  if (selected_) {
    // A selected row that is deleted or reloaded maps to none, which clears the selection.
    selected_ = update.newIndexPath(*selected_, before);
  }
  // Headers are keyed by section number, which the update may have shifted, so they are dropped
  // and made again by layoutCells.
  for (auto& [section, header] : headers_) header->removeFromSuperview();
  headers_.clear();
  counts_ = after;
  sections_ = std::move(moved);
  recomputeGeometry();
  layoutCells();
  finish(true);
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
  std::vector<NSIndexPath> out;
  for (auto& [ip, cell] : visible_) out.push_back(ip);
  return out;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
  std::vector<std::shared_ptr<UITableViewCell>> out;
  for (auto& [ip, cell] : visible_) out.push_back(cell);
  return out;
}

// Null means that the row has no cell at the moment, not that the row does not exist; no cell is
// made here.
std::shared_ptr<UITableViewCell> UITableView::cellForRowAt(const NSIndexPath& ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) const {
  for (auto& [ip, shown] : visible_) {
    if (shown.get() == &cell) return ip;
  }
  return std::nullopt;
}

void UITableView::scrollToRowAt(const NSIndexPath& ip, UITableViewScrollPosition position,
                                bool animated) {
  if (!loaded_) reloadData();
  CGRect row = rectForRowAt(ip);
  // An existing row of height 0 at the very top also has such a rectangle, so the counts decide
  // whether there is a row to scroll to.
  if (row.height <= 0 && row.y == 0 &&
      (ip.section >= numberOfSections() || ip.row >= numberOfRowsInSection(ip.section))) {
    return;
  }
  const double view_h = bounds().height;
  const double offset = contentOffset().y;
  double y = offset;
  switch (position) {
    case UITableViewScrollPosition::top:
      y = row.y;
      break;
    case UITableViewScrollPosition::middle:
      // With a view 400 high and a row at 1000 that is 40 high, middle gives 820 and the bottom
      // case below gives 640.
      y = row.y - (view_h - row.height) / 2;
      break;
    case UITableViewScrollPosition::bottom:
      y = row.maxY() - view_h;
      break;
    case UITableViewScrollPosition::none:
      // Moves no further than needed: with 100 to 500 in view, a row from 480 to 520 gives offset
      // 120, and a row fully in view changes nothing.
      if (row.y < offset) y = row.y;
      if (row.maxY() > offset + view_h) y = row.maxY() - view_h;
      break;
  }
  y = std::clamp(y, minimumOffsetY(), maximumOffsetY());
  setContentOffset({contentOffset().x, y}, animated);
  // Measured heights may have moved the row: place it once more.
  CGRect again = rectForRowAt(ip);
  // Stored heights are not measured again, so the repeats stop once the rows above the target keep
  // their size.
  if (again.y != row.y && position != UITableViewScrollPosition::none) {
    scrollToRowAt(ip, position, false);
  }
}

// Does not tell the delegate; tapRow does that for taps. A row out of view can be selected too,
// and its cell is marked when layoutCells makes it.
void UITableView::selectRowAt(std::optional<NSIndexPath> ip, bool animated,
                              UITableViewScrollPosition position) {
  if (selected_) {
    if (auto cell = cellForRowAt(*selected_)) cell->setSelected(false, animated);
  }
  selected_ = ip;
  if (!ip) return;
  if (auto cell = cellForRowAt(*ip)) cell->setSelected(true, animated);
  if (position != UITableViewScrollPosition::none) scrollToRowAt(*ip, position, animated);
}

void UITableView::deselectRowAt(const NSIndexPath& ip, bool animated) {
  if (selected_ != ip) return;
  if (auto cell = cellForRowAt(ip)) cell->setSelected(false, animated);
  selected_.reset();
}

void UITableView::tapRow(const NSIndexPath& ip) {
  if (!allows_selection_ || ip.section >= numberOfSections() ||
      ip.row >= numberOfRowsInSection(ip.section)) {
    return;
  }
  // The delegate may release the last owner of the table in one of these calls, so this reference
  // keeps it alive to the end. The table must be owned by a shared_ptr.
  std::shared_ptr<UIView> keep = shared_from_this();
  auto d = delegate_.lock();
  if (selected_ && selected_ != ip) {
    // Copied because deselectRowAt resets selected_, while the delegate still has to be told which
    // row it was.
    NSIndexPath old = *selected_;
    deselectRowAt(old, false);
    if (d) d->didDeselectRowAt(*this, old);
  }
  // The state changes before didSelectRowAt, so the delegate sees the new selection. Tapping the
  // selected row again reports it again, with no deselection before.
  selectRowAt(ip, false, UITableViewScrollPosition::none);
  if (d) d->didSelectRowAt(*this, ip);
}

// The point is in content coordinates, like the cell frames, and only rows with a cell can be hit.
std::optional<NSIndexPath> UITableView::rowAt(CGPoint p) const {
  for (auto& [ip, cell] : visible_) {
    if (cell->frame().contains(p)) return ip;
  }
  return std::nullopt;
}

void UITableView::nativeClick(CGPoint point) {
  // The click is relative to the visible area: at y 30 with the content scrolled by 200, the row
  // at 230 is meant.
  if (auto ip = rowAt({point.x + contentOffset().x, point.y + contentOffset().y})) tapRow(*ip);
}

std::optional<UIContextMenuConfiguration> UITableView::contextMenuForRow(const NSIndexPath& ip) {
  auto d = delegate_.lock();
  return d ? d->contextMenuConfigurationForRowAt(*this, ip) : std::nullopt;
}

std::optional<UISwipeActionsConfiguration> UITableView::leadingSwipeActionsForRow(
    const NSIndexPath& ip) {
  auto d = delegate_.lock();
  return d ? d->leadingSwipeActionsConfigurationForRowAt(*this, ip) : std::nullopt;
}

std::optional<UISwipeActionsConfiguration> UITableView::trailingSwipeActionsForRow(
    const NSIndexPath& ip) {
  auto d = delegate_.lock();
  return d ? d->trailingSwipeActionsConfigurationForRowAt(*this, ip) : std::nullopt;
}

bool UITableView::contextMenuRequested(CGPoint point) {
  auto ip = rowAt({point.x + contentOffset().x, point.y + contentOffset().y});
  // The row is looked up at the scrolled position, but the menu gets the point as it came in. With
  // no row there, the answer is false and no menu is tried.
  return ip && PopUpRowMenu(*this, *ip, point);
}

}  // namespace platform::uikit
