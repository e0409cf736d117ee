// The result adapter of an operation without data: success or the code, on the main queue.
#ifndef LEGACYIM_SERVICE_IMGENERALOPERATIONCALLBACK_H_
#define LEGACYIM_SERVICE_IMGENERALOPERATIONCALLBACK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelChannelInfo.h"
#include "Quorvel/Model/QuorvelChatroomInfo.h"
#include "Quorvel/Model/QuorvelChatroomMemberInfo.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelUserInfo.h"
#include "core/proto/src/business/result_callbacks.h"

// Serves one operation whose success carries no value. The blocks are fixed at construction and
// are read only in the final step.
class IMGeneralOperationCallback : public core::stn::GeneralOperationCallback {
 public:
  using SuccessBlock = std::function<void()>;
  using ErrorBlock = std::function<void(int errorCode)>;

  // Takes the blocks by value and moves them in; either may be empty, and that outcome then passes
  // without a call.
  IMGeneralOperationCallback(SuccessBlock success, ErrorBlock error);

  // Has no record to convert or copy, so it only queues the final step.
  void onSuccess() override;
  void onFailure(int errorCode) override;

 private:
  SuccessBlock success_;
  ErrorBlock error_;
};

#endif  // LEGACYIM_SERVICE_IMGENERALOPERATIONCALLBACK_H_
