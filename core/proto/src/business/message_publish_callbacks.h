// The answers of the message requests: a send's acknowledgement, which
// carries the server's uid and time of the message; a recall's and a remote
// delete's, which turn the local message into a notice; and a history load's,
// whose messages are stored like pulled ones. Each is made on the heap for
// one publish and deletes itself in its one call; a null result interface is
// skipped.
#ifndef CORE_PROTO_SRC_BUSINESS_MESSAGE_PUBLISH_CALLBACKS_H_
#define CORE_PROTO_SRC_BUSINESS_MESSAGE_PUBLISH_CALLBACKS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/proto/src/business/general_operation_publish_callback.h"
#include "core/proto/src/business/mqtt_publish_callback.h"
#include "core/proto/src/business/result_callbacks.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

// The acknowledgement body of "MS": the uid and the server time (ms), each a
// big-endian signed 64-bit integer.
inline constexpr size_t kSendAckSize = 16;

class MessagePublishCallback : public MQTTPublishCallback {
 public:
  MessagePublishCallback(int64_t messageId, SendMsgCallback* callback)
      : message_id_(messageId), callback_(callback) {}

  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;
  // The end of an acknowledged send whose row has a uid |uid| and time
  // |timestamp| from the answer: success when |marked| (its row was marked
  // sent with others) or when the row can be marked now, else failure.
  void EndAcknowledged(int64_t uid, int64_t timestamp, bool marked);
  int64_t messageId() const { return message_id_; }

 protected:
  ~MessagePublishCallback() override = default;

 private:
  // Records the acknowledged message; false when the row cannot be marked.
  bool MarkSent(int64_t uid, int64_t timestamp);
  // True when a pulled copy of this send held |uid| and is gone. A recall or
  // delete that had reached the copy is left in |notice| (type 0 when none).
  bool DropPulledCopy(int64_t uid, TMessageContent& notice);
  void Fail(int errorCode);

  int64_t message_id_;
  SendMsgCallback* callback_;
};

// The media step of a send: the upload's URL goes into the stored row and
// the message copy, then the message is published. Made on the heap for one
// upload; deletes itself in its final call.
class UploadMediaForSendCallback : public UpdateMediaCallback {
 public:
  UploadMediaForSendCallback(const TMessage& message, SendMsgCallback* callback, int64_t messageId)
      : message_(message), callback_(callback), message_id_(messageId) {}

  void onSuccess(const std::string& remoteUrl) override;
  void onFailure(int errorCode) override;
  void onProgress(int64_t uploaded, int64_t total) override;

 protected:
  ~UploadMediaForSendCallback() override = default;

 private:
  TMessage message_;
  SendMsgCallback* callback_;
  int64_t message_id_;
};

class RecallMessagePublishCallback : public GeneralOperationPublishCallback {
 public:
  RecallMessagePublishCallback(GeneralOperationCallback* callback, int64_t messageUid)
      : GeneralOperationPublishCallback(callback), message_uid_(messageUid) {}

 protected:
  ~RecallMessagePublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

 private:
  int64_t message_uid_;
};

class DeleteMessagePublishCallback : public GeneralOperationPublishCallback {
 public:
  DeleteMessagePublishCallback(GeneralOperationCallback* callback, int64_t messageUid)
      : GeneralOperationPublishCallback(callback), message_uid_(messageUid) {}

 protected:
  ~DeleteMessagePublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

 private:
  int64_t message_uid_;
};

class LoadRemoteMessagesPublishCallback : public MQTTPublishCallback {
 public:
  LoadRemoteMessagesPublishCallback(LoadRemoteMessagesCallback* callback, bool store)
      : callback_(callback), store_(store) {}

  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 protected:
  ~LoadRemoteMessagesPublishCallback() override = default;

 private:
  void Fail(int errorCode);

  LoadRemoteMessagesCallback* callback_;
  bool store_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_MESSAGE_PUBLISH_CALLBACKS_H_
