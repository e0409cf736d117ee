// The result adapter of a chatroom member look-up: the count as reported and the ids in
// order, on the main queue.
#ifndef LEGACYIM_SERVICE_IMGETCHATROOMMEMBERINFOCALLBACK_H_
#define LEGACYIM_SERVICE_IMGETCHATROOMMEMBERINFOCALLBACK_H_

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

class IMGetChatroomMemberInfoCallback : public core::stn::GetChatroomMemberInfoCallback {
 public:
  using SuccessBlock = std::function<void(const std::shared_ptr<QuorvelChatroomMemberInfo>&)>;
  using ErrorBlock = std::function<void(int errorCode)>;

  IMGetChatroomMemberInfoCallback(SuccessBlock success, ErrorBlock error);

  void onSuccess(const core::stn::TChatroomMemberInfo& info) override;
  void onFailure(int errorCode) override;

 private:
  SuccessBlock success_;
  ErrorBlock error_;
};

#endif  // LEGACYIM_SERVICE_IMGETCHATROOMMEMBERINFOCALLBACK_H_
