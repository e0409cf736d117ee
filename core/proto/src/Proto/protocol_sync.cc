/*
 * Converts the sync messages: a notice of a new version, the pull requests and the results that
 * answer them. Versions are carried through unchanged and no method here compares them, so
 * deciding whether to pull again is left to the caller. The message, read and delivery results
 * share one shape, a list plus current_version and latest_version, and differ in the list's field
 * name. Reading ends with the optional freeing of msg and returns true.
 */
#include "core/proto/src/Proto/protocol_sync.h"

namespace core::stn {

namespace gpb = google::protobuf;

bool NotifyMessage::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  pull_type = getInt32(msg, "pull_type", 0);
  // The notice has only latest_version, while a pull request sends current_version; mixing up the
  // two names would compile, since both are plain strings.
  latest_version = getInt64(msg, "latest_version", 0);
  target_id = getString(msg, "target_id", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void NotifyMessage::serializeToPBMsg(gpb::Message* msg) const {
  setInt32(msg, "pull_type", pull_type);
  setInt64(msg, "latest_version", latest_version);
  setString(msg, "target_id", target_id);
}

bool PullMessageRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  pull_type = getInt32(msg, "pull_type", 0);
  // The request repeats pull_type but has no target_id, unlike NotifyMessage.
  current_version = getInt64(msg, "current_version", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void PullMessageRequest::serializeToPBMsg(gpb::Message* msg) const {
  setInt32(msg, "pull_type", pull_type);
  setInt64(msg, "current_version", current_version);
}

bool PullMessageResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  readObjects(msg, "messages", &messages);
  // Both versions are stored as given: 40 and 55 stay 40 and 55, even if the list is empty.
  current_version = getInt64(msg, "current_version", 0);
  latest_version = getInt64(msg, "latest_version", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void PullMessageResult::serializeToPBMsg(gpb::Message* msg) const {
  writeObjects(msg, "messages", messages);
  setInt64(msg, "current_version", current_version);
  setInt64(msg, "latest_version", latest_version);
}

bool PullReadResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // The list name is the one field that differs from PullMessageResult, so take care with it when
  // copying these methods.
  readObjects(msg, "reads", &reads);
  current_version = getInt64(msg, "current_version", 0);
  latest_version = getInt64(msg, "latest_version", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void PullReadResult::serializeToPBMsg(gpb::Message* msg) const {
  writeObjects(msg, "reads", reads);
  setInt64(msg, "current_version", current_version);
  setInt64(msg, "latest_version", latest_version);
}

bool PullDeliveryResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  readObjects(msg, "deliveries", &deliveries);
  current_version = getInt64(msg, "current_version", 0);
  latest_version = getInt64(msg, "latest_version", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void PullDeliveryResult::serializeToPBMsg(gpb::Message* msg) const {
  // Written without a test for an empty list, so the versions still go out when there are no
  // deliveries.
  writeObjects(msg, "deliveries", deliveries);
  setInt64(msg, "current_version", current_version);
  setInt64(msg, "latest_version", latest_version);
}

// Settings come as a list with no version beside it, unlike the pull results above.
bool GetUserSettingResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  readObjects(msg, "entries", &entries);
  if (free_msg) freeMessage(msg);
  return true;
}

void GetUserSettingResult::serializeToPBMsg(gpb::Message* msg) const {
  writeObjects(msg, "entries", entries);
}

bool PullUserRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // Several user lookups fit into one message, each as its own nested object.
  readObjects(msg, "requests", &requests);
  if (free_msg) freeMessage(msg);
  return true;
}

void PullUserRequest::serializeToPBMsg(gpb::Message* msg) const {
  writeObjects(msg, "requests", requests);
}

bool PullUserResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // Nothing here matches results to the requests sent or compares their numbers, so a caller
  // should not assume equal lengths.
  readObjects(msg, "results", &results);
  if (free_msg) freeMessage(msg);
  return true;
}

void PullUserResult::serializeToPBMsg(gpb::Message* msg) const {
  writeObjects(msg, "results", results);
}

}  // namespace core::stn
