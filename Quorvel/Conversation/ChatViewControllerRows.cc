// The conversation screen's rows: built from the store's messages on every
// render, compared with what the table shows by row identity, and applied as
// one update without animation; rows that keep their identity are only
// configured again in place.
#include <algorithm>
#include <chrono>
#include <set>

#include "Quorvel/Contacts/ContactsRowDifference.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/MessageViews/QuorvelDateSeparatorCell.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"

using namespace platform::uikit;

// Store changes are gathered for a short delay into one render, which counts unseen messages,
// settles whether to follow the newest message, then rebuilds the rows and hands them to the
// table. renderedDisplayRows_ is the shared state: it is what the table's row count, heights and
// cells are answered from, and what the next render is compared with. It must therefore be
// replaced before the table is told of insertions or deletions, and whatever needs the old rows or
// the old scroll position has to be read before that.
std::vector<ChatDisplayRow> ChatViewController::makeDisplayRows(
    const std::vector<QuorvelDisplayMessage>& messages) const {
  // The time comes from the main queue's clock, so the day rows follow the same clock that runs
  // the delayed renders.
  const auto now = platform::dispatch::MainQueue().clock().WallNow().time_since_epoch();
  return makeDisplayRows(messages, unreadMarkerMessageId_,
                         std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::vector<ChatDisplayRow> ChatViewController::makeDisplayRows(
    const std::vector<QuorvelDisplayMessage>& messages, int64_t firstUnreadMessageId,
    int64_t nowMillis) {
  std::vector<ChatDisplayRow> rows = ChatDisplayRowsWithDays(messages, nowMillis);
  if (firstUnreadMessageId <= 0) return rows;
  // The marker goes directly before the message, so after a day row that precedes it: day, 101,
  // 102 with first unread 101 becomes day, marker, 101, 102. When that message is not among the
  // rows, no marker is shown.
  auto first = std::find_if(rows.begin(), rows.end(), [firstUnreadMessageId](const auto& row) {
    return row.kind == ChatDisplayRow::Kind::message &&
           row.display.messageId == firstUnreadMessageId;
  });
  if (first != rows.end()) {
    rows.insert(first, ChatDisplayRow::date(QuorvelDateSeparatorCell::kUnreadMarkerText));
  }
  return rows;
}

// The strongest id wins: messageId, then messageUid, then the display id. The prefixes keep a
// messageId of 7 apart from a messageUid of 7. A message that gains a messageId between renders
// changes from "uid:7" to, say, "message:101", which the table update treats as one row gone and
// another come.
std::string ChatViewController::rowIdentity(const ChatDisplayRow& row) {
  if (row.kind == ChatDisplayRow::Kind::date) return "date:" + row.dateText;
  if (row.display.messageId >= 1) return "message:" + std::to_string(row.display.messageId);
  if (row.display.messageUid >= 1) return "uid:" + std::to_string(row.display.messageUid);
  return row.display.id;
}

namespace {

std::vector<std::string> IdentitiesOf(const std::vector<ChatDisplayRow>& rows) {
  std::vector<std::string> identities;
  identities.reserve(rows.size());
  for (const ChatDisplayRow& row : rows) identities.push_back(ChatViewController::rowIdentity(row));
  return identities;
}

std::set<std::string> MessageIdentitiesOf(const std::vector<ChatDisplayRow>& rows) {
  std::set<std::string> identities;
  for (const ChatDisplayRow& row : rows) {
    if (row.kind == ChatDisplayRow::Kind::message) {
      identities.insert(ChatViewController::rowIdentity(row));
    }
  }
  return identities;
}

}  // namespace

// The first change starts the delay and later ones join it without pushing it back, so a steady
// stream of changes cannot hold off the render. The weak pointer lets the screen go away while the
// work waits.
void ChatViewController::storeDidChange() {
  if (renderPending_) return;
  renderPending_ = true;
  std::weak_ptr<ChatViewController> weak = weakSelf();
  pendingRenderWorkItem_ = platform::dispatch::MainQueue().AsyncAfter(
      platform::dispatch::Seconds(kRenderDelaySeconds), [weak] {
        if (auto screen = weak.lock()) screen->runCoalescedRender();
      });
}

void ChatViewController::runCoalescedRender() {
  // Cleared before the work below, so that a change reported during this render schedules another
  // one instead of being dropped.
  renderPending_ = false;
  pendingRenderWorkItem_ = {};
  ++coalescedRenderCount_;
  // Must run before renderMessages: it finds the unseen messages by comparing the store with
  // renderedDisplayRows_, which the render replaces.
  countUnseenIncomingMessages();
  acknowledgeReadIfNeeded();
  refreshQuoteDraft();
  renderMessages(true, pendingFocusedMessageId_);
  // The focus is kept until its message is among the rendered rows, so a message that loads late
  // is still scrolled to by a later render.
  if (pendingFocusedMessageId_ >= 1) {
    for (const ChatDisplayRow& row : renderedDisplayRows_) {
      if (row.kind == ChatDisplayRow::Kind::message &&
          row.display.messageId == pendingFocusedMessageId_) {
        pendingFocusedMessageId_ = 0;
        break;
      }
    }
  }
}

void ChatViewController::countUnseenIncomingMessages() {
  // While an earlier page is loading, its old messages would be missing from the shown rows too
  // and would be counted as new. Near the bottom nothing counts as unseen.
  if (!didRenderInitialMessages_ || isLoadingEarlierMessages_ || isNearBottom()) return;
  const std::set<std::string> shown = MessageIdentitiesOf(renderedDisplayRows_);
  int64_t unseen = 0;
  for (const ChatDisplayRow& row : makeDisplayRows(storedMessages())) {
    // With 101 to 130 shown and incoming 131 and 132 in the store, the count rises by 2; outgoing
    // messages and day rows add nothing.
    if (row.kind == ChatDisplayRow::Kind::message && !row.display.isOutgoing &&
        shown.count(rowIdentity(row)) == 0) {
      ++unseen;
    }
  }
  if (unseen < 1) return;
  navigationUnreadCount_ += unseen;
  updateNavigationUnreadBadge();
}

// Rebuilds the preview from the stored message with the same messageUid and touches the view only
// if it differs. If that message is no longer stored, the draft stays as it was.
void ChatViewController::refreshQuoteDraft() {
  if (!quoteDraft_) return;
  for (const QuorvelDisplayMessage& message : storedMessages()) {
    if (message.messageUid != quoteDraft_->messageUid) continue;
    QuorvelQuotePreview fresh = quotePreviewOf(message);
    if (!(fresh == *quoteDraft_)) {
      quoteDraft_ = std::move(fresh);
      updateQuoteDraftView();
    }
    return;
  }
}

void ChatViewController::renderMessages(bool followLatest, int64_t focusMessageId) {
  // Both answers are taken before the rows change, since added rows move the bottom away and
  // isNearBottom would then judge the new content. Someone typing is kept at the newest message
  // unless they scrolled away. The paging callers pass false for followLatest, which turns both
  // off.
  const bool wishesLatest =
      followLatest && ((textView_->isFirstResponder() && !personScrolledAway_) ||
                       shouldScrollToLatestAfterInitialLoad_ || isNearBottom());
  const bool atBottom = followLatest && isNearBottom();
  UIView::performWithoutAnimation([&] {
    std::vector<ChatDisplayRow> rows = makeDisplayRows(storedMessages());
    // The composer, placeholder and header below are updated even when the rows are equal; only
    // the table work is skipped.
    const bool unchanged = rows == renderedDisplayRows_;
    updateComposerState();
    // Over an empty text view only: a read-only channel shows its notice instead.
    placeholderLabel_->setHidden(!textView_->text().empty() || textView_->isHidden());
    updateConversationHeader();

    bool newMessage = false;
    bool resized = false;
    if (unchanged) {
      if (focusMessageId < 1) return;
    } else {
      // Must come before the rows are applied, as the first reload makes cells for the offset it
      // finds.
      if (!didRenderInitialMessages_ && wishesLatest && focusMessageId < 1 &&
          renderedDisplayRows_.empty()) {
        startNearLastRows(rows);
      }
      const double heightBefore = tableView_->contentSize().height;
      newMessage = applyDisplayRows(std::move(rows));
      // A row shown at the bottom that changed its height in place keeps
      // the newest message in view as a new one would.
      resized = atBottom && tableView_->contentSize().height != heightBefore;
      if (focusMessageId < 1 && !newMessage && !resized) return;
    }
    if (focusMessageId >= 1) {
      for (size_t i = 0; i < renderedDisplayRows_.size(); ++i) {
        const ChatDisplayRow& row = renderedDisplayRows_[i];
        if (row.kind != ChatDisplayRow::Kind::message || row.display.messageId != focusMessageId) {
          continue;
        }
        // Rows just applied need their layout before the scroll can find the right place. Focus
        // wins over following the newest message, and clearing the two initial-load fields keeps a
        // later render from pulling the list away again.
        tableView_->layoutIfNeeded();
        tableView_->scrollToRowAt({0, int(i)}, UITableViewScrollPosition::top, false);
        initialFirstUnreadMessageId_ = 0;
        shouldScrollToLatestAfterInitialLoad_ = false;
        return;
      }
      // The focused message is not loaded. Only a new message goes on to the follow-latest step; a
      // changed height alone does not.
      if (!newMessage) return;
    }
    if (!(wishesLatest || resized) || renderedDisplayRows_.empty()) return;
    tableView_->layoutIfNeeded();
    scrollToLatestMessage();
    shouldScrollToLatestAfterInitialLoad_ = false;
  });
}

void ChatViewController::startNearLastRows(const std::vector<ChatDisplayRow>& rows) {
  // Where the last rows stand by their estimated heights: the first load
  // then makes and measures cells for them alone, not for the first rows
  // that the scroll to the newest message would put away at once.
  double height = 0;
  for (const ChatDisplayRow& row : rows) {
    height += row.kind == ChatDisplayRow::Kind::date ? QuorvelDateSeparatorCell::kRowHeight
                                                     : tableView_->estimatedRowHeight();
  }
  // With estimates adding up to 2000 points and a table 600 high, the list starts at 1400. Rows
  // that fit the table give zero or less and leave the offset alone.
  const double y = height - tableView_->bounds().height;
  if (y > 0) tableView_->setContentOffset({tableView_->contentOffset().x, y}, false);
}

void ChatViewController::updateTableWithoutAnimation(const std::function<void()>& update) {
  // The earlier setting is put back rather than animations simply switched on, so a caller that
  // had them off keeps them off. The layout runs inside the block so that it is not animated
  // either.
  const bool wereEnabled = UIView::areAnimationsEnabled();
  UIView::setAnimationsEnabled(false);
  UIView::performWithoutAnimation([&] {
    update();
    tableView_->layoutIfNeeded();
  });
  UIView::setAnimationsEnabled(wereEnabled);
}

// Returns whether a message row has an identity the table did not show before; new day rows or
// changed contents do not count. Depending on the identities, the table is reloaded, refreshed in
// place, appended to, or changed in one batch.
bool ChatViewController::applyDisplayRows(std::vector<ChatDisplayRow> rows) {
  const std::vector<std::string> oldIdentities = IdentitiesOf(renderedDisplayRows_);
  const std::vector<std::string> newIdentities = IdentitiesOf(rows);
  const std::set<std::string> oldSet(oldIdentities.begin(), oldIdentities.end());
  bool newMessage = false;
  for (const ChatDisplayRow& row : rows) {
    if (row.kind == ChatDisplayRow::Kind::message && oldSet.count(rowIdentity(row)) == 0) {
      newMessage = true;
      break;
    }
  }
  const bool hadRows = !renderedDisplayRows_.empty();
  // The table asks for row counts and cells during the update below, so the new rows have to be in
  // place first. The old identities and hadRows were taken above for that reason.
  renderedDisplayRows_ = std::move(rows);

  updateTableWithoutAnimation([&] {
    if (!hadRows) {
      tableView_->reloadData();
      return;
    }
    if (oldIdentities == newIdentities) {
      refreshVisibleMessageCells();
      return;
    }
    const ContactsRowDifference difference =
        ContactsRowDifference::between(oldIdentities, newIdentities);
    // The size check has to come first, as std::equal reads as many new identities as there are
    // old ones. Old day, 101, 102 and new day, 101, 102, 103 gives a single insertion at row 3.
    const bool appendedOnly =
        newIdentities.size() >= oldIdentities.size() &&
        std::equal(oldIdentities.begin(), oldIdentities.end(), newIdentities.begin());
    if (appendedOnly) {
      // Only the new rows are made and measured; those shown keep their
      // cells and heights.
      if (!difference.insertions.empty()) {
        std::vector<NSIndexPath> appended;
        appended.reserve(newIdentities.size() - oldIdentities.size());
        for (size_t row = oldIdentities.size(); row < newIdentities.size(); ++row) {
          appended.push_back({0, int(row)});
        }
        tableView_->insertRows(appended, UITableViewRowAnimation::none);
        tableView_->layoutIfNeeded();
      }
      refreshVisibleMessageCells();
      return;
    }
    // The toolkit's batch has no moves: a moved row leaves its old place
    // and is inserted at its new one within the same update.
    std::vector<NSIndexPath> deletions;
    // Deletions hold positions in the old rows, insertions positions in the new ones: a move from
    // 5 to 2 deletes row 5 and inserts row 2.
    std::vector<NSIndexPath> insertions;
    for (const auto& [from, to] : difference.moves) {
      deletions.push_back({0, from});
      insertions.push_back({0, to});
    }
    for (int row : difference.removals) deletions.push_back({0, row});
    for (int row : difference.insertions) insertions.push_back({0, row});
    // Moves and removals were collected separately, so both lists need sorting. Sorting through
    // reverse iterators puts deletions in descending order: 2, 7, 4 becomes 7, 4, 2.
    std::sort(deletions.rbegin(), deletions.rend());
    std::sort(insertions.begin(), insertions.end());
    tableView_->performBatchUpdates([&] {
      if (!deletions.empty()) tableView_->deleteRows(deletions, UITableViewRowAnimation::none);
      if (!insertions.empty()) tableView_->insertRows(insertions, UITableViewRowAnimation::none);
    });
    // Rows that kept their identity were neither deleted nor inserted, yet their contents may
    // differ, so those in view are configured again.
    refreshVisibleMessageCells();
  });
  return newMessage;
}

// Rows out of view need nothing here: cellForRowAt configures them from renderedDisplayRows_ when
// they are next asked for.
void ChatViewController::refreshVisibleMessageCells() {
  const std::vector<NSIndexPath> visible = tableView_->indexPathsForVisibleRows();
  if (visible.empty()) return;
  std::vector<NSIndexPath> changed;
  UIView::performWithoutAnimation([&] {
    for (const NSIndexPath& path : visible) {
      if (path.row < 0 || size_t(path.row) >= renderedDisplayRows_.size()) continue;
      const ChatDisplayRow& row = renderedDisplayRows_[size_t(path.row)];
      if (row.kind != ChatDisplayRow::Kind::message) continue;
      auto* cell = dynamic_cast<QuorvelMessageCell*>(tableView_->cellForRowAt(path).get());
      if (cell == nullptr) continue;
      // A true result marks the row for measuring again; with none marked, the layout pass is
      // skipped.
      if (configureMessageCell(*cell, row.display, row.index)) changed.push_back(path);
    }
    if (changed.empty()) return;
    // The heights of the changed rows are measured again without making
    // them anew; the others stand, as measuring every row in view would
    // be most of a render's cost.
    tableView_->remeasureRows(changed);
    tableView_->layoutIfNeeded();
  });
}

// No cell is touched here: the rows take up the new state from the store's messages at the next
// render.
void ChatViewController::handleMessageDeliveryUpdated() {
  store()->loadMessages(conversation_, std::nullopt, false, true);
}

void ChatViewController::handleMessageReadUpdated() {
  store()->loadMessages(conversation_, std::nullopt, false, true);
}

int ChatViewController::numberOfRowsInSection(UITableView&, int section) {
  return section == 0 ? int(renderedDisplayRows_.size()) : 0;
}

// Only date rows have a fixed height. For a message row, or a path beyond the rows, no value is
// given and the height is left to the table.
std::optional<double> ChatViewController::heightForRowAt(UITableView&, const NSIndexPath& path) {
  if (path.row < 0 || size_t(path.row) >= renderedDisplayRows_.size()) return std::nullopt;
  if (renderedDisplayRows_[size_t(path.row)].kind == ChatDisplayRow::Kind::date) {
    return QuorvelDateSeparatorCell::kRowHeight;
  }
  return std::nullopt;
}

std::shared_ptr<UITableViewCell> ChatViewController::cellForRowAt(UITableView& table,
                                                                  const NSIndexPath& path) {
  if (path.row < 0 || size_t(path.row) >= renderedDisplayRows_.size()) return nullptr;
  const ChatDisplayRow& row = renderedDisplayRows_[size_t(path.row)];
  if (row.kind == ChatDisplayRow::Kind::date) {
    auto cell = table.dequeueReusableCell(QuorvelDateSeparatorCell::kReuseIdentifier, path);
    if (auto* day = dynamic_cast<QuorvelDateSeparatorCell*>(cell.get())) {
      // The unread marker is a date row with its own text, so day rows and the marker share this
      // cell and this call.
      day->configureUnreadMarker(row.dateText);
    }
    return cell;
  }
  auto cell = table.dequeueReusableCell(QuorvelMessageCell::kReuseIdentifier, path);
  if (auto* message = dynamic_cast<QuorvelMessageCell*>(cell.get())) {
    // A reused cell may still hold another message, so it is configured before it is handed back.
    // The result matters only for cells already on screen and is not used here.
    configureMessageCell(*message, row.display, row.index);
  }
  return cell;
}
