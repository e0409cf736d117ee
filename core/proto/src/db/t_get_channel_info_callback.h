// Where a channel pull that the store started answers: the pulled channels are
// stored together, then reported to the bridge through the callback hub.
// Made on the heap for one pull; it deletes itself in its one call.
#ifndef CORE_PROTO_SRC_DB_T_GET_CHANNEL_INFO_CALLBACK_H_
#define CORE_PROTO_SRC_DB_T_GET_CHANNEL_INFO_CALLBACK_H_

#include <vector>

#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

class TGetChannelInfoCallback : public GetChannelInfoCallback {
 public:
  // All or none of |channelInfos| is stored; a failed store is reported as
  // -100001 instead of the list.
  void onSuccess(const std::vector<TChannelInfo>& channelInfos) override;
  void onFailure(int errorCode) override;
  ~TGetChannelInfoCallback() override = default;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_T_GET_CHANNEL_INFO_CALLBACK_H_
