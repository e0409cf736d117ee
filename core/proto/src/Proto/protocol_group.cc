/*
 * Converts group requests, results and their nested records between C++ members and protobuf
 * messages, finding each field by its name. Reading takes the fields out of the message, hands it
 * to freeMessage if free_msg is set, and returns true; writing sets the same names on a message
 * the caller supplies. Nested objects go through helpers, so CreateGroupRequest names only its
 * Group, and Group names its GroupInfo and GroupMember entries. A new member needs a line in both
 * methods, or its value is lost in one direction.
 */
#include "core/proto/src/Proto/protocol_group.h"

namespace core::stn {

namespace gpb = google::protobuf;

// The result is true on every path, so a caller cannot learn from it whether a field was present.
bool SetGroupManagerRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  group_id = getString(msg, "group_id", 0);
  operation_type = getInt32(msg, "operation_type", 0);
  readStrings(msg, "user_ids", &user_ids);
  readInt32s(msg, "notify_lines", &notify_lines);
  readObject(msg, "notify_content", &notify_content);
  // Stays after the last read because the lines above still need msg. A caller that passes true
  // gives the message up and must not use it afterwards.
  if (free_msg) freeMessage(msg);
  return true;
}

// Neither creates nor frees a message, and being const it leaves the request unchanged, so one
// request can be written into several messages.
void SetGroupManagerRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "group_id", group_id);
  setInt32(msg, "operation_type", operation_type);
  writeStrings(msg, "user_ids", user_ids);
  writeInt32s(msg, "notify_lines", notify_lines);
  // notify_content is held by value, so this call is made even when the caller never filled it in.
  writeObject(msg, "notify_content", notify_content);
}

bool SetGroupMemberMuteRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  group_id = getString(msg, "group_id", 0);
  readStrings(msg, "member_user_ids", &member_user_ids);
  // The flag travels as an int32 and any nonzero number counts as true: 0 gives false, while 1, 2
  // and -1 give true.
  muted = getInt32(msg, "muted", 0) != 0;
  readInt32s(msg, "notify_lines", &notify_lines);
  readObject(msg, "notify_content", &notify_content);
  if (free_msg) freeMessage(msg);
  return true;
}

void SetGroupMemberMuteRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "group_id", group_id);
  writeStrings(msg, "member_user_ids", member_user_ids);
  // Only 0 or 1 is written, so a 2 that was read in becomes true and goes out again as 1.
  setInt32(msg, "muted", muted ? 1 : 0);
  writeInt32s(msg, "notify_lines", notify_lines);
  writeObject(msg, "notify_content", notify_content);
}

bool GroupInfo::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  group_id = getString(msg, "group_id", 0);
  name = getString(msg, "name", 0);
  avatar = getString(msg, "avatar", 0);
  owner_user_id = getString(msg, "owner_user_id", 0);
  group_type = getInt32(msg, "group_type", 0);
  member_count = getInt32(msg, "member_count", 0);
  extra = getString(msg, "extra", 0);
  // Both update times use the 64-bit getter to match their int64_t members; a 32-bit read could
  // lose the upper bits.
  updated_at = getInt64(msg, "updated_at", 0);
  members_updated_at = getInt64(msg, "members_updated_at", 0);
  // This and the following policy and state numbers are stored as received, with no range check,
  // so code that branches on them has to cope with values it does not know.
  mute_state = getInt32(msg, "mute_state", 0);
  join_policy = getInt32(msg, "join_policy", 0);
  private_chat_state = getInt32(msg, "private_chat_state", 0);
  searchable_state = getInt32(msg, "searchable_state", 0);
  history_message_state = getInt32(msg, "history_message_state", 0);
  max_member_count = getInt32(msg, "max_member_count", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void GroupInfo::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "group_id", group_id);
  setString(msg, "name", name);
  setString(msg, "avatar", avatar);
  setString(msg, "owner_user_id", owner_user_id);
  setInt32(msg, "group_type", group_type);
  setInt32(msg, "member_count", member_count);
  setString(msg, "extra", extra);
  setInt64(msg, "updated_at", updated_at);
  setInt64(msg, "members_updated_at", members_updated_at);
  setInt32(msg, "mute_state", mute_state);
  setInt32(msg, "join_policy", join_policy);
  setInt32(msg, "private_chat_state", private_chat_state);
  setInt32(msg, "searchable_state", searchable_state);
  setInt32(msg, "history_message_state", history_message_state);
  setInt32(msg, "max_member_count", max_member_count);
}

// An empty list and a filled one both return true; look at groups itself to tell them apart.
bool PullGroupInfoResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  readObjects(msg, "groups", &groups);
  if (free_msg) freeMessage(msg);
  return true;
}

void PullGroupInfoResult::serializeToPBMsg(gpb::Message* msg) const {
  writeObjects(msg, "groups", groups);
}

bool RemoveGroupMemberRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  group_id = getString(msg, "group_id", 0);
  // Plain ids are enough here, whereas AddGroupMemberRequest carries whole GroupMember objects.
  // The field name also differs from member_user_ids in the mute request.
  readStrings(msg, "removed_member_ids", &removed_member_ids);
  readInt32s(msg, "notify_lines", &notify_lines);
  readObject(msg, "notify_content", &notify_content);
  if (free_msg) freeMessage(msg);
  return true;
}

void RemoveGroupMemberRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "group_id", group_id);
  writeStrings(msg, "removed_member_ids", removed_member_ids);
  writeInt32s(msg, "notify_lines", notify_lines);
  writeObject(msg, "notify_content", notify_content);
}

bool DismissGroupRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  group_id = getString(msg, "group_id", 0);
  readInt32s(msg, "notify_lines", &notify_lines);
  readObject(msg, "notify_content", &notify_content);
  if (free_msg) freeMessage(msg);
  return true;
}

void DismissGroupRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "group_id", group_id);
  writeInt32s(msg, "notify_lines", notify_lines);
  writeObject(msg, "notify_content", notify_content);
}

bool GroupMember::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  member_user_id = getString(msg, "member_user_id", 0);
  alias = getString(msg, "alias", 0);
  member_type = getInt32(msg, "member_type", 0);
  // Uses the same nonzero test as SetGroupMemberMuteRequest, so a member's flag and a mute request
  // read the same number alike.
  muted = getInt32(msg, "muted", 0) != 0;
  updated_at = getInt64(msg, "updated_at", 0);
  created_at = getInt64(msg, "created_at", 0);
  extra = getString(msg, "extra", 0);
  invited_by_user_id = getString(msg, "invited_by_user_id", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void GroupMember::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "member_user_id", member_user_id);
  setString(msg, "alias", alias);
  setInt32(msg, "member_type", member_type);
  setInt32(msg, "muted", muted ? 1 : 0);
  setInt64(msg, "updated_at", updated_at);
  setInt64(msg, "created_at", created_at);
  setString(msg, "extra", extra);
  setString(msg, "invited_by_user_id", invited_by_user_id);
}

bool AddGroupMemberRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  group_id = getString(msg, "group_id", 0);
  // The entries are GroupMember objects, so an alias, a type or the inviter can travel with each
  // added member.
  readObjects(msg, "added_members", &added_members);
  readInt32s(msg, "notify_lines", &notify_lines);
  readObject(msg, "notify_content", &notify_content);
  if (free_msg) freeMessage(msg);
  return true;
}

void AddGroupMemberRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "group_id", group_id);
  writeObjects(msg, "added_members", added_members);
  writeInt32s(msg, "notify_lines", notify_lines);
  writeObject(msg, "notify_content", notify_content);
}

bool ModifyGroupInfoRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  group_id = getString(msg, "group_id", 0);
  field_type = getInt32(msg, "field_type", 0);
  // Kept as text whatever field_type says, with no parsing here: a value sent as "12" stays the
  // two characters 1 and 2.
  field_value = getString(msg, "field_value", 0);
  readInt32s(msg, "notify_lines", &notify_lines);
  readObject(msg, "notify_content", &notify_content);
  if (free_msg) freeMessage(msg);
  return true;
}

void ModifyGroupInfoRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "group_id", group_id);
  setInt32(msg, "field_type", field_type);
  setString(msg, "field_value", field_value);
  writeInt32s(msg, "notify_lines", notify_lines);
  writeObject(msg, "notify_content", notify_content);
}

bool TransferGroupRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  group_id = getString(msg, "group_id", 0);
  // Only the new owner is named; the request has no field for the present one.
  new_owner_user_id = getString(msg, "new_owner_user_id", 0);
  readInt32s(msg, "notify_lines", &notify_lines);
  readObject(msg, "notify_content", &notify_content);
  if (free_msg) freeMessage(msg);
  return true;
}

void TransferGroupRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "group_id", group_id);
  setString(msg, "new_owner_user_id", new_owner_user_id);
  writeInt32s(msg, "notify_lines", notify_lines);
  writeObject(msg, "notify_content", notify_content);
}

bool ModifyGroupMemberAliasRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  group_id = getString(msg, "group_id", 0);
  member_user_id = getString(msg, "member_user_id", 0);
  // All three values are strings, so the compiler would not notice if two field names were
  // swapped; the text has to match the member it fills.
  alias = getString(msg, "alias", 0);
  readInt32s(msg, "notify_lines", &notify_lines);
  readObject(msg, "notify_content", &notify_content);
  if (free_msg) freeMessage(msg);
  return true;
}

void ModifyGroupMemberAliasRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "group_id", group_id);
  setString(msg, "member_user_id", member_user_id);
  // No branch skips an empty alias; it is passed to setString like any other text.
  setString(msg, "alias", alias);
  writeInt32s(msg, "notify_lines", notify_lines);
  writeObject(msg, "notify_content", notify_content);
}

bool Group::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // group_info and members are read separately, and the member_count inside group_info is not
  // compared with the number of entries in members.
  readObject(msg, "group_info", &group_info);
  readObjects(msg, "members", &members);
  if (free_msg) freeMessage(msg);
  return true;
}

void Group::serializeToPBMsg(gpb::Message* msg) const {
  writeObject(msg, "group_info", group_info);
  writeObjects(msg, "members", members);
}

bool CreateGroupRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // The group id sits inside group.group_info, not at the top level where the other requests with
  // notify_lines keep it.
  readObject(msg, "group", &group);
  readInt32s(msg, "notify_lines", &notify_lines);
  readObject(msg, "notify_content", &notify_content);
  if (free_msg) freeMessage(msg);
  return true;
}

void CreateGroupRequest::serializeToPBMsg(gpb::Message* msg) const {
  writeObject(msg, "group", group);
  writeInt32s(msg, "notify_lines", notify_lines);
  writeObject(msg, "notify_content", notify_content);
}

bool PullGroupMemberRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  group_id = getString(msg, "group_id", 0);
  // Read and stored only; no comparison with any member's updated_at happens in this class.
  known_version = getInt64(msg, "known_version", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void PullGroupMemberRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "group_id", group_id);
  setInt64(msg, "known_version", known_version);
}

bool PullGroupMemberResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // Uses the same field name and element type as the list in Group, but without a GroupInfo beside
  // it.
  readObjects(msg, "members", &members);
  if (free_msg) freeMessage(msg);
  return true;
}

void PullGroupMemberResult::serializeToPBMsg(gpb::Message* msg) const {
  writeObjects(msg, "members", members);
}

// Reads the same three fields as DismissGroupRequest, so the choice of class, not the contents,
// tells leaving from dismissing.
bool QuitGroupRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  group_id = getString(msg, "group_id", 0);
  readInt32s(msg, "notify_lines", &notify_lines);
  readObject(msg, "notify_content", &notify_content);
  if (free_msg) freeMessage(msg);
  return true;
}

void QuitGroupRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "group_id", group_id);
  writeInt32s(msg, "notify_lines", notify_lines);
  writeObject(msg, "notify_content", notify_content);
}

}  // namespace core::stn
