// What a message row offers beyond a tap: the menu of a long press or a
// right click (retry, copy, recall, quote, forward, delete, each only while
// the store allows it, delete and recall after a confirmation) and the swipe
// that quotes it. The store looks at its rules again when an action runs,
// since the menu may have been open for a while.
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/graphics/image.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/pasteboard.h"

using namespace platform::uikit;

namespace {

// Puts the code in full-width brackets behind the prefix: "撤回失败" and -403 give "撤回失败（-403）".
std::string FailureText(const std::string& prefix, int64_t code) {
  return prefix + "（" + std::to_string(code) + "）";
}

}  // namespace

std::optional<UIContextMenuConfiguration> ChatViewController::contextMenuConfigurationForRowAt(
    UITableView&, const NSIndexPath& row) {
  // The sign is tested before the cast, because -1 turned into a size_t would be a huge index.
  if (row.row < 0) return std::nullopt;
  return messageContextMenuConfiguration(size_t(row.row));
}

std::optional<UISwipeActionsConfiguration>
ChatViewController::leadingSwipeActionsConfigurationForRowAt(UITableView&, const NSIndexPath& row) {
  // Same order as for the menu: refuse a negative row first, convert afterwards.
  if (row.row < 0) return std::nullopt;
  return quoteSwipeActions(size_t(row.row));
}

std::optional<UIContextMenuConfiguration> ChatViewController::messageContextMenuConfiguration(
    size_t row) {
  // The index counts rendered rows, day rows included, and one past the end gets no menu instead
  // of an access out of range.
  if (row >= renderedDisplayRows_.size()) return std::nullopt;
  const ChatDisplayRow& shown = renderedDisplayRows_[row];
  // Day rows carry no message to act on, and a recalled, deleted or undelivered message has just a
  // notice left to show. Returning nothing keeps the menu from opening at all, where an empty menu
  // would still be a menu.
  if (shown.kind != ChatDisplayRow::Kind::message ||
      QuorvelMessageCell::isRedactedKind(shown.display.contentKind)) {
    return std::nullopt;
  }
  UIContextMenuConfiguration configuration;
  configuration.menu = makeMessageMenu(shown.display);
  return configuration;
}

// Starts from the three entries that each message row offers and adds the others around them, so
// the order of the steps below decides the order on screen. For an own text sent a minute ago,
// "删除" goes to the end and "撤回" to the second place: 复制, 撤回, 引用, 转发, 删除.
UIMenu ChatViewController::makeMessageMenu(const QuorvelDisplayMessage& message) {
  std::weak_ptr<ChatViewController> weak = weakSelf();
  // This helper may capture by reference because it is used up before the function returns.
  const auto action = [&weak, &message](
                          const char* title, const char* symbol,
                          void (ChatViewController::*run)(const QuorvelDisplayMessage&),
                          bool destructive = false) {
    // The handler runs much later, when the row may have been rendered anew, so it holds its own
    // copy of the message. The weak pointer keeps an open menu from holding the screen alive.
    return UIAction::make(
        title, UIImage::systemImageNamed(symbol),
        [weak, message, run](UIAction&) {
          if (auto screen = weak.lock()) ((*screen).*run)(message);
        },
        destructive);
  };
  UIMenu menu;
  menu.children = {
      action("复制", "doc.on.doc", &ChatViewController::copyMessageText),
      action("引用", "quote.bubble", &ChatViewController::setQuoteDraft),
      action("转发", "arrowshape.turn.up.right", &ChatViewController::presentForwardPicker),
  };
  QuorvelSessionStore& s = *store();
  if (s.canRetryFailedMessage(message)) {
    menu.children.insert(menu.children.begin(),
                         action("重试", "arrow.clockwise", &ChatViewController::retryMessage));
  }
  if (s.canManageMessage(message, conversation_)) {
    menu.children.push_back(
        action("删除", "trash", &ChatViewController::confirmDeleteMessage, true));
  }
  if (s.canRecallMessage(message, conversation_)) {
    // The position is counted after "重试" may have gone in front. Without it "撤回" follows "复制";
    // with it, it would stand between "重试" and "复制". The place exists in either case, since three
    // entries are there from the start.
    menu.children.insert(
        menu.children.begin() + 1,
        action("撤回", "arrow.uturn.backward", &ChatViewController::confirmRecallMessage));
  }
  return menu;
}

void ChatViewController::copyMessageText(const QuorvelDisplayMessage& message) {
  // A message without text (a picture, a file) leaves the clipboard with what
  // the user put there before, and claims no copy.
  if (message.text.empty()) return;
  UIPasteboard::generalPasteboard().setString(message.text);
  showToast("已复制消息");
}

void ChatViewController::retryMessage(const QuorvelDisplayMessage& message) {
  // The code is dropped: a failed retry gets the same toast whether the service or the store
  // refused it, and a successful one says nothing.
  store()->retryFailedMessage(
      message, conversation_,
      reportActionResult([](ChatViewController& screen, int64_t, bool failed) {
        if (failed) screen.showRetryFailure();
      }));
}

void ChatViewController::showRetryFailure() { showToast("消息重试失败"); }

void ChatViewController::confirmDeleteMessage(const QuorvelDisplayMessage& message) {
  // Asked before the sheet is built, so a message that may no longer be deleted gets a toast and
  // no question.
  if (!store()->canManageMessage(message, conversation_)) {
    showToast("无权限删除此消息");
    return;
  }
  // The screen holds the sheet while it is presented and the sheet holds this handler; a strong
  // pointer here would close the circle.
  std::weak_ptr<ChatViewController> weak = weakSelf();
  auto sheet = UIAlertController::make("删除消息", "确认删除这条消息？",
                                       UIAlertControllerStyle::actionSheet);
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  sheet->addAction(
      UIAlertAction::make("删除", UIAlertActionStyle::destructive, [weak, message](UIAlertAction&) {
        if (auto screen = weak.lock()) screen->deleteMessage(message);
      }));
  present(sheet, true);
}

void ChatViewController::deleteMessage(const QuorvelDisplayMessage& message) {
  store()->deleteMessage(
      message, conversation_,
      reportActionResult([](ChatViewController& screen, int64_t code, bool failed) {
        screen.showDeleteResult(code, failed);
      }));
}

void ChatViewController::showDeleteResult(int64_t code, bool failed) {
  // The row goes with the store's reload; success says nothing more.
  if (failed) showToast(FailureText("删除失败", code));
}

void ChatViewController::confirmRecallMessage(const QuorvelDisplayMessage& message) {
  // A yes here covers this moment alone. The time allowed for a recall can still run out while the
  // sheet is open, so the store's later answer is reported as well.
  if (!store()->canRecallMessage(message, conversation_)) {
    showToast("无权限撤回此消息");
    return;
  }
  std::weak_ptr<ChatViewController> weak = weakSelf();
  auto sheet = UIAlertController::make("撤回消息", "确认撤回这条消息？",
                                       UIAlertControllerStyle::actionSheet);
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  sheet->addAction(
      UIAlertAction::make("撤回", UIAlertActionStyle::destructive, [weak, message](UIAlertAction&) {
        if (auto screen = weak.lock()) screen->recallMessage(message);
      }));
  present(sheet, true);
}

void ChatViewController::recallMessage(const QuorvelDisplayMessage& message) {
  // The store refuses with -403 when the time ran out while the sheet was
  // open, and with -1 when the message or the IM service is gone.
  store()->recallMessage(
      message, conversation_,
      reportActionResult([](ChatViewController& screen, int64_t code, bool failed) {
        screen.showRecallResult(code, failed);
      }));
}

void ChatViewController::showRecallResult(int64_t code, bool failed) {
  // Unlike a deletion, a recall that worked is announced too.
  showToast(failed ? FailureText("撤回失败", code) : "已撤回消息");
}

// Wraps a report so that the store can keep it as a plain callback. Each answer is queued on the
// main queue, so the report never runs inside the store's own call, even if the store answers at
// once. The screen is locked inside the queued block and not before: if it goes away in the
// meantime the report is skipped, and the strong pointer lives just as long as the report runs.
std::function<void(int64_t, bool)> ChatViewController::reportActionResult(
    std::function<void(ChatViewController&, int64_t, bool)> report) {
  std::weak_ptr<ChatViewController> weak = weakSelf();
  return [weak, report = std::move(report)](int64_t code, bool failed) {
    // The report is copied into the block, not moved, so the callback stays usable if it is called
    // again.
    platform::dispatch::MainQueue().Async([weak, report, code, failed] {
      if (auto screen = weak.lock()) report(*screen, code, failed);
    });
  };
}

std::optional<UISwipeActionsConfiguration> ChatViewController::quoteSwipeActions(size_t row) {
  if (row >= renderedDisplayRows_.size()) return std::nullopt;
  const ChatDisplayRow& shown = renderedDisplayRows_[row];
  // Stricter than the menu: without a server id, a messageUid below 1, there is no swipe, whereas
  // the menu keeps "引用" and leaves it to setQuoteDraft to explain the refusal.
  if (shown.kind != ChatDisplayRow::Kind::message || shown.display.messageUid < 1 ||
      QuorvelMessageCell::isRedactedKind(shown.display.contentKind)) {
    return std::nullopt;
  }
  std::weak_ptr<ChatViewController> weak = weakSelf();
  // A copy, because shown refers into renderedDisplayRows_, which a new render may replace before
  // the swipe is completed.
  const QuorvelDisplayMessage message = shown.display;
  auto quote = UIContextualAction::make(
      UIContextualActionStyle::normal, "引用",
      [weak, message](UIContextualAction&, UIView&, UIContextualAction::Completion done) {
        if (auto screen = weak.lock()) screen->quoteFromSwipe(message);
        // Completion is reported even when the screen is gone, so that the platform can close the
        // swiped row. The callback may be empty, hence the test.
        if (done) done(true);
      });
  quote->image = UIImage::systemImageNamed("arrowshape.turn.up.left");
  quote->backgroundColor = Theme::accent();
  UISwipeActionsConfiguration configuration;
  configuration.actions = {quote};
  // A full swipe runs the first action in the list, which is why the quote has to stay in front if
  // others are ever added.
  configuration.performsFirstActionWithFullSwipe = true;
  return configuration;
}

void ChatViewController::quoteFromSwipe(const QuorvelDisplayMessage& message) {
  setQuoteDraft(message);
}
