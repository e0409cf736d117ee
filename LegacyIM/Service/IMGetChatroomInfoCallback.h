// The result adapter of a chatroom look-up: the record as a chatroom of the id that was
// asked for, on the main queue.
#ifndef LEGACYIM_SERVICE_IMGETCHATROOMINFOCALLBACK_H_
#define LEGACYIM_SERVICE_IMGETCHATROOMINFOCALLBACK_H_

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

class IMGetChatroomInfoCallback : public core::stn::GetChatroomInfoCallback {
 public:
  using SuccessBlock = std::function<void(const std::shared_ptr<QuorvelChatroomInfo>&)>;
  using ErrorBlock = std::function<void(int errorCode)>;

  IMGetChatroomInfoCallback(std::string chatroomId, SuccessBlock success, ErrorBlock error);

  void onSuccess(const core::stn::TChatroomInfo& info) override;
  void onFailure(int errorCode) override;

 private:
  std::string chatroom_id_;
  SuccessBlock success_;
  ErrorBlock error_;
};

#endif  // LEGACYIM_SERVICE_IMGETCHATROOMINFOCALLBACK_H_
