#include "core/proto/src/business/message_publish_callbacks.h"

#include <algorithm>
#include <vector>

#include "core/app/app.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/business/acknowledged_sends.h"
#include "core/proto/src/business/message_operations.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {
namespace {

int64_t BigEndianInt64(const unsigned char* bytes) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return static_cast<int64_t>(value);
}

}  // namespace

void MessagePublishCallback::onPublished(const unsigned char* data, size_t len) {
  if (len != kSendAckSize) {
    Fail(kErrorCodeDecodeFailure);
    return;
  }
  int64_t uid = BigEndianInt64(data);
  int64_t timestamp = BigEndianInt64(data + 8);
  // A chatroom message or a type the store does not keep has no row to mark:
  // the acknowledgement alone makes it sent.
  if (message_id_ < 1) {
    if (callback_ != nullptr) callback_->onSuccess(uid, timestamp);
    delete this;
    return;
  }
  if (DeferAcknowledgedSend(this, uid, timestamp)) return;
  EndAcknowledged(uid, timestamp, false);
}

void MessagePublishCallback::EndAcknowledged(int64_t uid, int64_t timestamp, bool marked) {
  if (!marked && !MarkSent(uid, timestamp)) {
    Fail(kErrorCodeDecodeFailure);
    return;
  }
  if (callback_ != nullptr) callback_->onSuccess(uid, timestamp);
  delete this;
}

void MessagePublishCallback::onPublishFailure(int errorCode) { Fail(errorCode); }

bool MessagePublishCallback::MarkSent(int64_t uid, int64_t timestamp) {
  MessageDB* store = MessageDB::Instance();
  if (store->MarkMessageSent(message_id_, uid, timestamp)) return true;
  TMessageContent notice;
  if (DropPulledCopy(uid, notice) && store->MarkMessageSent(message_id_, uid, timestamp)) {
    // What was done to the copy was done to this message.
    if (notice.type != 0) store->UpdateMessageContent(message_id_, notice);
    return true;
  }
  // The server holds the message now. When the one transaction fails, the
  // uid still goes onto the row with the sent status, one statement each: a
  // row that shows as failed would be sent again by a retry, and without its
  // uid the copy the server syncs back would be stored a second time.
  if (!store->UpdateMessageUidAndTimestamp(message_id_, uid, timestamp)) return false;
  if (!store->UpdateMessageStatus(message_id_, kMessageStatusSent)) return false;
  TMessage stored = store->GetMessageById(message_id_);
  store->UpdateConversationTimestamp(stored.conversationType, stored.target, stored.line,
                                     timestamp);
  return true;
}

bool MessagePublishCallback::DropPulledCopy(int64_t uid, TMessageContent& notice) {
  // A catch-up pull that crossed this send's answer can have stored the
  // server's copy of this very message first, under the uid the answer brings.
  // The sender's row is the one its caller knows, so the copy goes. A row of
  // another sender or conversation under the uid is left for the mark to refuse.
  if (uid < 1) return false;
  MessageDB* store = MessageDB::Instance();
  TMessage copy = store->GetMessageByUid(uid);
  if (copy.messageId < 1 || copy.messageId == message_id_) return false;
  TMessage own = store->GetMessageById(message_id_);
  bool same_sender = copy.from == own.from || copy.from == core::app::GetAccountUserName();
  if (own.messageId < 1 || !same_sender || copy.conversationType != own.conversationType ||
      copy.target != own.target || copy.line != own.line) {
    return false;
  }
  if (copy.content.type == kContentTypeRecall || copy.content.type == kContentTypeDelete) {
    notice = copy.content;
  }
  return store->DeleteMessage(copy.messageId);
}

void MessagePublishCallback::Fail(int errorCode) {
  if (message_id_ >= 1) {
    MessageDB* store = MessageDB::Instance();
    // A pull that crossed the answer found the server's copy of this message
    // and gave the row its uid: the server holds it, so the send succeeded.
    TMessage row = store->GetMessageById(message_id_);
    if (row.messageUid > 0 && row.status == kMessageStatusSent) {
      if (callback_ != nullptr) callback_->onSuccess(row.messageUid, row.timestamp);
      delete this;
      return;
    }
    store->UpdateMessageStatus(message_id_, kMessageStatusSendFailed);
  }
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

void UploadMediaForSendCallback::onSuccess(const std::string& remoteUrl) {
  // A chatroom message or a type the store does not keep has no row to take
  // the URL; its copy carries it to the server all the same.
  if (message_id_ >= 1 &&
      !MessageDB::Instance()->UpdateMessageRemoteMediaUrl(message_id_, remoteUrl)) {
    onFailure(kErrorCodeDecodeFailure);
    return;
  }
  message_.content.remoteMediaUrl = remoteUrl;
  if (callback_ != nullptr) callback_->onMediaUploaded(remoteUrl);
  PublishMessage(message_id_, message_, callback_);
  delete this;
}

void UploadMediaForSendCallback::onFailure(int errorCode) {
  // A cancelled upload belongs to a session that ended: its row was marked
  // failed then, and the store may be another user's now.
  if (message_id_ >= 1 && errorCode != kErrorCodeCanceled) {
    MessageDB::Instance()->UpdateMessageStatus(message_id_, kMessageStatusSendFailed);
  }
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

void UploadMediaForSendCallback::onProgress(int64_t uploaded, int64_t total) {
  if (callback_ != nullptr) callback_->onProgress(uploaded, total);
}

bool RecallMessagePublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  return ApplyRecallOrDelete(message_uid_, kContentTypeRecall, core::app::GetAccountUserName());
}

bool DeleteMessagePublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  return ApplyRecallOrDelete(message_uid_, kContentTypeDelete, core::app::GetAccountUserName());
}

void LoadRemoteMessagesPublishCallback::onPublished(const unsigned char* data, size_t len) {
  PullMessageResult result;
  if (len > 0 && !result.unserializeFromPBData(data, len)) {
    Fail(kErrorCodeDecodeFailure);
    return;
  }
  DB2* db = DB2::Instance();
  bool transaction = false;
  if (!result.messages.empty() && store_) {
    if (!db->BeginTransaction()) {
      Fail(kErrorCodeDecodeFailure);
      return;
    }
    transaction = true;
  }

  StnCallBack* hub = StnCallBack::Instance();
  const std::string account = core::app::GetAccountUserName();
  std::vector<TMessage> loaded;
  for (const Message& message : result.messages) {
    TMessage converted;
    bool storeFailed = false;
    int accepted = hub->StoreReceivedMessage(message, converted, true, account, &storeFailed, true);
    if (storeFailed) {
      if (transaction) db->RollbackTransaction();
      Fail(kErrorCodeDecodeFailure);
      return;
    }
    if (accepted == 1) loaded.push_back(converted);
  }
  if (transaction && !db->CommitTransaction()) {
    db->RollbackTransaction();
    Fail(kErrorCodeDecodeFailure);
    return;
  }

  // Reported newest first: the answer's order reversed.
  std::reverse(loaded.begin(), loaded.end());
  if (callback_ != nullptr) callback_->onSuccess(loaded);
  delete this;
}

void LoadRemoteMessagesPublishCallback::onPublishFailure(int errorCode) { Fail(errorCode); }

void LoadRemoteMessagesPublishCallback::Fail(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

// The row belongs to the session that ended; the logout or the new login has
// marked it failed already, and the store may be another user's by now.
void MessagePublishCallback::onPublishCanceled() {
  if (callback_ != nullptr) callback_->onFailure(kErrorCodeCanceled);
  delete this;
}

void LoadRemoteMessagesPublishCallback::onPublishCanceled() {
  onPublishFailure(kErrorCodeCanceled);
}

}  // namespace core::stn
