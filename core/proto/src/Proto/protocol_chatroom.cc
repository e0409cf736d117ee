/*
 * Copies the members of the chatroom requests and results to and from protobuf messages by field
 * name. Each reader assigns all members of its class, so nothing from an earlier decode survives,
 * and then releases the message when told to. The writers mirror the readers field for field, and
 * a field added to one side must be added to the other.
 */
#include "core/proto/src/Proto/protocol_chatroom.h"

namespace core::stn {

namespace gpb = google::protobuf;

bool GetChatroomInfoRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  chatroom_id = getString(msg, "chatroom_id", 0);
  // A 64-bit field, so reader and writer both use the Int64 helpers; the pair must change
  // together.
  known_updated_at = getInt64(msg, "known_updated_at", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void GetChatroomInfoRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "chatroom_id", chatroom_id);
  setInt64(msg, "known_updated_at", known_updated_at);
}

bool GetChatroomMemberInfoRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  chatroom_id = getString(msg, "chatroom_id", 0);
  max_count = getInt32(msg, "max_count", 0);
  // The last use of msg: nothing may be read from it after this call.
  if (free_msg) freeMessage(msg);
  return true;
}

void GetChatroomMemberInfoRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "chatroom_id", chatroom_id);
  setInt32(msg, "max_count", max_count);
}

// Reading cannot fail here: an absent field yields its default, and the result is true in every
// case.
bool ChatroomInfo::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  title = getString(msg, "title", 0);
  description = getString(msg, "description", 0);
  avatar = getString(msg, "avatar", 0);
  member_count = getInt32(msg, "member_count", 0);
  created_at = getInt64(msg, "created_at", 0);
  updated_at = getInt64(msg, "updated_at", 0);
  extra = getString(msg, "extra", 0);
  state = getInt32(msg, "state", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void ChatroomInfo::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "title", title);
  setString(msg, "description", description);
  setString(msg, "avatar", avatar);
  setInt32(msg, "member_count", member_count);
  setInt64(msg, "created_at", created_at);
  setInt64(msg, "updated_at", updated_at);
  setString(msg, "extra", extra);
  setInt32(msg, "state", state);
}

bool ChatroomMemberInfo::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // Taken from its own field, not from the number of ids, and the two are not compared. A count of
  // 500 with two ids is kept as it is.
  member_count = getInt32(msg, "member_count", 0);
  // Replaces the old ids; without any on the wire the list ends up empty.
  readStrings(msg, "member_user_ids", &member_user_ids);
  if (free_msg) freeMessage(msg);
  return true;
}

void ChatroomMemberInfo::serializeToPBMsg(gpb::Message* msg) const {
  setInt32(msg, "member_count", member_count);
  // Writes the ids in list order, leaving member_count as the caller set it.
  writeStrings(msg, "member_user_ids", member_user_ids);
}

}  // namespace core::stn
