// The group requests: creating a group, adding and removing members, quitting,
// dismissing, changing a group field or a member's alias, handing the group to
// a new owner, setting managers and muting members, and the two pulls of a
// group's information and its member list. Every change can carry a notice:
// the lines on which the server posts it and its content. Each operation
// returns at once; its one result arrives on the "core::stn" thread. Every
// request may go on either link.
#ifndef CORE_PROTO_SRC_BUSINESS_GROUP_OPERATIONS_H_
#define CORE_PROTO_SRC_BUSINESS_GROUP_OPERATIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/business/operation_table.h"
#include "core/proto/src/business/result_callbacks.h"
#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

// The new group's id reaches |callback| (not stored: the server's notice and
// the pull that follows bring the group).
void CreateGroup(const std::string& groupId, const std::string& name, const std::string& avatar,
                 int type, const std::vector<std::string>& members,
                 const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                 CreateGroupCallback* callback);
void AddMembers(const std::string& groupId, const std::vector<std::string>& members,
                const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                GeneralOperationCallback* callback);
void KickoffMembers(const std::string& groupId, const std::vector<std::string>& members,
                    const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                    GeneralOperationCallback* callback);
void QuitGroup(const std::string& groupId, const std::vector<int32_t>& notifyLines,
               const TMessageContent& notifyContent, GeneralOperationCallback* callback);
void DismissGroup(const std::string& groupId, const std::vector<int32_t>& notifyLines,
                  const TMessageContent& notifyContent, GeneralOperationCallback* callback);
// The types of MessageDB::UpdateGroupInfo; the stored group takes the new
// value once the server has accepted it.
void ModifyGroupInfo(const std::string& groupId, int type, const std::string& newValue,
                     const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                     GeneralOperationCallback* callback);
void ModifyGroupAlias(const std::string& groupId, const std::string& memberId,
                      const std::string& alias, const std::vector<int32_t>& notifyLines,
                      const TMessageContent& notifyContent, GeneralOperationCallback* callback);
void TransferGroup(const std::string& groupId, const std::string& newOwner,
                   const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                   GeneralOperationCallback* callback);
// |set|: 1 makes the members managers, 0 takes that away.
void SetGroupManager(const std::string& groupId, int set, const std::vector<std::string>& members,
                     const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                     GeneralOperationCallback* callback);
void MuteGroupMember(const std::string& groupId, bool muted,
                     const std::vector<std::string>& members,
                     const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                     GeneralOperationCallback* callback);

// Asks for what changed after each known update time (below 1: everything).
// The answer is stored before it reaches |callback|, which may be null.
void PullGroupInfo(const PullItems& groups, GetGroupInfoCallback* callback);
// Reported through the callback hub's group member notifications.
void PullGroupMembers(const std::string& groupId, int64_t updateDt);
// The store's way to a member pull.
void RefreshGroupMembers(const std::string& groupId, int64_t updateDt);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_GROUP_OPERATIONS_H_
