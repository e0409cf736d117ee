#include "Quorvel/Conversation/Support/QuorvelMessageForwarding.h"

#include <memory>

#include "Quorvel/Conversation/Support/QuorvelPickerSheets.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

namespace {

std::weak_ptr<BaseViewController> WeakScreen(BaseViewController& screen) {
  return std::static_pointer_cast<BaseViewController>(screen.shared_from_this());
}

}  // namespace

void QuorvelPresentForwardPicker(BaseViewController& screen, const QuorvelDisplayMessage& message) {
  std::weak_ptr<BaseViewController> weak = WeakScreen(screen);
  auto sheet = makeForwardConversationPickerSheet(
      screen.store(), [weak, message](const QuorvelConversationItem& target) {
        if (auto opener = weak.lock()) QuorvelForwardMessage(*opener, message, target);
      });
  screen.present(sheet, true);
}

void QuorvelForwardMessage(BaseViewController& screen, const QuorvelDisplayMessage& message,
                           const QuorvelConversationItem& target) {
  std::weak_ptr<BaseViewController> weak = WeakScreen(screen);
  // The store refuses at once while not connected (leaving "IM 服务尚未连接"
  // for the tab bar's alert) and otherwise answers on the main queue.
  screen.store()->forwardMessage(message, target, [weak](int64_t, bool failed) {
    if (auto opener = weak.lock()) opener->showToast(failed ? "消息转发失败" : "消息已转发");
  });
}
