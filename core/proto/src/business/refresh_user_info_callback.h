// The result of a user pull that the store started: the users are stored in
// one transaction (a stored row that is newer stays), then reported through
// the callback hub; -100001 there when they could not be stored. Made on the
// heap for one pull; it deletes itself in its one call.
#ifndef CORE_PROTO_SRC_BUSINESS_REFRESH_USER_INFO_CALLBACK_H_
#define CORE_PROTO_SRC_BUSINESS_REFRESH_USER_INFO_CALLBACK_H_

#include <vector>

#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

class RefreshUserInfoCallback : public GetUserInfoCallback {
 public:
  void onSuccess(const std::vector<TUserInfo>& userInfos) override;
  void onFailure(int errorCode) override;

 private:
  ~RefreshUserInfoCallback() override = default;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_REFRESH_USER_INFO_CALLBACK_H_
