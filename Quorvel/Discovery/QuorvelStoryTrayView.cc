/*
 * Lays out a horizontally scrolling row of story items and turns their taps into callbacks for the
 * owner. update throws the old items away, adds the add item and then one item per publisher
 * group, and lays the row out at once. Each item reaches the tray through a weak pointer and reads
 * the tray's callbacks only when tapped, so these may be set or replaced after update. A publisher
 * tap ends in selectPublisher, which picks the story to report.
 */
#include "Quorvel/Discovery/QuorvelStoryTrayView.h"

#include "Quorvel/AppShell/Theme.h"

using namespace platform::uikit;

namespace {

constexpr UIEdgeInsets kInset{10, 16, 8, 16};

}  // namespace

QuorvelStoryTrayView::QuorvelStoryTrayView()
    : scrollView_(std::make_shared<UIScrollView>()), stackView_(std::make_shared<UIStackView>()) {}

std::shared_ptr<QuorvelStoryTrayView> QuorvelStoryTrayView::make() {
  // Set up once made: a view being made cannot be its subviews' superview.
  auto tray = std::make_shared<QuorvelStoryTrayView>();
  tray->setupViews();
  return tray;
}

void QuorvelStoryTrayView::setupViews() {
  setBackgroundColor(Theme::background());
  setAccessibilityIdentifier("storiesTray");
  setAccessibilityLabel("Stories 好友动态");
  scrollView_->setShowsVerticalScrollIndicator(false);
  stackView_->setAxis(UILayoutConstraintAxis::horizontal);
  stackView_->setAlignment(UIStackViewAlignment::leading);
  stackView_->setSpacing(14);
  addSubview(scrollView_);
  scrollView_->addSubview(stackView_);
  setFrame({0, 0, 390, kHeight});
}

void QuorvelStoryTrayView::layoutSubviews() {
  const CGRect b = bounds();
  scrollView_->setFrame(b);
  const size_t count = stackView_->arrangedSubviews().size();
  // Three items take 3 * 74 + 2 * 14 = 250 points. Zero is handled apart because count is unsigned
  // and count - 1 would wrap to a huge number.
  const double width =
      count == 0 ? 0
                 : count * QuorvelStoryTrayItemView::kWidth + (count - 1) * stackView_->spacing();
  // The 18 is the top inset of 10 plus the bottom inset of 8. At the tray's height of 124 this
  // leaves 106 points for items 102 high.
  stackView_->setFrame({kInset.left, kInset.top, width, b.height - 18});
  scrollView_->setContentSize({kInset.left + width + kInset.right, b.height});
}

std::shared_ptr<QuorvelStoryTrayItemView> QuorvelStoryTrayView::addItem(
    const std::string& title, const std::optional<std::string>& avatar, bool unseen, bool isAdd,
    const std::string& identifier) {
  auto item = QuorvelStoryTrayItemView::make(title, avatar, unseen, isAdd);
  item->setAccessibilityIdentifier(identifier);
  std::weak_ptr<UIView> weak = weak_from_this();
  item->log = [weak](const std::string& line) {
    auto tray = std::static_pointer_cast<QuorvelStoryTrayView>(weak.lock());
    if (tray && tray->log) tray->log(line);
  };
  stackView_->addArrangedSubview(item);
  return item;
}

void QuorvelStoryTrayView::update(const std::vector<QuorvelStory>& stories,
                                  const std::optional<std::string>& signedInUserId) {
  // Loops over a copy, since each removal changes the stack view's own list.
  for (const std::shared_ptr<UIView>& item : std::vector(stackView_->arrangedSubviews())) {
    stackView_->removeArrangedSubview(item);
    // In UIKit, leaving the arranged list does not remove a view from its superview, so both calls
    // are needed.
    item->removeFromSuperview();
  }
  std::weak_ptr<UIView> weak = weak_from_this();
  auto add = addItem("你的动态", std::nullopt, false, true, "storiesTrayAddButton");
  add->onTap = [weak] {
    auto tray = std::static_pointer_cast<QuorvelStoryTrayView>(weak.lock());
    if (tray && tray->onAddStory) tray->onAddStory();
  };
  // The reference is not const so that the group can be moved into the tap closure. addItem must
  // read the title, avatar and id before that move.
  for (QuorvelStoryPublisherGroup& group : groupStoriesByPublisher(stories, signedInUserId)) {
    auto item = addItem(group.title(), group.avatar, group.hasUnseenStories(), false,
                        "storiesTrayItem." + group.userId);
    item->onTap = [weak, group = std::move(group)] {
      if (auto tray = std::static_pointer_cast<QuorvelStoryTrayView>(weak.lock())) {
        tray->selectPublisher(group);
      }
    };
  }
  // The row's width depends on the item count, so the pass is forced here and frames and scroll
  // range fit the new items on return.
  setNeedsLayout();
  layoutIfNeeded();
}

// The group is the one captured when the item was built, so a tap picks from the stories of the
// last update.
void QuorvelStoryTrayView::selectPublisher(const QuorvelStoryPublisherGroup& group) {
  const QuorvelStory& story = group.storyToOpen();
  if (log) {
    log("Stories tray selected story=" + story.storyId + " contentType=" +
        std::to_string(story.contentType) + " hasMedia=" + (story.mediaUrl ? "true" : "false"));
  }
  if (onStorySelected) onStorySelected(story);
}
