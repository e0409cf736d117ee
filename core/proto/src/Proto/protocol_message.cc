/*
 * Converts message bodies, whole messages, history requests and recall notices to and from
 * protobuf messages by field name. A Message delegates its conversation and its content to the
 * nested-object helpers, and MessageContent handles its own fields in turn. Reads take all fields
 * before msg may be freed, and the write methods repeat the same names, so the two lists have to
 * change together.
 */
#include "core/proto/src/Proto/protocol_message.h"

namespace core::stn {

namespace gpb = google::protobuf;

// The gpb prefix is needed in this namespace, which has a Message class of its own that is
// unrelated to protobuf's.
bool MessageContent::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  content_type = getInt32(msg, "content_type", 0);
  searchable_content = getString(msg, "searchable_content", 0);
  push_content = getString(msg, "push_content", 0);
  push_data = getString(msg, "push_data", 0);
  content = getString(msg, "content", 0);
  // Held in a std::string, which keeps an explicit length and so can contain zero bytes; code that
  // treats it as a C string would stop at the first one.
  binary_content = getString(msg, "binary_content", 0);
  media_type = getInt32(msg, "media_type", 0);
  remote_media_url = getString(msg, "remote_media_url", 0);
  persist_policy = getInt32(msg, "persist_policy", 0);
  expire_duration = getInt32(msg, "expire_duration", 0);
  mentioned_type = getInt32(msg, "mentioned_type", 0);
  // mentioned_type and the target list are read independently; neither is checked against the
  // other.
  readStrings(msg, "mentioned_targets", &mentioned_targets);
  extra = getString(msg, "extra", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void MessageContent::serializeToPBMsg(gpb::Message* msg) const {
  setInt32(msg, "content_type", content_type);
  setString(msg, "searchable_content", searchable_content);
  setString(msg, "push_content", push_content);
  setString(msg, "push_data", push_data);
  setString(msg, "content", content);
  setString(msg, "binary_content", binary_content);
  setInt32(msg, "media_type", media_type);
  setString(msg, "remote_media_url", remote_media_url);
  setInt32(msg, "persist_policy", persist_policy);
  setInt32(msg, "expire_duration", expire_duration);
  setInt32(msg, "mentioned_type", mentioned_type);
  writeStrings(msg, "mentioned_targets", mentioned_targets);
  setString(msg, "extra", extra);
}

bool Message::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  readObject(msg, "conversation", &conversation);
  sender_user_id = getString(msg, "sender_user_id", 0);
  // Here "content" is a nested MessageContent, while inside MessageContent the same name is a
  // string field, so the two need different helpers.
  readObject(msg, "content", &content);
  message_id = getInt64(msg, "message_id", 0);
  server_timestamp = getInt64(msg, "server_timestamp", 0);
  readStrings(msg, "recipient_user_ids", &recipient_user_ids);
  if (free_msg) freeMessage(msg);
  return true;
}

void Message::serializeToPBMsg(gpb::Message* msg) const {
  writeObject(msg, "conversation", conversation);
  setString(msg, "sender_user_id", sender_user_id);
  writeObject(msg, "content", content);
  setInt64(msg, "message_id", message_id);
  setInt64(msg, "server_timestamp", server_timestamp);
  writeStrings(msg, "recipient_user_ids", recipient_user_ids);
}

bool LoadRemoteMessages::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  readObject(msg, "conversation", &conversation);
  before_message_id = getInt64(msg, "before_message_id", 0);
  // Taken as received, without a limit; zero and negative counts are stored too.
  count = getInt32(msg, "count", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void LoadRemoteMessages::serializeToPBMsg(gpb::Message* msg) const {
  writeObject(msg, "conversation", conversation);
  setInt64(msg, "before_message_id", before_message_id);
  setInt32(msg, "count", count);
}

// Carries no conversation, so the message has to be found through message_id.
bool NotifyRecallMessage::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  message_id = getInt64(msg, "message_id", 0);
  sender_user_id = getString(msg, "sender_user_id", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void NotifyRecallMessage::serializeToPBMsg(gpb::Message* msg) const {
  setInt64(msg, "message_id", message_id);
  setString(msg, "sender_user_id", sender_user_id);
}

}  // namespace core::stn
