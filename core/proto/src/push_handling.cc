// The hub's handling of pushes: the server's small notices on notify topics,
// each of which stores one message, applies a recall or starts the pull of
// the stream that changed.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/app.h"
#include "core/log/qlogger.h"
#include "core/proto/src/Proto/protocol_message.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/business/user_operations.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_transaction.h"
#include "core/proto/src/notice_authority.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {
namespace {

constexpr const char* kPushHandlingTag = "";

// 80 is both the type a recalled message's content takes and the state type saved for a recall
// that arrives before its message.
constexpr int32_t kPushContentTypeRecall = 80;
constexpr int32_t kPushContentTypeDelete = 81;
constexpr int32_t kContentTypeTyping = 91;

// The 8-byte big-endian head of a notice, or false when the payload has
// another length.
bool ReadHead(const AutoBuffer& payload, int64_t* head) {
  // The loop below reads eight bytes, so another length is turned away first and the caller's head
  // stays as it was.
  if (payload.Length() != 8) return false;
  const auto* bytes = static_cast<const unsigned char*>(payload.Ptr());
  uint64_t value = 0;
  // The first byte ends up highest: six zero bytes, then 1 and 2, give 1 * 256 + 2 = 258. The
  // value is unsigned while shifting, so a set top bit does no harm.
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  *head = static_cast<int64_t>(value);
  return true;
}

// Raises the value without ever lowering it. A failed exchange reloads what another thread wrote,
// so the loop ends as soon as that is at least the wanted head: at 40, a 30 changes nothing and a
// 41 is stored.
void PushHandlingRaiseTo(std::atomic<int64_t>& value, int64_t to) {
  int64_t seen = value.load();
  while (seen < to && !value.compare_exchange_weak(seen, to)) {
  }
}

}  // namespace

// The body names the topic and the extend buffer carries its payload. A topic not listed here, or
// a payload that does not decode, is dropped without a report.
void StnCallBack::OnPush(uint64_t, uint32_t, uint32_t, const AutoBuffer& body,
                         const AutoBuffer& extend) {
  if (body.Length() == 0) return;
  std::string_view topic(static_cast<const char*>(body.Ptr()), body.Length());
  // The view counts a final zero byte as a character, so with it left on no comparison below would
  // match. back() needs the non-empty body checked above.
  if (topic.back() == '\0') topic.remove_suffix(1);

  int64_t head = 0;
  if (topic == "MS") {
    OnMessagePush(extend);
  } else if (topic == "MN") {
    NotifyMessage notice;
    if (!notice.unserializeFromPBData(extend.Ptr(), extend.Length())) return;
    PullMessages(notice.latest_version, notice.pull_type, false, 0);
  } else if (topic == "RMN") {
    OnRecallPush(extend);
  } else if (topic == "FN") {
    if (ReadHead(extend, &head)) CheckFriendListHead(head);
  } else if (topic == "FRN") {
    if (ReadHead(extend, &head)) CheckFriendRequestHead(head);
  } else if (topic == "GAN") {
    // This notice only records the version; unlike the other heads it starts no pull.
    if (ReadHead(extend, &head)) PushHandlingRaiseTo(sync_.group_application_version, head);
  } else if (topic == "UN") {
    if (ReadHead(extend, &head)) PullSettings(head, false);
  } else if (topic == "RCN") {
    if (ReadHead(extend, &head)) PullDeliveries(head, false);
  } else if (topic == "RDN") {
    if (ReadHead(extend, &head)) PullReads(head, false);
  }
}

void StnCallBack::OnMessagePush(const AutoBuffer& payload) {
  Message message;
  if (!message.unserializeFromPBData(payload.Ptr(), payload.Length())) return;
  TMessage received;
  std::vector<MessageNotice> notices;
  // A typing notice is passed on but not kept in the store.
  bool store = message.content.content_type != kContentTypeTyping;
  int shown = StoreReceivedMessage(message, received, store, core::app::GetAccountUserName(),
                                   nullptr, false, &notices);
  // Recalls and deletions met while storing are collected first and reported once the store call
  // has returned, before the message itself.
  NotifyRecalledAndDeleted(notices);
  if (shown == 1) NotifyReceiveMessages({received}, false);
}

// Ends in one of three ways: the recall is saved for a message not stored yet, it is ignored, or
// it replaces the message's content and is reported.
void StnCallBack::OnRecallPush(const AutoBuffer& payload) {
  NotifyRecallMessage recall;
  if (!recall.unserializeFromPBData(payload.Ptr(), payload.Length())) return;
  MessageDB* store = MessageDB::Instance();
  TMessage target = store->GetMessageByUid(recall.message_id);
  if (target.messageId <= 0) {
    // Applied when the message arrives.
    if (!store->SaveMessageState(recall.message_id, kPushContentTypeRecall, recall.sender_user_id,
                                 NowMs())) {
      qerror(kPushHandlingTag)
          .TSF("save pending recall state failed, messageUid:%0", recall.message_id);
    }
    return;
  }
  int32_t type = target.content.type;
  // A repeated push stops here, so the listener hears of one recall once.
  if (type == kPushContentTypeRecall || type == kPushContentTypeDelete) return;
  if (!MayRecallOrDelete(target, recall.sender_user_id, core::app::GetAccountUserName())) {
    qwarn(kPushHandlingTag)
        .TSF("recall of messageUid:%0 by a user who may not recall it is ignored",
             recall.message_id);
    return;
  }
  // The replacement keeps who recalled in the content and the message uid, as decimal text, in the
  // binary content.
  TMessageContent notice;
  notice.type = kPushContentTypeRecall;
  notice.content = recall.sender_user_id;
  notice.binaryContent = std::to_string(recall.message_id);
  StoreTransaction txn(DB2::Instance(), StoreTransaction::kOwn);
  if (!txn.ok()) return;
  // The listener is told only after the commit, so it never hears of a recall the store did not
  // keep.
  if (!store->UpdateMessageContent(target.messageId, notice) || !txn.Commit()) return;
  // The listener is called with the lock held; as the mutex is recursive, it may call back into
  // the hub on the same thread.
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (receive_message_cb_ != nullptr) {
    receive_message_cb_->onRecallMessage(recall.sender_user_id, recall.message_id);
  }
}

}  // namespace core::stn
