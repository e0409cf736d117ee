/*
 * Sends, recalls, deletes and loads messages by publishing requests to server topics, and applies
 * recall and delete notices to the local store. A send is stamped, stored and announced through
 * onPrepared; then it is published at once or, if its file still has to be uploaded, after the
 * upload. Server results come back through the callback objects created for each request, while
 * local refusals are reported directly to the caller's callback.
 */
#include "core/proto/src/business/message_operations.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

#include "core/app/app.h"
#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/Proto/protocol_message.h"
#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/business/media_upload.h"
#include "core/proto/src/business/message_publish_callbacks.h"
#include "core/proto/src/business/publish.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_transaction.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {
namespace {

// Read from the system clock, so it follows changes of the device's time and can go backwards
// between two calls.
int64_t MessageOperationsNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Stores |message| before it is sent and gives its local id: negative for a
// chatroom message and 0 for a type the store does not keep, neither of
// which touches the store. False when a kept message could not be stored.
bool StoreForSend(TMessage& message, int64_t& messageId) {
  MessageDB* store = MessageDB::Instance();
  bool kept = (store->GetMessageFlag(message.content.type) & MessageDB::kFlagPersist) != 0;
  if (message.conversationType == kConversationTypeChatroom || !kept) {
    messageId = store->InsertMessage(message);
    return true;
  }
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  // The message and its conversation's timestamp share one transaction, and Commit is reached only
  // when both writes succeeded.
  StoreTransaction transaction(db, StoreTransaction::kOwn);
  if (!transaction.ok()) return false;
  messageId = store->InsertMessage(message);
  if (messageId < 1) return false;
  if (!store->UpdateConversationTimestamp(message.conversationType, message.target, message.line,
                                          message.timestamp)) {
    return false;
  }
  return transaction.Commit();
}

// The whole file, or false when it is missing, empty, not a plain file or
// cannot be read to its end.
bool ReadMediaFile(const std::string& path, std::string& data) {
  // The overloads taking an error code do not throw, so a missing or unreadable path simply ends
  // in false.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == 0) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  data.resize(size);
  file.read(data.data(), static_cast<std::streamsize>(size));
  // Fewer bytes than the size taken above mean that the file shrank or reading failed, and a
  // partial file must not be uploaded.
  return file.gcount() == static_cast<std::streamsize>(size);
}

// Uploads the message's file first; the send goes on in
// UploadMediaForSendCallback.
void UploadMediaForSend(int64_t messageId, const TMessage& message, SendMsgCallback* callback) {
  std::string data;
  if (!ReadMediaFile(message.content.localMediaPath, data)) {
    // Ids below 1 belong to messages that were not stored, so there is no row to mark as failed.
    if (messageId >= 1) {
      MessageDB::Instance()->UpdateMessageStatus(messageId, kMessageStatusSendFailed);
    }
    if (callback != nullptr) callback->onFailure(kErrorCodeRefusedLocally);
    return;
  }
  int mediaType = message.content.mediaType;
  std::string fileName = MediaFileName(message.content.localMediaPath);
  std::string key = MakeUploadKey(mediaType, fileName);
  auto request = std::make_unique<GetUploadTokenRequest>();
  request->media_type = mediaType;
  // The same key goes into the token request and into the upload callback, so the token and the
  // later upload name the same object.
  request->media_path = key;
  auto* upload = new UploadMediaForSendCallback(message, callback, messageId);
  // The file's bytes are given away by move here, so data must not be used after this call.
  PublishTask(std::move(request),
              new GetUploadTokenCallback(upload, std::move(data), mediaType, key, fileName),
              kTopicGetMediaUploadToken, false);
}

}  // namespace

void SendMessage(const TMessage& message, SendMsgCallback* callback, int expireDuration) {
  TMessage toSend = message;
  toSend.content.expireDuration = expireDuration >= 1 ? expireDuration : 0;
  // Integer division drops the milliseconds: 1700000000789 becomes 1700000000000.
  toSend.timestamp = MessageOperationsNowMs() / 1000 * 1000;
  int64_t messageId = 0;
  if (!StoreForSend(toSend, messageId)) {
    if (callback != nullptr) callback->onFailure(kErrorCodeDecodeFailure);
    return;
  }
  // Called before any upload or publish, so the caller knows the local id and the timestamp before
  // a result can arrive. The id may be 0 or negative for a message that is not stored.
  if (callback != nullptr) callback->onPrepared(messageId, toSend.timestamp);
  const TMessageContent& content = toSend.content;
  // A remote URL that is already set means the file need not be uploaded, so such a message is
  // published directly even when it has a local path.
  if (content.mediaType > 0 && !content.localMediaPath.empty() && content.remoteMediaUrl.empty()) {
    UploadMediaForSend(messageId, toSend, callback);
    return;
  }
  PublishMessage(messageId, toSend, callback);
}

void PublishMessage(int64_t messageId, const TMessage& message, SendMsgCallback* callback) {
  // The flag that decides whether the message is stored locally also travels with it as the
  // persist policy.
  int32_t persistPolicy = MessageDB::Instance()->GetMessageFlag(message.content.type);
  auto request = std::make_unique<Message>(
      MessageToPB(message, core::app::GetAccountUserName(), persistPolicy));
  // The server keeps every copy it gets: a resend after a lost answer would
  // deliver the message twice. Without an answer the send fails, retryable.
  PublishTask(std::move(request), new MessagePublishCallback(messageId, callback),
              kTopicSendMessage, true, 0);
}

void RecallMessage(int64_t messageUid, GeneralOperationCallback* callback) {
  auto request = std::make_unique<INT64Buf>();
  request->value = messageUid;
  PublishTask(std::move(request), new RecallMessagePublishCallback(callback, messageUid),
              kTopicRecallMessage, true);
}

void DeleteRemoteMessage(int64_t messageUid, GeneralOperationCallback* callback) {
  if (messageUid < 1) {
    if (callback != nullptr) callback->onFailure(kErrorCodeRefusedLocally);
    return;
  }
  // The only value is a number, so nothing needs escaping: uid 42 gives {"messageId":42}.
  std::string body = "{\"messageId\":" + std::to_string(messageUid) + "}";
  PublishRawData(body, new DeleteMessagePublishCallback(callback, messageUid), kTopicDeleteMessage,
                 true, false, false, "");
}

void LoadRemoteMessages(int32_t conversationType, const std::string& target, int32_t line,
                        int64_t beforeUid, int count, LoadRemoteMessagesCallback* callback) {
  // The request class shares the operation's name.
  auto request = std::make_unique<class LoadRemoteMessages>();
  request->conversation.conversation_type = conversationType;
  request->conversation.target_id = target;
  request->conversation.conversation_line = line;
  request->before_message_id = beforeUid;
  request->count = count;
  PublishTask(std::move(request), new LoadRemoteMessagesPublishCallback(callback, true),
              kTopicLoadRemoteMessages, false);
}

// Looks for a backslash only when there is no slash or the path ends in one. The separator must
// not be the first character: "dir/a.jpg" gives "a.jpg", while "a.jpg" and "/a.jpg" give an empty
// name.
std::string MediaFileName(const std::string& path) {
  size_t separator = path.rfind('/');
  if (separator == std::string::npos || separator + 1 == path.size()) {
    separator = path.rfind('\\');
  }
  if (separator == std::string::npos || separator == 0) return std::string();
  return path.substr(separator + 1);
}

TMessageContent RecallOrDeleteNotice(int64_t messageUid, int32_t noticeType,
                                     const std::string& operatorId) {
  TMessageContent notice;
  notice.type = noticeType;
  notice.content = operatorId;
  // The uid is kept as decimal text, so the notice still names the message whose content it
  // replaces.
  notice.binaryContent = std::to_string(messageUid);
  return notice;
}

bool ApplyRecallOrDelete(int64_t messageUid, int32_t noticeType, const std::string& operatorId) {
  MessageDB* store = MessageDB::Instance();
  TMessage target = store->GetMessageByUid(messageUid);
  // The store has no such message, so the recall or delete itself is recorded under the uid,
  // together with its operator and the current time.
  if (target.messageId < 1) {
    return store->SaveMessageState(messageUid, noticeType, operatorId, MessageOperationsNowMs());
  }
  // The stored row keeps its local id; its content is replaced by the notice.
  return store->UpdateMessageContent(target.messageId,
                                     RecallOrDeleteNotice(messageUid, noticeType, operatorId));
}

}  // namespace core::stn
