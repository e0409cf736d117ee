/*
 * Decodes a group pull, converts its groups to the store's records, writes them and hands the same
 * list to the caller, so what is reported matches what was written. Each path deletes the object
 * once, either at the end of onPublished or inside Fail.
 */
#include "core/proto/src/business/get_group_info_publish_callback.h"

#include <vector>

#include "core/proto/src/Proto/protocol_group.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_transaction.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

namespace {

// All or none of the groups; an empty list needs no transaction.
bool StoreAll(const std::vector<TGroupInfo>& groups) {
  if (groups.empty()) return true;
  StoreTransaction txn(DB2::Instance(), StoreTransaction::kOwn);
  if (!txn.ok()) return false;
  for (const TGroupInfo& group : groups) {
    // One refused row ends the loop, and returning without Commit undoes the rows before it.
    if (MessageDB::Instance()->InsertGroupInfo(group) < 1) return false;
  }
  return txn.Commit();
}

}  // namespace

void GetGroupInfoPublishCallback::onPublished(const unsigned char* data, size_t len) {
  PullGroupInfoResult result;
  if (!result.unserializeFromPBData(data, len)) {
    // Fail deletes the object, so the return has to follow at once; going on would use freed
    // members and delete twice.
    Fail(kErrorCodeDecodeFailure);
    return;
  }
  std::vector<TGroupInfo> groups;
  groups.reserve(result.groups.size());
  for (const GroupInfo& pb : result.groups) groups.push_back(GroupInfoFromPB(pb));
  if (!StoreAll(groups)) {
    Fail(kErrorCodeDecodeFailure);
    return;
  }
  // A decoded answer without groups also ends here and gives the caller an empty list as a
  // success.
  if (callback_ != nullptr) callback_->onSuccess(groups);
  delete this;
}

void GetGroupInfoPublishCallback::onPublishFailure(int errorCode) { Fail(errorCode); }

void GetGroupInfoPublishCallback::Fail(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

void GetGroupInfoPublishCallback::onPublishCanceled() { onPublishFailure(kErrorCodeCanceled); }

}  // namespace core::stn
