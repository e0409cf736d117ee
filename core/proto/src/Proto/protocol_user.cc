/*
 * Translates user, friend and setting data between C++ members and protobuf messages whose fields
 * are found by name. Flat classes copy value by value, while list classes leave the work on each
 * element to readObjects and writeObjects, and UserResult nests a single User through readObject
 * and writeObject. Flags travel as integers, and the search page is the one value written under a
 * condition. Each decoder reads everything before the optional freeMessage, because the reads,
 * nested ones included, need the message.
 */
#include "core/proto/src/Proto/protocol_user.h"

namespace core::stn {

namespace gpb = google::protobuf;

// The type number is not checked and the value is text, so a numeric attribute has to be turned
// into a string before it is stored here.
bool InfoEntry::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  field_type = getInt32(msg, "field_type", 0);
  field_value = getString(msg, "field_value", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void InfoEntry::serializeToPBMsg(gpb::Message* msg) const {
  setInt32(msg, "field_type", field_type);
  setString(msg, "field_value", field_value);
}

bool ModifyMyInfoRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // The vector is passed by address so that the helper can fill it. Its element type is all that
  // tells the helper which class to build.
  readObjects(msg, "entries", &entries);
  if (free_msg) freeMessage(msg);
  return true;
}

void ModifyMyInfoRequest::serializeToPBMsg(gpb::Message* msg) const {
  writeObjects(msg, "entries", entries);
}

// Decoding replaces the whole profile rather than merging into it: each member is assigned again,
// so anything the caller wants to keep from the old object has to be saved first.
bool User::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  user_id = getString(msg, "user_id", 0);
  username = getString(msg, "username", 0);
  nickname = getString(msg, "nickname", 0);
  avatar = getString(msg, "avatar", 0);
  mobile = getString(msg, "mobile", 0);
  email = getString(msg, "email", 0);
  address = getString(msg, "address", 0);
  company = getString(msg, "company", 0);
  extra = getString(msg, "extra", 0);
  updated_at = getInt64(msg, "updated_at", 0);
  user_type = getInt32(msg, "user_type", 0);
  gender = getInt32(msg, "gender", 0);
  social = getString(msg, "social", 0);
  // Any nonzero integer counts as set, so 2 becomes true here and goes out again as 1.
  verified = getInt32(msg, "verified", 0) != 0;
  if (free_msg) freeMessage(msg);
  return true;
}

// Empty strings and zeros are written too, so a member that was never set looks the same to the
// encoder as one set to empty.
void User::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "user_id", user_id);
  setString(msg, "username", username);
  setString(msg, "nickname", nickname);
  setString(msg, "avatar", avatar);
  setString(msg, "mobile", mobile);
  setString(msg, "email", email);
  setString(msg, "address", address);
  setString(msg, "company", company);
  setString(msg, "extra", extra);
  setInt64(msg, "updated_at", updated_at);
  setInt32(msg, "user_type", user_type);
  setInt32(msg, "gender", gender);
  setString(msg, "social", social);
  // Writes exactly 1 or 0, which fits the nonzero test in the decoder.
  setInt32(msg, "verified", verified ? 1 : 0);
}

bool SearchUserResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  readObjects(msg, "users", &users);
  if (free_msg) freeMessage(msg);
  return true;
}

void SearchUserResult::serializeToPBMsg(gpb::Message* msg) const {
  writeObjects(msg, "users", users);
}

// The state stays a number and is not reduced to a flag: a 2 read here is still 2 when encoded,
// unlike User::verified.
bool BlackUserRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  target_user_id = getString(msg, "target_user_id", 0);
  blacklist_state = getInt32(msg, "blacklist_state", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void BlackUserRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "target_user_id", target_user_id);
  setInt32(msg, "blacklist_state", blacklist_state);
}

// The page is read without a condition although the encoder may leave it out; for an absent field
// the member takes whatever getInt32 supplies.
bool SearchUserRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  keyword = getString(msg, "keyword", 0);
  search_mode = getInt32(msg, "search_mode", 0);
  page = getInt32(msg, "page", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void SearchUserRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "keyword", keyword);
  setInt32(msg, "search_mode", search_mode);
  // Pages 0 and -1 both write nothing, so a negative page does not survive a round trip, while
  // page 3 is written as 3. Nothing is cleared either: a message that already has a page keeps it.
  if (page > 0) setInt32(msg, "page", page);
}

// The status is kept as a raw number, so values this code does not know pass through, while the
// two read marks are reduced to true or false.
bool FriendRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  requester_user_id = getString(msg, "requester_user_id", 0);
  target_user_id = getString(msg, "target_user_id", 0);
  reason = getString(msg, "reason", 0);
  request_status = getInt32(msg, "request_status", 0);
  updated_at = getInt64(msg, "updated_at", 0);
  // The two marks are independent and differ only in their field name. Swapping the literals would
  // still compile, so check them against the encoder when editing.
  requester_read = getInt32(msg, "requester_read", 0) != 0;
  target_read = getInt32(msg, "target_read", 0) != 0;
  if (free_msg) freeMessage(msg);
  return true;
}

void FriendRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "requester_user_id", requester_user_id);
  setString(msg, "target_user_id", target_user_id);
  setString(msg, "reason", reason);
  setInt32(msg, "request_status", request_status);
  setInt64(msg, "updated_at", updated_at);
  setInt32(msg, "requester_read", requester_read ? 1 : 0);
  setInt32(msg, "target_read", target_read ? 1 : 0);
}

bool GetFriendRequestResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  readObjects(msg, "requests", &requests);
  if (free_msg) freeMessage(msg);
  return true;
}

void GetFriendRequestResult::serializeToPBMsg(gpb::Message* msg) const {
  writeObjects(msg, "requests", requests);
}

// RouteRequest has client_platform, push_provider_type and application_name too, but nothing here
// keeps the two classes in step; the caller has to fill both with the same values.
bool UploadDeviceTokenRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  client_platform = getInt32(msg, "client_platform", 0);
  application_name = getString(msg, "application_name", 0);
  device_token = getString(msg, "device_token", 0);
  push_provider_type = getInt32(msg, "push_provider_type", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void UploadDeviceTokenRequest::serializeToPBMsg(gpb::Message* msg) const {
  setInt32(msg, "client_platform", client_platform);
  setString(msg, "application_name", application_name);
  setString(msg, "device_token", device_token);
  setInt32(msg, "push_provider_type", push_provider_type);
}

// Carries only two of the members of FriendRequest. The requester, the reason and the time do not
// travel with the answer.
bool HandleFriendRequestRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  target_user_id = getString(msg, "target_user_id", 0);
  request_status = getInt32(msg, "request_status", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void HandleFriendRequestRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "target_user_id", target_user_id);
  setInt32(msg, "request_status", request_status);
}

// The time needs the 64-bit accessor on both sides: a 32-bit one could not hold values above
// 2147483647, which a count of milliseconds since 1970 exceeds.
bool UserRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  user_id = getString(msg, "user_id", 0);
  known_updated_at = getInt64(msg, "known_updated_at", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void UserRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "user_id", user_id);
  setInt64(msg, "known_updated_at", known_updated_at);
}

bool UserResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // Fills the User held inside this object instead of creating a new one. The result code is read
  // next, whatever the nested read found.
  readObject(msg, "user", &user);
  result_code = getInt32(msg, "result_code", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

// The nested user is written whatever result_code holds, so the code does not decide whether a
// user is sent.
void UserResult::serializeToPBMsg(gpb::Message* msg) const {
  writeObject(msg, "user", user);
  setInt32(msg, "result_code", result_code);
}

bool ModifyUserSettingRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  scope = getInt32(msg, "scope", 0);
  key = getString(msg, "key", 0);
  value = getString(msg, "value", 0);
  // Plain strings need readStrings: std::string has no unserializeFromPBMsg, so the object helper
  // would not suit them.
  readStrings(msg, "target_user_ids", &target_user_ids);
  if (free_msg) freeMessage(msg);
  return true;
}

void ModifyUserSettingRequest::serializeToPBMsg(gpb::Message* msg) const {
  setInt32(msg, "scope", scope);
  setString(msg, "key", key);
  setString(msg, "value", value);
  // Called for an empty list too; whether there are any targets is not judged here.
  writeStrings(msg, "target_user_ids", target_user_ids);
}

// Matches ModifyUserSettingRequest in scope, key and value, but has a time where the request has a
// target list. A setting sent with the request therefore gets no updated_at from this client code.
bool UserSettingEntry::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  scope = getInt32(msg, "scope", 0);
  key = getString(msg, "key", 0);
  value = getString(msg, "value", 0);
  updated_at = getInt64(msg, "updated_at", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void UserSettingEntry::serializeToPBMsg(gpb::Message* msg) const {
  setInt32(msg, "scope", scope);
  setString(msg, "key", key);
  setString(msg, "value", value);
  setInt64(msg, "updated_at", updated_at);
}

// No profile is nested: user_id is the only link to a User, so names and avatars have to be looked
// up separately.
bool Friend::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  relation_state = getInt32(msg, "relation_state", 0);
  user_id = getString(msg, "user_id", 0);
  updated_at = getInt64(msg, "updated_at", 0);
  alias = getString(msg, "alias", 0);
  blacklist_state = getInt32(msg, "blacklist_state", 0);
  extra = getString(msg, "extra", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

// The alias is written even when empty, so a cleared alias is handed on and not skipped.
void Friend::serializeToPBMsg(gpb::Message* msg) const {
  setInt32(msg, "relation_state", relation_state);
  setString(msg, "user_id", user_id);
  setInt64(msg, "updated_at", updated_at);
  setString(msg, "alias", alias);
  setInt32(msg, "blacklist_state", blacklist_state);
  setString(msg, "extra", extra);
}

bool GetFriendsResult::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  readObjects(msg, "friends", &friends);
  if (free_msg) freeMessage(msg);
  return true;
}

// The vector is passed itself, not by address as in the decoder, since this const method only
// reads it.
void GetFriendsResult::serializeToPBMsg(gpb::Message* msg) const {
  writeObjects(msg, "friends", friends);
}

bool AddFriendRequest::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  target_user_id = getString(msg, "target_user_id", 0);
  reason = getString(msg, "reason", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

// The message has no requester field, unlike FriendRequest, so the sender's identity has to come
// from somewhere other than this object.
void AddFriendRequest::serializeToPBMsg(gpb::Message* msg) const {
  setString(msg, "target_user_id", target_user_id);
  setString(msg, "reason", reason);
}

}  // namespace core::stn
