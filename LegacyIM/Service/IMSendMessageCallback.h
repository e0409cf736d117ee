// The result adapter of a message send. The prepared step fills the message's
// local id and time on the thread of the send call and posts status 0; the
// uploaded media URL goes into a media content on the core's thread; the
// final slot updates the message on the main queue (status 1 with uid and
// time, or status 2), calls its block and then posts the status, and the
// adapter goes. Progress reaches its block on the main queue.
#ifndef LEGACYIM_SERVICE_IMSENDMESSAGECALLBACK_H_
#define LEGACYIM_SERVICE_IMSENDMESSAGECALLBACK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Quorvel/Model/QuorvelMessage.h"
#include "core/proto/src/business/result_callbacks.h"

class IMSendMessageCallback : public core::stn::SendMsgCallback {
 public:
  using SuccessBlock = std::function<void(int64_t messageUid, int64_t timestamp)>;
  using ErrorBlock = std::function<void(int errorCode)>;
  using ProgressBlock = std::function<void(int64_t uploaded, int64_t total)>;

  IMSendMessageCallback(SuccessBlock success, ErrorBlock error, ProgressBlock progress,
                        std::shared_ptr<QuorvelMessage> message);

  void onPrepared(int64_t messageId, int64_t timestamp) override;
  void onMediaUploaded(const std::string& remoteUrl) override;
  void onSuccess(int64_t messageUid, int64_t timestamp) override;
  void onFailure(int errorCode) override;
  void onProgress(int64_t uploaded, int64_t total) override;

 private:
  SuccessBlock success_;
  ErrorBlock error_;
  ProgressBlock progress_;
  std::shared_ptr<QuorvelMessage> message_;
};

#endif  // LEGACYIM_SERVICE_IMSENDMESSAGECALLBACK_H_
