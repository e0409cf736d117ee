// Where a group pull that the store started answers: the pull has stored the
// groups already, so the list only goes on to the bridge through the callback
// hub. Made on the heap for one pull; it deletes itself in its one call.
#ifndef CORE_PROTO_SRC_DB_T_GET_GROUP_INFO_CALLBACK_H_
#define CORE_PROTO_SRC_DB_T_GET_GROUP_INFO_CALLBACK_H_

#include <vector>

#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

class TGetGroupInfoCallback : public GetGroupInfoCallback {
 public:
  void onSuccess(const std::vector<TGroupInfo>& groupInfos) override;
  void onFailure(int errorCode) override;
  ~TGetGroupInfoCallback() override = default;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_T_GET_GROUP_INFO_CALLBACK_H_
