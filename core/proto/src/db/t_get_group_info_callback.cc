#include "core/proto/src/db/t_get_group_info_callback.h"

#include "core/proto/src/stn_callback.h"

namespace core::stn {

void TGetGroupInfoCallback::onSuccess(const std::vector<TGroupInfo>& groupInfos) {
  StnCallBack::Instance()->NotifyGroupInfoUpdated(groupInfos);
  delete this;
}

void TGetGroupInfoCallback::onFailure(int errorCode) {
  StnCallBack::Instance()->NotifyGroupInfoFailure(errorCode);
  delete this;
}

}  // namespace core::stn
