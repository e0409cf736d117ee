// Actions on messages that already exist and on whole conversations: who may
// manage or recall a message, recall, forward, delete, and a conversation's
// removal from the list.
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/SessionStore/QuorvelMainActorStep.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

namespace {

using Case = QuorvelMessageContentKind::Case;

// Rows the system writes in place of a message: never the user's to act on.
bool IsNotice(const QuorvelDisplayMessage& message) {
  // A kind not listed here counts as an ordinary message, so a new system-written kind must be
  // added or its sender could manage and recall it.
  switch (message.contentKind.kind()) {
    case Case::notDelivered:
    case Case::system:
    case Case::deleted:
    case Case::recalled:
      return true;
    default:
      return false;
  }
}

// Reads the main queue's clock instead of the system clock, so a queue on a virtual clock also
// governs the recall window. Milliseconds since the epoch, the unit of sentAt.
int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(
             platform::dispatch::MainQueue().clock().WallNow().time_since_epoch())
      .count();
}

// Must agree with kSendFailed in QuorvelSessionStoreMessages.cc, which decides what the failed
// lists keep.
constexpr int64_t kFailedStatus = 2;

}  // namespace

// Notices are refused before ownership or group role is looked at, so even a group manager cannot
// act on them. The sender may manage their own message in any conversation; for others' messages
// only type 1 offers a way, through canManageGroup.
bool QuorvelSessionStore::canManageMessage(const QuorvelDisplayMessage& message,
                                           const QuorvelConversationItem& conversation) {
  if (IsNotice(message)) return false;
  const std::optional<QuorvelLoginSession>& session = loginSession.get();
  if (session && message.senderUserId == session->userId) return true;
  if (conversation.conversationType == 1) return canManageGroup(conversation.targetId);
  return false;
}

// Narrower than canManageMessage: the message must also have reached the server, not have failed,
// and still be within the time limit.
bool QuorvelSessionStore::canRecallMessage(const QuorvelDisplayMessage& message,
                                           const QuorvelConversationItem& conversation) {
  const int64_t now = NowMillis();
  if (message.status == kFailedStatus) return false;
  if (message.messageUid < 1 || message.sentAt < 1) return false;
  if (IsNotice(message)) return false;
  const int64_t age = now - message.sentAt;
  // Both ends are allowed. With a limit of 180000, an age of 180000 passes and 180001 does not; a
  // sentAt ahead of the clock gives a negative age and is refused.
  if (age < 0 || age > messageRecallTimeLimitMillis) return false;
  return canManageMessage(message, conversation);
}

void QuorvelSessionStore::recallMessage(const QuorvelDisplayMessage& message,
                                        const QuorvelConversationItem& conversation,
                                        QuorvelIMCompletion completion) {
  // This refusal calls the completion before the method returns, while every later outcome goes
  // through finish and arrives in a task. Callers must cope with both.
  if (!canRecallMessage(message, conversation)) {
    if (completion) completion(-403, true);
    return;
  }
  // Holds the store weakly and copies the conversation, since the answer can come after the
  // arguments are gone. If the store is gone by then, the completion is dropped.
  auto finish = [weak = weak_from_this(), conversation, completion](int64_t code, bool failed) {
    QuorvelRunInNewMainActorTask([weak, conversation, completion, code, failed] {
      std::shared_ptr<QuorvelSessionStore> store = weak.lock();
      if (!store) return;
      // The reload brings in the notice the IM layer put in the message's place.
      if (!failed) store->loadMessages(conversation, std::nullopt, false, true);
      if (completion) completion(code, failed);
    });
  };
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  // The IM service recalls its own stored record, not the display copy. A missing service and a
  // missing record both end as -1.
  std::shared_ptr<QuorvelMessage> stored = im ? im->getMessage(message.messageId) : nullptr;
  if (!stored) return finish(-1, true);
  im->recall(
      stored, [finish] { finish(0, false); }, [finish](int32_t code) { finish(code, true); });
}

void QuorvelSessionStore::forwardMessage(const QuorvelDisplayMessage& message,
                                         const QuorvelConversationItem& target,
                                         QuorvelIMCompletion completion) {
  // The state is compared as exact text, so a change of its wording must be made here too.
  // Returning before beginWork leaves no work to end.
  if (connectionState.get() != "正常连接") {
    errorMessage.set(std::string("IM 服务尚未连接"));
    if (completion) completion(-1, true);
    return;
  }
  beginWork();
  postStateDidChange();
  nativeIM_->forwardMessagesAsComposite(
      message, target,
      [weak = weak_from_this(), session = sessionGeneration_.current(), target, completion](
          int64_t code, bool failed) {
        QuorvelRunInNewMainActorTask([weak, session, target, completion, code, failed] {
          std::shared_ptr<QuorvelSessionStore> store = weak.lock();
          if (!store) return;
          // An answer from an earlier session runs the completion and nothing else: its endWork,
          // error text and reload must not touch the state of the session that replaced it.
          if (!store->isCurrentSession(session)) {
            if (completion) completion(code, failed);
            return;
          }
          store->endWork();
          if (failed) {
            store->errorMessage.set("消息转发失败（" + std::to_string(code) + "）");
          } else {
            // Loads the target, where the forwarded message appears, and passes notify as false
            // because a single notification follows the completion below.
            store->loadMessages(target, std::nullopt, false, false);
          }
          if (completion) completion(code, failed);
          store->postStateDidChange();
        });
      });
}

void QuorvelSessionStore::deleteMessage(const QuorvelDisplayMessage& message,
                                        const QuorvelConversationItem& conversation,
                                        QuorvelIMCompletion completion) {
  // Needs the right to manage, not to recall, so old and failed messages can be deleted too.
  // Unlike recallMessage, no outcome here is put into a task; the completion runs inside whichever
  // call or callback brings the answer.
  if (!canManageMessage(message, conversation)) {
    if (completion) completion(-403, true);
    return;
  }
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  std::shared_ptr<QuorvelMessage> stored = im ? im->getMessage(message.messageId) : nullptr;
  if (!stored) {
    if (completion) completion(-1, true);
    return;
  }
  const int64_t messageId = message.messageId;
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  // A send that failed before the server answered left no server id: the
  // server knows nothing to delete and the IM service would refuse, so the
  // local row is all there is to remove.
  if (stored->messageUid < 1 && stored->status == kFailedStatus) {
    im->deleteMessage(messageId);
    finishMessageDelete(weak, messageId, conversation, 0, false, std::move(completion));
    return;
  }
  // The bridge is held weakly: the callbacks may outlive the store that owns it.
  std::weak_ptr<QuorvelNativeIMBridgeInterface> bridge = nativeIM_;
  // The success and error callbacks share one completion, and the path that answers moves it out,
  // so it serves a single answer.
  auto shared = std::make_shared<QuorvelIMCompletion>(std::move(completion));
  im->deleteMessage(
      stored,
      [weak, bridge, messageId, conversation, shared] {
        std::shared_ptr<QuorvelNativeIMBridgeInterface> native = bridge.lock();
        // Without a bridge or service the local mark is skipped, yet success is reported because
        // the server has already deleted the message.
        if (!native || native->imService() == nullptr) {
          finishMessageDelete(weak, messageId, conversation, 0, false, std::move(*shared));
          return;
        }
        native->markMessageDeleted(
            messageId, [weak, messageId, conversation, shared](int64_t, bool) {
              // The server delete stands whatever became of the local mark.
              finishMessageDelete(weak, messageId, conversation, 0, false, std::move(*shared));
            });
      },
      [weak, messageId, conversation, shared](int32_t code) {
        finishMessageDelete(weak, messageId, conversation, code, true, std::move(*shared));
      });
}

void QuorvelSessionStore::finishMessageDelete(std::weak_ptr<QuorvelSessionStore> weak,
                                              int64_t messageId,
                                              QuorvelConversationItem conversation, int64_t code,
                                              bool failed, QuorvelIMCompletion completion) {
  // The completion below runs even when the store is gone; only the list work depends on it. A
  // failed delete leaves the lists as they were.
  if (std::shared_ptr<QuorvelSessionStore> store = weak.lock(); store && !failed) {
    // Must come before the reload: mergeMessages carries failed records over from the cache and
    // the failed map, so a deleted one still there would return to the list.
    store->removeMessages({messageId}, conversation);
    store->loadMessages(conversation, std::nullopt, false, true);
  }
  if (completion) completion(code, failed);
}

void QuorvelSessionStore::deleteConversation(const QuorvelConversationItem& conversation,
                                             bool clearMessages) {
  nativeIM_->removeConversation(conversation, clearMessages);
  if (clearMessages) {
    const std::string key = conversation.id();
    if (messagesByConversation.get().count(key) > 0) {
      // Reached only when the key exists, so a conversation with no cached list causes no write.
      messagesByConversation.mutate([&](auto& lists) { lists.erase(key); });
    }
    // The failed records must go as well, or the next load would merge them back into the emptied
    // conversation.
    if (failedMessagesByConversation.get().count(key) > 0) {
      failedMessagesByConversation.mutate([&](auto& lists) { lists.erase(key); });
    }
  }
  reloadSocialState(false, false);
}

void QuorvelSessionStore::removeMessages(const std::vector<int64_t>& messageIds,
                                         const QuorvelConversationItem& conversation) {
  const std::set<int64_t> ids(messageIds.begin(), messageIds.end());
  if (ids.empty()) return;
  const std::string key = conversation.id();
  if (messagesByConversation.get().count(key) > 0) {
    messagesByConversation.mutate([&](auto& lists) {
      std::erase_if(lists[key],
                    [&](const QuorvelDisplayMessage& m) { return ids.count(m.messageId) > 0; });
    });
  }
  // A copy of the whole map, edited aside and then set in one write. Its entries are keyed by
  // display id, so the match looks at each record's messageId instead.
  auto failedLists = failedMessagesByConversation.get();
  if (auto found = failedLists.find(key); found != failedLists.end()) {
    // An entry left empty stays as an empty map.
    std::erase_if(found->second,
                  [&](const auto& entry) { return ids.count(entry.second.messageId) > 0; });
    failedMessagesByConversation.set(std::move(failedLists));
  }
}
