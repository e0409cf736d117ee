/*
 * Shows mention candidates as rows of a table that fills a bordered view, and passes a tapped
 * candidate to the handler. The view is its table's data source and delegate, so its candidate
 * list is the one source for row count, cells and taps. Creation takes two steps, construction and
 * then building, because the table needs a shared pointer to the finished view. A new list
 * replaces the old one before the table reloads.
 */
#include "Quorvel/Conversation/Support/QuorvelMentionPickerView.h"

#include <string>

#include "Quorvel/AppShell/Theme.h"
#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/table_view_cell.h"

namespace ui = platform::uikit;

namespace {

// The toolkit's cells carry no image, so the row lays out its own: the
// image at the leading edge, the title over the subtitle beside it.
class CandidateCell : public ui::UITableViewCell {
 public:
  CandidateCell() : UITableViewCell(ui::UITableViewCellStyle::subtitle) {}

  // The image view joins the content view on the first call; later calls only replace the image. A
  // cell that never gets an image shows none.
  void setCandidateImage(std::shared_ptr<ui::UIImage> image) {
    if (!image_->superview()) contentView()->addSubview(image_);
    image_->setImage(std::move(image));
    image_->setTintColor(Theme::accent());
    image_->setContentMode(ui::UIViewContentMode::scaleAspectFit);
  }
  const std::shared_ptr<ui::UIImageView>& candidateImageView() const { return image_; }

  void layoutSubviews() override {
    // The base class lays out first, so that the frames set below are the ones that stand.
    UITableViewCell::layoutSubviews();
    const ui::CGRect bounds = contentView()->bounds();
    // Centred vertically: in a row 52 high the image starts at 10.
    image_->setFrame({16, (bounds.height - 32) / 2, 32, 32});
    const double x = 16 + 32 + 12;
    // With a content width of 358 the labels start at 60 and are 282 wide, leaving 16 at the end.
    // The lower limit keeps the width from going negative in a cell narrower than 76.
    const double width = std::max(0.0, bounds.width - x - 16);
    textLabel()->setFrame({x, 8, width, 20});
    detailTextLabel()->setFrame({x, 28, width, 16});
  }

 private:
  std::shared_ptr<ui::UIImageView> image_ = std::make_shared<ui::UIImageView>();
};

}  // namespace

// build() calls shared_from_this(), which works only once a shared_ptr owns the view, so it cannot
// run in the constructor. The constructor is public for make_shared, but only this class can
// create the Key it asks for.
std::shared_ptr<QuorvelMentionPickerView> QuorvelMentionPickerView::make(ui::CGRect frame) {
  auto picker = std::make_shared<QuorvelMentionPickerView>(Key(), frame);
  picker->build();
  return picker;
}

QuorvelMentionPickerView::QuorvelMentionPickerView(Key, ui::CGRect frame)
    : tableView_(std::make_shared<ui::UITableView>(ui::UITableViewStyle::plain)) {
  setFrame(frame);
}

void QuorvelMentionPickerView::build() {
  setBackgroundColor(Theme::surface());
  setCornerRadius(14);
  // One device pixel: a third of a point on a screen of scale 3.
  setBorderWidth(1 / ui::UIScreen::main().scale());
  setBorderColor(Theme::separator());
  // The toolkit draws no shadows; the border alone sets the picker apart.
  setAccessibilityIdentifier("mentionPicker");

  std::shared_ptr<QuorvelMentionPickerView> self =
      std::static_pointer_cast<QuorvelMentionPickerView>(shared_from_this());
  // The aliasing constructor makes a pointer to the interface that shares ownership with the view
  // itself, with no separate control block.
  tableView_->setDataSource(std::shared_ptr<ui::UITableViewDataSource>(self, self.get()));
  tableView_->setDelegate(std::shared_ptr<ui::UITableViewDelegate>(self, self.get()));
  tableView_->setRowHeight(52);
  tableView_->setSeparatorColor(Theme::separator());
  tableView_->setBackgroundColor(ui::UIColor::clear());
  tableView_->setContentInset({});
  tableView_->setAccessibilityIdentifier("mentionCandidates");
  // Lets the four constraints below decide the table's frame. The table is added to this view
  // before they are activated, because they tie the two together.
  tableView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(tableView_);
  ui::NSLayoutConstraint::activateConstraints({
      tableView_->leadingAnchor().constraintEqualToAnchor(leadingAnchor()),
      tableView_->trailingAnchor().constraintEqualToAnchor(trailingAnchor()),
      tableView_->topAnchor().constraintEqualToAnchor(topAnchor()),
      tableView_->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
  });
}

// The list is stored before the reload, since the table's callbacks read it. An empty list leaves
// an empty accessibility value.
void QuorvelMentionPickerView::updateCandidates(std::vector<QuorvelMentionCandidate> candidates) {
  candidates_ = std::move(candidates);
  tableView_->reloadData();
  std::string names;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    if (i > 0) names += ",";
    names += candidates_[i].displayName;
  }
  setAccessibilityValue(names);
}

int QuorvelMentionPickerView::numberOfRowsInSection(ui::UITableView&, int) {
  return static_cast<int>(candidates_.size());
}

// Builds a fresh cell on each call. A row outside the list gets a bare cell without text or
// identifier.
std::shared_ptr<ui::UITableViewCell> QuorvelMentionPickerView::cellForRowAt(
    ui::UITableView&, const ui::NSIndexPath& indexPath) {
  auto cell = std::make_shared<CandidateCell>();
  if (indexPath.row < 0 || size_t(indexPath.row) >= candidates_.size()) return cell;
  const QuorvelMentionCandidate& candidate = candidates_[size_t(indexPath.row)];
  cell->setBackgroundColor(ui::UIColor::clear());
  cell->setSelectionStyle(ui::UITableViewCellSelectionStyle::none);
  cell->textLabel()->setText(candidate.displayName);
  cell->textLabel()->setFont(Theme::medium14());
  cell->textLabel()->setTextColor(Theme::textPrimary());
  cell->detailTextLabel()->setText(candidate.subtitle);
  cell->detailTextLabel()->setFont(Theme::regular11());
  cell->detailTextLabel()->setTextColor(Theme::textSecondary());
  // The all-members entry has a symbol of its own. Others get a default avatar by user id, or by
  // candidate id when there is none, as for a guest.
  std::shared_ptr<ui::UIImage> image =
      candidate.isAllMembers ? ui::UIImage::systemImageNamed("person.3.fill")
                             : Theme::defaultAvatarImage(candidate.userId.value_or(candidate.id));
  cell->setCandidateImage(image);
  // Built from the id, since two candidates may share a display name.
  cell->setAccessibilityIdentifier("mentionCandidate." + candidate.id);
  cell->setAccessibilityLabel("提及" + candidate.displayName);
  return cell;
}

// Without a handler a tap does nothing; calling an empty std::function would throw.
void QuorvelMentionPickerView::didSelectRowAt(ui::UITableView&, const ui::NSIndexPath& indexPath) {
  // The list may have changed between the touch and this call.
  if (indexPath.row < 0 || size_t(indexPath.row) >= candidates_.size() || !onSelect) return;
  // Copied on purpose: a handler that calls updateCandidates() replaces the list, and a reference
  // into it would then dangle.
  const QuorvelMentionCandidate candidate = candidates_[size_t(indexPath.row)];
  onSelect(candidate);
}
