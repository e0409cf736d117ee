/*
 * Builds the request for each group operation and publishes it on that operation's topic with a
 * callback object that will receive the answer. Changes to an existing group start from one shared
 * builder for the group id and the notice, then add their own fields. Nothing is written to the
 * local store here; effects and results belong to the callbacks. The pulls turn the caller's last
 * known time into a slightly earlier one before sending it.
 */
#include "core/proto/src/business/group_operations.h"

#include <memory>
#include <utility>

#include "core/proto/src/Proto/protocol_group.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/business/create_group_publish_callback.h"
#include "core/proto/src/business/general_operation_publish_callback.h"
#include "core/proto/src/business/get_group_info_publish_callback.h"
#include "core/proto/src/business/get_group_members_publish_callback.h"
#include "core/proto/src/business/modify_group_publish_callback.h"
#include "core/proto/src/business/publish.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/im_records_pb.h"

namespace core::stn {

namespace {

// The notice content as it goes out: with the persist policy the store keeps
// for its type.
MessageContent NotifyContent(const TMessageContent& content) {
  // The flag is looked up by content type at each call, so the policy stored at that moment is the
  // one sent.
  return MessageContentToPB(content, MessageDB::Instance()->GetMessageFlag(content.type));
}

// The time just below the known one; 0 (everything) without one.
int64_t KnownTime(int64_t updateDt) { return updateDt < 1 ? 0 : updateDt - 1; }

// Sets only the user id of each record and leaves the other fields at their defaults. Order and
// duplicates are kept, and an empty list gives an empty result.
std::vector<GroupMember> NewMembers(const std::vector<std::string>& ids) {
  std::vector<GroupMember> members(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) members[i].member_user_id = ids[i];
  return members;
}

// Request must have the fields group_id, notify_lines and notify_content and be derived from
// PBBase, or the operation does not compile. The caller adds the fields that are its own before
// publishing.
template <typename Request>
std::unique_ptr<Request> ChangeRequest(const std::string& groupId,
                                       const std::vector<int32_t>& notifyLines,
                                       const TMessageContent& notifyContent) {
  auto request = std::make_unique<Request>();
  request->group_id = groupId;
  request->notify_lines = notifyLines;
  request->notify_content = NotifyContent(notifyContent);
  return request;
}

// The request's ownership moves into the task, so callers must finish filling it first. The
// callback is a bare pointer to a fresh heap object that deletes itself, so one object must never
// serve two publishes.
void Publish(std::unique_ptr<PBBase> request, MQTTPublishCallback* callback, const char* topic) {
  PublishTask(std::move(request), callback, topic, false);
}

}  // namespace

void CreateGroup(const std::string& groupId, const std::string& name, const std::string& avatar,
                 int type, const std::vector<std::string>& members,
                 const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                 CreateGroupCallback* callback) {
  // Not built with ChangeRequest, because here the group id sits inside the nested group record,
  // not at the top of the request.
  auto request = std::make_unique<CreateGroupRequest>();
  request->group.group_info.group_id = groupId;
  request->group.group_info.name = name;
  request->group.group_info.avatar = avatar;
  request->group.group_info.group_type = type;
  request->group.members = NewMembers(members);
  request->notify_lines = notifyLines;
  request->notify_content = NotifyContent(notifyContent);
  // The id the caller finally gets is the one in the answer, not the groupId passed in.
  Publish(std::move(request), new CreateGroupPublishCallback(callback), kTopicCreateGroup);
}

void AddMembers(const std::string& groupId, const std::vector<std::string>& members,
                const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                GeneralOperationCallback* callback) {
  auto request = ChangeRequest<AddGroupMemberRequest>(groupId, notifyLines, notifyContent);
  // Adding sends member records that carry just the ids, while removing sends the plain ids.
  request->added_members = NewMembers(members);
  Publish(std::move(request), new GeneralOperationPublishCallback(callback), kTopicAddGroupMember);
}

void KickoffMembers(const std::string& groupId, const std::vector<std::string>& members,
                    const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                    GeneralOperationCallback* callback) {
  auto request = ChangeRequest<RemoveGroupMemberRequest>(groupId, notifyLines, notifyContent);
  request->removed_member_ids = members;
  Publish(std::move(request), new GeneralOperationPublishCallback(callback),
          kTopicKickoffGroupMember);
}

void QuitGroup(const std::string& groupId, const std::vector<int32_t>& notifyLines,
               const TMessageContent& notifyContent, GeneralOperationCallback* callback) {
  // Quitting needs no fields beyond the shared ones. It differs from dismissing only in request
  // type and topic, so those two must be changed together.
  Publish(ChangeRequest<QuitGroupRequest>(groupId, notifyLines, notifyContent),
          new GeneralOperationPublishCallback(callback), kTopicQuitGroup);
}

void DismissGroup(const std::string& groupId, const std::vector<int32_t>& notifyLines,
                  const TMessageContent& notifyContent, GeneralOperationCallback* callback) {
  Publish(ChangeRequest<DismissGroupRequest>(groupId, notifyLines, notifyContent),
          new GeneralOperationPublishCallback(callback), kTopicDismissGroup);
}

void ModifyGroupInfo(const std::string& groupId, int type, const std::string& newValue,
                     const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                     GeneralOperationCallback* callback) {
  auto request = ChangeRequest<ModifyGroupInfoRequest>(groupId, notifyLines, notifyContent);
  // The type selects which field of the group changes, and the new value travels as text whatever
  // that field is.
  request->field_type = type;
  request->field_value = newValue;
  // The callback gets its own group id, type and value because the request is handed away here and
  // cannot be asked for them when the answer comes.
  Publish(std::move(request), new ModifyGroupPublishCallback(callback, groupId, type, newValue),
          kTopicModifyGroupInfo);
}

void ModifyGroupAlias(const std::string& groupId, const std::string& memberId,
                      const std::string& alias, const std::vector<int32_t>& notifyLines,
                      const TMessageContent& notifyContent, GeneralOperationCallback* callback) {
  auto request = ChangeRequest<ModifyGroupMemberAliasRequest>(groupId, notifyLines, notifyContent);
  // Names the member whose alias changes, so it is sent apart from the alias itself.
  request->member_user_id = memberId;
  request->alias = alias;
  Publish(std::move(request), new GeneralOperationPublishCallback(callback),
          kTopicModifyGroupAlias);
}

void TransferGroup(const std::string& groupId, const std::string& newOwner,
                   const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                   GeneralOperationCallback* callback) {
  auto request = ChangeRequest<TransferGroupRequest>(groupId, notifyLines, notifyContent);
  request->new_owner_user_id = newOwner;
  Publish(std::move(request), new GeneralOperationPublishCallback(callback), kTopicTransferGroup);
}

void SetGroupManager(const std::string& groupId, int set, const std::vector<std::string>& members,
                     const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                     GeneralOperationCallback* callback) {
  auto request = ChangeRequest<SetGroupManagerRequest>(groupId, notifyLines, notifyContent);
  // Passed on unchanged and without a range check; the one value applies to every user in the
  // list.
  request->operation_type = set;
  request->user_ids = members;
  Publish(std::move(request), new GeneralOperationPublishCallback(callback), kTopicSetGroupManager);
}

void MuteGroupMember(const std::string& groupId, bool muted,
                     const std::vector<std::string>& members,
                     const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                     GeneralOperationCallback* callback) {
  auto request = ChangeRequest<SetGroupMemberMuteRequest>(groupId, notifyLines, notifyContent);
  request->member_user_ids = members;
  // One flag covers the whole list, so muting some members and unmuting others takes two calls.
  request->muted = muted;
  Publish(std::move(request), new GeneralOperationPublishCallback(callback), kTopicMuteGroupMember);
}

void PullGroupInfo(const PullItems& groups, GetGroupInfoCallback* callback) {
  auto request = std::make_unique<PullUserRequest>();
  // Sized up front so that each entry can be filled by index; entry i of the request belongs to
  // groups[i].
  request->requests.resize(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    // The group id travels in the user_id field because this pull uses PullUserRequest, whose
    // entries have the same shape of an id and a known time.
    request->requests[i].user_id = groups[i].first;
    // Each group has its own time: the pair ("g1", 500) is sent with 499, and ("g2", 0) with 0,
    // which asks for it regardless of age.
    request->requests[i].known_updated_at = KnownTime(groups[i].second);
  }
  Publish(std::move(request), new GetGroupInfoPublishCallback(callback), kTopicPullGroupInfo);
}

void PullGroupMembers(const std::string& groupId, int64_t updateDt) {
  auto request = std::make_unique<PullGroupMemberRequest>();
  request->group_id = groupId;
  request->known_version = KnownTime(updateDt);
  // The callback needs the group id to store and report the members. No result interface is taken,
  // so the outcome reaches listeners through the hub.
  Publish(std::move(request), new GetGroupMembersPublishCallback(groupId), kTopicPullGroupMember);
}

// Does the same as a pull, including the step back in time; a caller that wants the full list has
// to pass 0.
void RefreshGroupMembers(const std::string& groupId, int64_t updateDt) {
  PullGroupMembers(groupId, updateDt);
}

}  // namespace core::stn
