/*
 * Decodes a member pull, stores the members and tells the hub which of them are still in the
 * group. The group id comes from the request, kept in the object until the answer arrives.
 */
#include "core/proto/src/business/get_group_members_publish_callback.h"

#include <vector>

#include "core/proto/src/Proto/protocol_group.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

void GetGroupMembersPublishCallback::onPublished(const unsigned char* data, size_t len) {
  PullGroupMemberResult result;
  if (!result.unserializeFromPBData(data, len)) {
    StnCallBack::Instance()->NotifyGroupMembersFailure(kErrorCodeDecodeFailure);
    delete this;
    return;
  }
  std::vector<TGroupMember> stored;
  // Kept apart from the stored list: of three members with one removed, three are stored and two
  // are reported.
  std::vector<TGroupMember> reported;
  stored.reserve(result.members.size());
  for (const GroupMember& pb : result.members) {
    stored.push_back(GroupMemberFromPB(pb, group_id_));
    if (stored.back().memberType != kGroupMemberTypeRemoved) reported.push_back(stored.back());
  }
  // The whole list goes to the store in one call, so a failure reports no members at all, not a
  // part of them.
  if (MessageDB::Instance()->InsertGroupMember(stored)) {
    StnCallBack::Instance()->NotifyGroupMembersUpdated(group_id_, reported);
  } else {
    StnCallBack::Instance()->NotifyGroupMembersFailure(kErrorCodeDecodeFailure);
  }
  delete this;
}

void GetGroupMembersPublishCallback::onPublishFailure(int errorCode) {
  StnCallBack::Instance()->NotifyGroupMembersFailure(errorCode);
  delete this;
}

}  // namespace core::stn
