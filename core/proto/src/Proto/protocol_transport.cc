/*
 * Moves upload token, routing, HTTP wrapper and connect acknowledgement data between C++ members
 * and protobuf messages, finding each field by its name. The methods come in mirrored pairs:
 * decoding copies fields into members, and encoding writes members back under the same names and
 * value types. A decoder does all its reads first and then, if asked, gives the message to
 * freeMessage. The classes share no state, and each decoder has a single path that returns true,
 * so the result says nothing about absent fields.
 */
#include "core/proto/src/Proto/protocol_transport.h"

namespace core::stn {

namespace gpb = google::protobuf;

// Assigns both members again, so a reused object keeps nothing from an earlier decode.
bool GetUploadTokenRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  media_path = getString(msg, "media_path", 0);
  media_type = getInt32(msg, "media_type", 0);
  // Has to stay below the reads, which still need the message. A caller that passes true gives the
  // message up and must not touch it afterwards.
  if (free_msg) freeMessage(msg);
  return true;
}

void GetUploadTokenRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "media_path", media_path);
  setInt32(msg, "media_type", media_type);
}

bool GetUploadTokenResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  download_domain = getString(msg, "download_domain", 0);
  token = getString(msg, "token", 0);
  upload_host = getString(msg, "upload_host", 0);
  // These three have no source in the message. Without the reset, an object decoded a second time
  // would still hold the key, date and kind of the previous upload. Code that fills them has to do
  // so after decoding.
  object_key.clear();
  date_text.clear();
  upload_kind = 0;
  upload_port = getInt32(msg, "upload_port", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

// Skips object_key, date_text and upload_kind, so they do not survive a round trip: an upload_kind
// of 2 comes back as 0.
void GetUploadTokenResult::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "download_domain", download_domain);
  setString(msg, "token", token);
  setString(msg, "upload_host", upload_host);
  setInt32(msg, "upload_port", upload_port);
}

// Both ports are copied as they come, with no range check, so a value such as 0 or 70000 reaches
// the caller unchanged.
bool RouteResponse::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  server_host = getString(msg, "server_host", 0);
  long_port = getInt32(msg, "long_port", 0);
  short_port = getInt32(msg, "short_port", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void RouteResponse::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "server_host", server_host);
  setInt32(msg, "long_port", long_port);
  setInt32(msg, "short_port", short_port);
}

// The payload is carried as one opaque string; whatever it contains has to be decoded separately,
// after this call.
bool IMHttpWrapper::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  token = getString(msg, "token", 0);
  client_id = getString(msg, "client_id", 0);
  request_topic = getString(msg, "request_topic", 0);
  payload = getString(msg, "payload", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void IMHttpWrapper::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "token", token);
  setString(msg, "client_id", client_id);
  setString(msg, "request_topic", request_topic);
  setString(msg, "payload", payload);
}

// Field order is free because lookup goes by name, but the accessor width matters: node_port is
// the one 32-bit number here, while the heads and server_time need getInt64 to keep values above
// 2147483647.
bool ConnectAckPayload::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  message_head = getInt64(msg, "message_head", 0);
  friend_head = getInt64(msg, "friend_head", 0);
  friend_request_head = getInt64(msg, "friend_request_head", 0);
  setting_head = getInt64(msg, "setting_head", 0);
  node_address = getString(msg, "node_address", 0);
  node_port = getInt32(msg, "node_port", 0);
  server_time = getInt64(msg, "server_time", 0);
  node_id = getString(msg, "node_id", 0);
  delivery_head = getInt64(msg, "delivery_head", 0);
  read_head = getInt64(msg, "read_head", 0);
  group_conversation_head = getInt64(msg, "group_conversation_head", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

// A new head needs three edits: the member, the read above and the write here. Leaving one out
// still compiles, and the value is then lost in one direction.
void ConnectAckPayload::serializeToPBMsg(gpb::Message* msg) const {
  setInt64(msg, "message_head", message_head);
  setInt64(msg, "friend_head", friend_head);
  setInt64(msg, "friend_request_head", friend_request_head);
  setInt64(msg, "setting_head", setting_head);
  setString(msg, "node_address", node_address);
  setInt32(msg, "node_port", node_port);
  setInt64(msg, "server_time", server_time);
  setString(msg, "node_id", node_id);
  setInt64(msg, "delivery_head", delivery_head);
  setInt64(msg, "read_head", read_head);
  setInt64(msg, "group_conversation_head", group_conversation_head);
}

// The platform and push provider numbers are not mapped to an enum, so values unknown to this code
// pass through unchanged.
bool RouteRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  application_name = getString(msg, "application_name", 0);
  client_platform = getInt32(msg, "client_platform", 0);
  push_provider_type = getInt32(msg, "push_provider_type", 0);
  device_name = getString(msg, "device_name", 0);
  device_version = getString(msg, "device_version", 0);
  device_model = getString(msg, "device_model", 0);
  language = getString(msg, "language", 0);
  carrier_name = getString(msg, "carrier_name", 0);
  application_version = getString(msg, "application_version", 0);
  sdk_version = getString(msg, "sdk_version", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

// No field is conditional: empty strings and zeros are handed to the setters as well.
void RouteRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "application_name", application_name);
  setInt32(msg, "client_platform", client_platform);
  setInt32(msg, "push_provider_type", push_provider_type);
  setString(msg, "device_name", device_name);
  setString(msg, "device_version", device_version);
  setString(msg, "device_model", device_model);
  setString(msg, "language", language);
  setString(msg, "carrier_name", carrier_name);
  setString(msg, "application_version", application_version);
  setString(msg, "sdk_version", sdk_version);
}

}  // namespace core::stn
