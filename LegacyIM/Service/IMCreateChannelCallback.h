// The result adapter of a channel creation: the new channel (absent when the record has no
// id), on the main queue.
#ifndef LEGACYIM_SERVICE_IMCREATECHANNELCALLBACK_H_
#define LEGACYIM_SERVICE_IMCREATECHANNELCALLBACK_H_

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

class IMCreateChannelCallback : public core::stn::CreateChannelCallback {
 public:
  using SuccessBlock = std::function<void(const std::shared_ptr<QuorvelChannelInfo>&)>;
  using ErrorBlock = std::function<void(int errorCode)>;

  IMCreateChannelCallback(SuccessBlock success, ErrorBlock error);

  void onSuccess(const core::stn::TChannelInfo& channelInfo) override;
  void onFailure(int errorCode) override;

 private:
  SuccessBlock success_;
  ErrorBlock error_;
};

#endif  // LEGACYIM_SERVICE_IMCREATECHANNELCALLBACK_H_
