#include "core/proto/src/db/t_get_channel_info_callback.h"

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_transaction.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

namespace {

bool StoreAll(const std::vector<TChannelInfo>& channelInfos) {
  StoreTransaction txn(DB2::Instance(), StoreTransaction::kOwn);
  if (!txn.ok()) return false;
  for (const TChannelInfo& info : channelInfos) {
    if (MessageDB::Instance()->InsertChannelInfo(info) <= 0) return false;
  }
  return txn.Commit();
}

}  // namespace

void TGetChannelInfoCallback::onSuccess(const std::vector<TChannelInfo>& channelInfos) {
  if (channelInfos.empty() || StoreAll(channelInfos)) {
    StnCallBack::Instance()->NotifyChannelInfoUpdated(channelInfos);
  } else {
    StnCallBack::Instance()->NotifyChannelInfoFailure(kErrorCodeDecodeFailure);
  }
  delete this;
}

void TGetChannelInfoCallback::onFailure(int errorCode) {
  StnCallBack::Instance()->NotifyChannelInfoFailure(errorCode);
  delete this;
}

}  // namespace core::stn
