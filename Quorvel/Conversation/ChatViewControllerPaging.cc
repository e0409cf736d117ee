// Earlier messages come in pages as the list nears its top. The table's
// height and offset are remembered when a page is asked for, so that the
// messages that were on screen stay where they were once the page sits
// above them. A list that opened at an anchor (the first unread message)
// takes the pages after it as it nears its bottom, until the newest.
#include <string>

#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"

using namespace platform::uikit;

namespace {

// How far above the top of the content the list may be scrolled away and
// still ask for the page before it.
constexpr double kPagingDistance = 32;

}  // namespace

void ChatViewController::handleMessageListScroll(UIScrollView& scrollView) {
  if (&scrollView != tableView_.get()) return;
  // Scrolls during the first render come before the table has its size.
  if (!didRenderInitialMessages_) return;
  if (scrollView.isDragging()) personScrolledAway_ = !isNearBottom();
  if (isNearBottom()) {
    acknowledgeReadIfNeeded();
    loadLaterMessagesIfNeeded();
  }
  if (isLoadingEarlierMessages_ || reachedMessageHistoryStart_) return;
  UITableView& table = *tableView_;
  if (table.contentOffset().y > kPagingDistance - table.adjustedContentInset().top) return;

  int64_t anchor = 0;
  for (const QuorvelDisplayMessage& message : storedMessages()) {
    if (message.messageId > 0) {
      anchor = message.messageId;
      break;
    }
  }
  if (anchor == 0) return;

  isLoadingEarlierMessages_ = true;
  const double height = table.contentSize().height;
  const CGPoint offset = table.contentOffset();
  std::weak_ptr<ChatViewController> weak = weakSelf();
  std::shared_ptr<QuorvelSessionStore> s = store();
  const std::string key = conversation_.id();
  std::weak_ptr<QuorvelSessionStore> weakStore = s;
  s->loadEarlierMessages(conversation_, anchor, messageHistoryPageSize,
                         [weak, weakStore, key, height, offset](int64_t added) {
                           // The store answers nothing added both when there is nothing older
                           // and when a load of this conversation's page is already running;
                           // only the running load still holds the conversation's mark.
                           std::shared_ptr<QuorvelSessionStore> held = weakStore.lock();
                           const bool busy =
                               added < 1 && held &&
                               held->loadingEarlierMessagesConversationIds.get().count(key) != 0;
                           deliverEarlierMessages(weak, added, busy, height, offset);
                         });
}

void ChatViewController::deliverEarlierMessages(std::weak_ptr<ChatViewController> screen,
                                                int64_t added, bool busy, double height,
                                                CGPoint offset) {
  platform::dispatch::MainQueue().Async([screen, added, busy, height, offset] {
    if (auto shown = screen.lock()) {
      shown->handleEarlierMessagesLoaded(added, busy, height, offset.x, offset.y);
    }
  });
}

void ChatViewController::handleEarlierMessagesLoaded(int64_t added, bool busy, double height,
                                                     double offsetX, double offsetY) {
  // A refusal while another load runs says nothing about the history: the
  // next scroll near the top asks again.
  if (busy || added < 1) {
    isLoadingEarlierMessages_ = false;
    if (!busy) reachedMessageHistoryStart_ = true;
    return;
  }
  // Still loading while the rows change and the offset is put back: the
  // scrolls on the way see the old offset near the top and must not ask.
  UIView::performWithoutAnimation([this] { renderMessages(false, 0); });
  view()->layoutIfNeeded();
  UITableView& table = *tableView_;
  table.layoutIfNeeded();
  table.setContentOffset({offsetX, offsetY + (table.contentSize().height - height)}, false);
  isLoadingEarlierMessages_ = false;
}

void ChatViewController::loadLaterMessagesIfNeeded() {
  if (isLoadingLaterMessages_ || reachedMessageHistoryEnd_) return;
  const std::vector<QuorvelDisplayMessage>& messages = storedMessages();
  int64_t anchor = 0;
  for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
    if (message->messageId > 0) {
      anchor = message->messageId;
      break;
    }
  }
  if (anchor == 0) return;
  isLoadingLaterMessages_ = true;
  std::weak_ptr<ChatViewController> weak = weakSelf();
  store()->loadLaterMessages(conversation_, anchor, messageHistoryPageSize, [weak](int64_t added) {
    platform::dispatch::MainQueue().Async([weak, added] {
      if (auto shown = weak.lock()) shown->handleLaterMessagesLoaded(added);
    });
  });
}

void ChatViewController::handleLaterMessagesLoaded(int64_t added) {
  if (added < 1) {
    reachedMessageHistoryEnd_ = true;
    isLoadingLaterMessages_ = false;
    return;
  }
  // The page goes below what is read now: the list must not follow it to
  // its end, which would pass a hundred messages by unseen.
  UIView::performWithoutAnimation([this] { renderMessages(false, 0); });
  isLoadingLaterMessages_ = false;
}
