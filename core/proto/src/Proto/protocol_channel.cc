/*
 * Moves the members of the channel messages to and from protobuf messages, field by field and by
 * name, through the helpers of PBBase. The read side overwrites every member, then releases the
 * message if asked, and reports success. The write side is const and only fills the message it is
 * given, which stays with the caller. Field names are plain strings that the compiler cannot
 * check, so both directions and the schema must spell them alike.
 */
#include "core/proto/src/Proto/protocol_channel.h"

namespace core::stn {

namespace gpb = google::protobuf;

bool ModifyChannelInfoRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  channel_id = getString(msg, "channel_id", 0);
  field_type = getInt32(msg, "field_type", 0);
  field_value = getString(msg, "field_value", 0);
  // Released only after the last read. With free_msg false the message stays with the caller and
  // is left untouched.
  if (free_msg) freeMessage(msg);
  return true;
}

void ModifyChannelInfoRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "channel_id", channel_id);
  setInt32(msg, "field_type", field_type);
  setString(msg, "field_value", field_value);
}

// Members and fields share their names here, so a new field needs a line in this method and one in
// the writer; with only one of them the value is lost in a round trip.
bool ChannelInfo::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  channel_id = getString(msg, "channel_id", 0);
  name = getString(msg, "name", 0);
  avatar = getString(msg, "avatar", 0);
  owner_user_id = getString(msg, "owner_user_id", 0);
  state_flags = getInt32(msg, "state_flags", 0);
  description = getString(msg, "description", 0);
  extra = getString(msg, "extra", 0);
  secret = getString(msg, "secret", 0);
  callback_url = getString(msg, "callback_url", 0);
  automatic_state = getInt32(msg, "automatic_state", 0);
  updated_at = getInt64(msg, "updated_at", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void ChannelInfo::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "channel_id", channel_id);
  setString(msg, "name", name);
  setString(msg, "avatar", avatar);
  setString(msg, "owner_user_id", owner_user_id);
  setInt32(msg, "state_flags", state_flags);
  setString(msg, "description", description);
  setString(msg, "extra", extra);
  setString(msg, "secret", secret);
  setString(msg, "callback_url", callback_url);
  setInt32(msg, "automatic_state", automatic_state);
  setInt64(msg, "updated_at", updated_at);
}

bool SearchChannelResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // Replaces the list rather than adding to it, so decoding into a used object leaves no old
  // channels behind.
  readObjects(msg, "channels", &channels);
  keyword = getString(msg, "keyword", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void SearchChannelResult::serializeToPBMsg(gpb::Message* msg) const {
  // Writes one submessage per channel in list order; an empty list leaves the field without
  // elements.
  writeObjects(msg, "channels", channels);
  setString(msg, "keyword", keyword);
}

bool SearchChannelRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  keyword = getString(msg, "keyword", 0);
  // Reads the field as a number and turns it into a bool. The 0 argument is not a fallback: when
  // the field is absent the schema default applies, so empty input gives true.
  fuzzy = getInt32(msg, "fuzzy", 0) != 0;
  page = getInt32(msg, "page", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void SearchChannelRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "keyword", keyword);
  // True equals the schema default and therefore leaves no bytes, while false is written as 10 00.
  setInt32(msg, "fuzzy", fuzzy ? 1 : 0);
  // A page of 0 or below is not sent, and the receiver then reads 0. A page of -1 thus comes back
  // as 0 after a round trip.
  if (page > 0) setInt32(msg, "page", page);
}

bool PullChannelInfoRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  channel_id = getString(msg, "channel_id", 0);
  known_version = getInt64(msg, "known_version", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void PullChannelInfoRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "channel_id", channel_id);
  setInt64(msg, "known_version", known_version);
}

bool ListenChannelRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  channel_id = getString(msg, "channel_id", 0);
  // Kept as the number that was read, without mapping it to a bool.
  subscribed = getInt32(msg, "subscribed", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void ListenChannelRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "channel_id", channel_id);
  // Passed on unchanged, so the caller has to keep the member at 0 or 1.
  setInt32(msg, "subscribed", subscribed);
}

}  // namespace core::stn
