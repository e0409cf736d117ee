/*
 * Keeps a QuorvelMessage in step with its sending and tells observers through notifications.
 * onPrepared gives the message the local id under which later status changes are posted, so it has
 * to come before the final result. Success and failure then go through QuorvelPostFinal, where the
 * message is updated first, the block called second and the status posted last.
 */
#include "LegacyIM/Service/IMSendMessageCallback.h"

#include <any>
#include <map>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "LegacyIM/Service/QuorvelResultAdapter.h"
#include "Quorvel/Model/QuorvelMediaMessageContent.h"
#include "platform/foundation/notification_center.h"

namespace {

// The type is part of the contract: the values travel in std::any, so an observer must cast to
// exactly int64_t.
constexpr int64_t kStatusSending = 0;
constexpr int64_t kStatusSent = 1;
constexpr int64_t kStatusSendFailed = 2;

// The local message id is the notification's object, so observers can tell which message changed.
void PostStatus(int64_t messageId, std::map<std::string, std::any> userInfo) {
  platform::foundation::NotificationCenter::Default().Post(
      kSendingMessageStatusUpdated, std::any(messageId), std::move(userInfo));
}

}  // namespace

IMSendMessageCallback::IMSendMessageCallback(SuccessBlock success, ErrorBlock error,
                                             ProgressBlock progress,
                                             std::shared_ptr<QuorvelMessage> message)
    : success_(std::move(success)),
      error_(std::move(error)),
      progress_(std::move(progress)),
      message_(std::move(message)) {}

void IMSendMessageCallback::onPrepared(int64_t messageId, int64_t timestamp) {
  // The message is used without a check here and in the final steps, so the adapter needs a
  // non-null one.
  message_->messageId = messageId;
  message_->serverTime = timestamp;
  PostStatus(messageId, {{"status", std::any(kStatusSending)}, {"message", std::any(message_)}});
}

void IMSendMessageCallback::onMediaUploaded(const std::string& remoteUrl) {
  // The cast gives null for missing content or content that is not media, and the URL is then
  // ignored.
  if (auto media = std::dynamic_pointer_cast<QuorvelMediaMessageContent>(message_->content)) {
    media->remoteUrl = remoteUrl;
  }
}

void IMSendMessageCallback::onSuccess(int64_t messageUid, int64_t timestamp) {
  QuorvelPostFinal(this, [messageUid, timestamp](IMSendMessageCallback& self) {
    QuorvelMessage& message = *self.message_;
    message.messageUid = messageUid;
    // Replaces the time that onPrepared stored.
    message.serverTime = timestamp;
    message.status = kStatusSent;
    if (self.success_) self.success_(messageUid, timestamp);
    PostStatus(message.messageId, {{"status", std::any(kStatusSent)},
                                   {"messageUid", std::any(messageUid)},
                                   {"timestamp", std::any(timestamp)}});
  });
}

void IMSendMessageCallback::onFailure(int errorCode) {
  QuorvelPostFinal(this, [errorCode](IMSendMessageCallback& self) {
    self.message_->status = kStatusSendFailed;
    if (self.error_) self.error_(errorCode);
    // Carries the status alone; the error code reaches only the block.
    PostStatus(self.message_->messageId, {{"status", std::any(kStatusSendFailed)}});
  });
}

void IMSendMessageCallback::onProgress(int64_t uploaded, int64_t total) {
  if (!progress_) return;
  // Copied so that the queued step does not depend on the adapter's lifetime.
  ProgressBlock progress = progress_;
  platform::dispatch::MainQueue().Async([progress, uploaded, total] { progress(uploaded, total); });
}
