/*
 * Stores the users of a finished pull and tells the hub how it went. An empty pull skips the
 * transaction and is still reported as an update.
 */
#include "core/proto/src/business/refresh_user_info_callback.h"

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_transaction.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

namespace {

// Stores every user or none of them.
bool StoreUsers(const std::vector<TUserInfo>& users) {
  StoreTransaction transaction(DB2::Instance(), StoreTransaction::kOwn);
  if (!transaction.ok()) return false;
  for (const TUserInfo& user : users) {
    // Leaving before Commit drops the rows already inserted for this pull as well.
    if (MessageDB::Instance()->InsertUserInfo(user) < 1) return false;
  }
  return transaction.Commit();
}

}  // namespace

void RefreshUserInfoCallback::onSuccess(const std::vector<TUserInfo>& userInfos) {
  StnCallBack* hub = StnCallBack::Instance();
  if (!userInfos.empty() && !StoreUsers(userInfos)) {
    hub->NotifyUserInfoFailure(kErrorCodeDecodeFailure);
  } else {
    hub->NotifyUserInfoUpdated(userInfos);
  }
  // Has to stay last, as no member may be touched after it.
  delete this;
}

void RefreshUserInfoCallback::onFailure(int errorCode) {
  StnCallBack::Instance()->NotifyUserInfoFailure(errorCode);
  delete this;
}

}  // namespace core::stn
