// The result adapter of a history load: the records become messages on the core's thread
// (in the core's order, records without a target skipped), delivered on the main queue.
#ifndef LEGACYIM_SERVICE_IMLOADREMOTEMESSAGESCALLBACK_H_
#define LEGACYIM_SERVICE_IMLOADREMOTEMESSAGESCALLBACK_H_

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

class IMLoadRemoteMessagesCallback : public core::stn::LoadRemoteMessagesCallback {
 public:
  using SuccessBlock = std::function<void(const std::vector<std::shared_ptr<QuorvelMessage>>&)>;
  using ErrorBlock = std::function<void(int errorCode)>;

  IMLoadRemoteMessagesCallback(SuccessBlock success, ErrorBlock error);

  void onSuccess(const std::vector<core::stn::TMessage>& messages) override;
  void onFailure(int errorCode) override;

 private:
  SuccessBlock success_;
  ErrorBlock error_;
};

#endif  // LEGACYIM_SERVICE_IMLOADREMOTEMESSAGESCALLBACK_H_
