// The result adapter of a channel search: its blocks run on the core's thread, with the
// channels in the core's order (records that make none skipped).
#ifndef LEGACYIM_SERVICE_IMSEARCHCHANNELCALLBACK_H_
#define LEGACYIM_SERVICE_IMSEARCHCHANNELCALLBACK_H_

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

class IMSearchChannelCallback : public core::stn::SearchChannelCallback {
 public:
  using SuccessBlock = std::function<void(const std::vector<std::shared_ptr<QuorvelChannelInfo>>&)>;
  using ErrorBlock = std::function<void(int errorCode)>;

  IMSearchChannelCallback(SuccessBlock success, ErrorBlock error);

  void onSuccess(const std::vector<core::stn::TChannelInfo>& channels,
                 const std::string& keyword) override;
  void onFailure(int errorCode) override;

 private:
  SuccessBlock success_;
  ErrorBlock error_;
};

#endif  // LEGACYIM_SERVICE_IMSEARCHCHANNELCALLBACK_H_
