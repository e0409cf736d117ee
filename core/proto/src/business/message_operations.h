// Sending a message, recalling and deleting sent messages on the server, and
// loading older messages of a conversation from the server's history.
//
// A send stores the message first and reports its local id at once
// (onPrepared), uploads its media file when it has one that is not uploaded
// yet, then publishes it on "MS" over the long link; the server's uid and time
// from the acknowledgement are written back into the stored row. Reports made
// before anything is sent come on the caller's thread; every later one on the
// "core::stn" thread.
#ifndef CORE_PROTO_SRC_BUSINESS_MESSAGE_OPERATIONS_H_
#define CORE_PROTO_SRC_BUSINESS_MESSAGE_OPERATIONS_H_

#include <cstdint>
#include <string>

#include "core/proto/src/business/result_callbacks.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

// The content types of the notices a recall or a remote delete leaves in
// place of the message.
inline constexpr int32_t kContentTypeRecall = 80;
inline constexpr int32_t kContentTypeDelete = 81;

// |expireDuration| below 1 means the message never expires.
void SendMessage(const TMessage& message, SendMsgCallback* callback, int expireDuration);
// Publishes a message that is already stored under |messageId| (0 or
// negative for a message the store does not keep).
void PublishMessage(int64_t messageId, const TMessage& message, SendMsgCallback* callback);

void RecallMessage(int64_t messageUid, GeneralOperationCallback* callback);
// A uid below 1 is refused with -100002 and nothing is sent.
void DeleteRemoteMessage(int64_t messageUid, GeneralOperationCallback* callback);

// Up to |count| messages before |beforeUid|, stored like pulled ones and
// reported newest first.
void LoadRemoteMessages(int32_t conversationType, const std::string& target, int32_t line,
                        int64_t beforeUid, int count, LoadRemoteMessagesCallback* callback);

// Turns the stored message |messageUid| into a recall (80) or delete (81)
// notice by |operatorId|; a uid without a row keeps the notice until its
// message arrives. False when the store refused.
bool ApplyRecallOrDelete(int64_t messageUid, int32_t noticeType, const std::string& operatorId);

// The name a media file is uploaded under: the text after the path's last
// '/', or after its last '\\' when it has no '/' or ends with one; empty when
// that separator is missing or is the path's first character.
std::string MediaFileName(const std::string& path);

// The notice content that replaces a recalled or deleted message: the
// operator in content, the uid's decimal text in the binary content.
TMessageContent RecallOrDeleteNotice(int64_t messageUid, int32_t noticeType,
                                     const std::string& operatorId);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_MESSAGE_OPERATIONS_H_
