/*
 * Converts conversation keys, read records and delivery records to and from protobuf messages.
 * ConvRead passes its Conversation to the nested-object helpers, so the three parts of the key are
 * named only in Conversation's own methods. The caller supplies the message for both directions
 * and chooses with free_msg whether a read also gives it up.
 */
#include "core/proto/src/Proto/protocol_session.h"

namespace core::stn {

namespace gpb = google::protobuf;

bool Conversation::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  conversation_type = getInt32(msg, "conversation_type", 0);
  target_id = getString(msg, "target_id", 0);
  conversation_line = getInt32(msg, "conversation_line", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void Conversation::serializeToPBMsg(gpb::Message* msg) const {
  setInt32(msg, "conversation_type", conversation_type);
  setString(msg, "target_id", target_id);
  setInt32(msg, "conversation_line", conversation_line);
}

bool ConvRead::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // The record id is an int32, unlike the 64-bit message ids, so the 32-bit getter and setter
  // belong together here.
  record_id = getInt32(msg, "record_id", 0);
  readObject(msg, "conversation", &conversation);
  reader_user_id = getString(msg, "reader_user_id", 0);
  read_at = getInt64(msg, "read_at", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void ConvRead::serializeToPBMsg(gpb::Message* msg) const {
  setInt32(msg, "record_id", record_id);
  writeObject(msg, "conversation", conversation);
  setString(msg, "reader_user_id", reader_user_id);
  setInt64(msg, "read_at", read_at);
}

bool Delivery::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  sender_user_id = getString(msg, "sender_user_id", 0);
  // Read before msg can be freed in the next step.
  received_at = getInt64(msg, "received_at", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void Delivery::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "sender_user_id", sender_user_id);
  setInt64(msg, "received_at", received_at);
}

}  // namespace core::stn
