// The row actions of the conversation list: pin, silence, mark read and
// delete, by context menu and by swipe. Each works on the row's item as it
// was when the menu or swipe began, and holds the screen weakly.
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/ConversationList/ConversationViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/alert_controller.h"

using namespace platform::uikit;

namespace {

// Puts the code behind the prefix in full-width parentheses, so "置顶操作失败" with 5 reads "置顶操作失败（5）".
std::string FailureText(const std::string& prefix, int64_t code) {
  return prefix + "（" + std::to_string(code) + "）";
}

// Searches the store's rows as they are now, not the ones the screen last rendered, and hands back
// a copy; nullopt means the conversation is no longer listed. Mark read and delete both judge
// their outcome by it.
std::optional<QuorvelConversationItem> StoredRow(QuorvelSessionStore& store,
                                                 const std::string& key) {
  for (const QuorvelConversationItem& item : store.conversations.get()) {
    if (item.id() == key) return item;
  }
  return std::nullopt;
}

}  // namespace

// The wanted state is the opposite of the item passed in, not of the store's present row: an item
// copied while unpinned asks for a pin even if the row was pinned in the meantime.
void ConversationViewController::togglePinned(const QuorvelConversationItem& item) {
  const bool pinned = !item.isTop;
  // The answer may come after the screen has gone, so the callback keeps no strong reference and
  // then simply toasts nothing. The pointer is of the base class, hence the cast back once it is
  // locked.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The wanted state is captured along with the screen, so the success toast names what was asked
  // for rather than what a later change made of the row.
  store()->setConversationPinned(item, pinned, [weak, pinned](int64_t code, bool failed) {
    auto screen = std::static_pointer_cast<ConversationViewController>(weak.lock());
    if (!screen) return;
    if (failed) return screen->showToast(FailureText("置顶操作失败", code));
    screen->showToast(pinned ? "已置顶" : "已取消置顶");
  });
}

// Works as togglePinned does, on the silent flag. Turning silence off is announced as
// notifications turned on.
void ConversationViewController::toggleSilent(const QuorvelConversationItem& item) {
  const bool silent = !item.isSilent;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  store()->setConversationSilent(item, silent, [weak, silent](int64_t code, bool failed) {
    auto screen = std::static_pointer_cast<ConversationViewController>(weak.lock());
    if (!screen) return;
    if (failed) return screen->showToast(FailureText("免打扰操作失败", code));
    screen->showToast(silent ? "已开启免打扰" : "已开启通知");
  });
}

// The store's call reports nothing: its result is read back from the rows
// it rebuilt, so that a mark that did not take is not announced as done.
bool ConversationViewController::markRead(const QuorvelConversationItem& item, bool toastSuccess) {
  QuorvelSessionStore& s = *store();
  // Without an IM service there is no operation to take a code from, so -1 is shown in its place
  // and the store is not called.
  if (s.nativeIM().imService() == nullptr) {
    showToast(FailureText("标记已读失败", -1));
    return false;
  }
  // The rows are read on the very next line, so this relies on the store having rebuilt them by
  // the time the call returns.
  s.loadMessages(item, std::nullopt, true, true);
  std::optional<QuorvelConversationItem> row = StoredRow(s, item.id());
  // The fresh row decides, since |item| still holds the count from before. With 3 unread in the
  // item, a rebuilt row of 0 is a success and one of 2 a failure; a conversation no longer listed
  // has nothing unread and counts as read.
  if (row && row->unreadCount > 0) {
    showToast("标记已读失败");
    return false;
  }
  if (toastSuccess) showToast("已标记为已读");
  return true;
}

// Only asks: nothing is deleted until the destructive action is chosen, and cancel carries no
// handler.
void ConversationViewController::confirmDelete(const QuorvelConversationItem& item) {
  auto sheet = UIAlertController::make("删除会话", "确认删除这条会话吗？",
                                       UIAlertControllerStyle::actionSheet);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  // The handler captures its own copy of the item, because the sheet outlives this call and the
  // reference passed in may not.
  sheet->addAction(
      UIAlertAction::make("删除", UIAlertActionStyle::destructive, [weak, item](UIAlertAction&) {
        if (auto screen = std::static_pointer_cast<ConversationViewController>(weak.lock())) {
          screen->deleteConversation(item);
        }
      }));
  present(sheet, true);
}

// As with mark read, the outcome is what the reloaded rows show: a
// conversation still listed was not deleted.
void ConversationViewController::deleteConversation(const QuorvelConversationItem& item) {
  QuorvelSessionStore& s = *store();
  if (s.nativeIM().imService() == nullptr) return showToast(FailureText("删除会话失败", -1));
  // The rows are searched right after this call, so as in markRead they must be reloaded before it
  // returns.
  s.deleteConversation(item, true);
  showToast(StoredRow(s, item.id()) ? "删除会话失败" : "会话已删除");
}

// A row that itemAt cannot resolve gets no menu. Otherwise the titles, the symbols and the actions
// all come from one copy of the item.
std::optional<UIContextMenuConfiguration>
ConversationViewController::contextMenuConfigurationForRowAt(UITableView&, const NSIndexPath& row) {
  std::optional<QuorvelConversationItem> found = itemAt(row);
  if (!found) return std::nullopt;
  const QuorvelConversationItem item = *found;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Wraps a captureless lambda, passed as a plain function pointer, into a menu handler that owns
  // the item and runs only while the screen exists. The four actions below thus share one lifetime
  // check.
  const auto act =
      [weak, item](void (*run)(ConversationViewController&, const QuorvelConversationItem&)) {
        return [weak, item, run](UIAction&) {
          if (auto screen = std::static_pointer_cast<ConversationViewController>(weak.lock())) {
            run(*screen, item);
          }
        };
      };
  UIContextMenuConfiguration configuration;
  // Titles follow the flags of the copied item, and the toggles negate the flags of that same
  // copy. A pinned row offers "取消置顶" and choosing it asks for unpinned, even if the store's row
  // changes while the menu is open.
  configuration.menu.children = {
      UIAction::make(item.isTop ? "取消置顶" : "置顶",
                     UIImage::systemImageNamed(item.isTop ? "pin.slash" : "pin"),
                     act([](ConversationViewController& s, const QuorvelConversationItem& i) {
                       s.togglePinned(i);
                     })),
      UIAction::make(item.isSilent ? "开启通知" : "免打扰",
                     UIImage::systemImageNamed(item.isSilent ? "bell" : "bell.slash"),
                     act([](ConversationViewController& s, const QuorvelConversationItem& i) {
                       s.toggleSilent(i);
                     })),
      UIAction::make("标记已读", UIImage::systemImageNamed("checkmark.circle"),
                     act([](ConversationViewController& s, const QuorvelConversationItem& i) {
                       // From the menu a success is toasted as well; the swipe passes false.
                       s.markRead(i, true);
                     })),
      UIAction::make("删除", UIImage::systemImageNamed("trash"),
                     act([](ConversationViewController& s, const QuorvelConversationItem& i) {
                       // Goes through the confirmation sheet, never straight to
                       // deleteConversation.
                       s.confirmDelete(i);
                     }),
                     true),
  };
  return configuration;
}

namespace {

// A swipe action that runs |run| on the screen, when it still exists, and
// closes the swipe at once without waiting for the store.
std::shared_ptr<UIContextualAction> SwipeAction(UIContextualActionStyle style, std::string title,
                                                UIColor color, std::weak_ptr<UIViewController> weak,
                                                QuorvelConversationItem item,
                                                void (*run)(ConversationViewController&,
                                                            const QuorvelConversationItem&)) {
  auto action = UIContextualAction::make(
      style, std::move(title),
      [weak, item, run](UIContextualAction&, UIView&, UIContextualAction::Completion done) {
        if (auto screen = std::static_pointer_cast<ConversationViewController>(weak.lock())) {
          run(*screen, item);
        }
        // Reports true whether or not the screen was still there and whatever the action achieved;
        // failures reach the user as toasts. The completion may be empty, so it is tested before
        // the call.
        if (done) done(true);
      });
  action->backgroundColor = color;
  return action;
}

}  // namespace

std::optional<UISwipeActionsConfiguration>
ConversationViewController::leadingSwipeActionsConfigurationForRowAt(UITableView&,
                                                                     const NSIndexPath& row) {
  std::optional<QuorvelConversationItem> item = itemAt(row);
  if (!item) return std::nullopt;
  UISwipeActionsConfiguration configuration;
  // Each action gets its own copy of the item and its own weak pointer, as they may run after this
  // method has returned. The silence titles are not all those of the menu: a silent row shows "通知"
  // here and "开启通知" there.
  configuration.actions = {
      SwipeAction(UIContextualActionStyle::normal, item->isTop ? "取消置顶" : "置顶",
                  Theme::accent(), weak_from_this(), *item,
                  [](ConversationViewController& s, const QuorvelConversationItem& i) {
                    s.togglePinned(i);
                  }),
      SwipeAction(UIContextualActionStyle::normal, item->isSilent ? "通知" : "免打扰",
                  Theme::textSecondary(), weak_from_this(), *item,
                  [](ConversationViewController& s, const QuorvelConversationItem& i) {
                    s.toggleSilent(i);
                  }),
  };
  return configuration;
}

std::optional<UISwipeActionsConfiguration>
ConversationViewController::trailingSwipeActionsConfigurationForRowAt(UITableView&,
                                                                      const NSIndexPath& row) {
  std::optional<QuorvelConversationItem> item = itemAt(row);
  if (!item) return std::nullopt;
  UISwipeActionsConfiguration configuration;
  configuration.actions = {
      SwipeAction(UIContextualActionStyle::destructive, "删除", UIColor::systemRed(),
                  weak_from_this(), *item,
                  [](ConversationViewController& s, const QuorvelConversationItem& i) {
                    // The swipe closes as soon as the sheet has been asked for, so the row stays
                    // until the deletion is confirmed.
                    s.confirmDelete(i);
                  }),
      SwipeAction(UIContextualActionStyle::normal, "已读", Theme::accent(), weak_from_this(), *item,
                  [](ConversationViewController& s, const QuorvelConversationItem& i) {
                    // False keeps a successful mark quiet; a failed one is still toasted.
                    s.markRead(i, false);
                  }),
  };
  return configuration;
}
