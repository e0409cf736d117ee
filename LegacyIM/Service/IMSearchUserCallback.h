// The result adapter of a user search: its blocks run on the core's thread, with the users
// in the core's order; callers that touch the screens hop themselves.
#ifndef LEGACYIM_SERVICE_IMSEARCHUSERCALLBACK_H_
#define LEGACYIM_SERVICE_IMSEARCHUSERCALLBACK_H_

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

class IMSearchUserCallback : public core::stn::SearchUserCallback {
 public:
  using SuccessBlock = std::function<void(const std::vector<std::shared_ptr<QuorvelUserInfo>>&)>;
  using ErrorBlock = std::function<void(int errorCode)>;

  IMSearchUserCallback(SuccessBlock success, ErrorBlock error);

  void onSuccess(const std::vector<core::stn::TUserInfo>& users, const std::string& keyword,
                 int32_t page) override;
  void onFailure(int errorCode) override;

 private:
  SuccessBlock success_;
  ErrorBlock error_;
};

#endif  // LEGACYIM_SERVICE_IMSEARCHUSERCALLBACK_H_
