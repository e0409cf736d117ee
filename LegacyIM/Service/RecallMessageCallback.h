// The result adapter of a recall: on success the message's content becomes a
// recall notice by the current user on the core's thread (the core changed
// the stored message the same way), then the block runs on the main queue;
// a failure hands its code to the error block there.
#ifndef LEGACYIM_SERVICE_RECALLMESSAGECALLBACK_H_
#define LEGACYIM_SERVICE_RECALLMESSAGECALLBACK_H_

#include <functional>
#include <memory>

#include "Quorvel/Model/QuorvelMessage.h"
#include "core/proto/src/business/result_callbacks.h"

class RecallMessageCallback : public core::stn::GeneralOperationCallback {
 public:
  using SuccessBlock = std::function<void()>;
  using ErrorBlock = std::function<void(int errorCode)>;

  RecallMessageCallback(SuccessBlock success, ErrorBlock error,
                        std::shared_ptr<QuorvelMessage> message);

  void onSuccess() override;
  void onFailure(int errorCode) override;

 private:
  SuccessBlock success_;
  ErrorBlock error_;
  std::shared_ptr<QuorvelMessage> message_;
};

#endif  // LEGACYIM_SERVICE_RECALLMESSAGECALLBACK_H_
