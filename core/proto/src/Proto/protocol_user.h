// Message classes of the schema file "quorvel/protocol_user.proto".
#ifndef CORE_PROTO_SRC_PROTO_PROTOCOL_USER_H_
#define CORE_PROTO_SRC_PROTO_PROTOCOL_USER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/Proto/pbbase.h"

namespace core::stn {

class InfoEntry : public PBBase {
 public:
  // Differs from the class name. Code that needs the message type has to ask typeName and not
  // build the name from the class.
  const char* typeName() const override { return "UserInfoEntry"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int32_t field_type = 0;
  std::string field_value;
};

// Several fields can be changed in one request. Nothing here stops two entries from having the
// same field_type, so duplicates are kept as given.
class ModifyMyInfoRequest : public PBBase {
 public:
  const char* typeName() const override { return "ModifyMyInfoRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::vector<InfoEntry> entries;
};

// The numbers and the flag have initializers because the encoder writes them unconditionally;
// without them a default-built user would send indeterminate values.
class User : public PBBase {
 public:
  const char* typeName() const override { return "User"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string user_id;
  std::string username;
  std::string nickname;
  std::string avatar;
  std::string mobile;
  std::string email;
  std::string address;
  std::string company;
  std::string extra;
  int64_t updated_at = 0;
  int32_t user_type = 0;
  int32_t gender = 0;
  std::string social;
  // Just two states in memory although it travels as an integer, so a third meaning would need a
  // wider member and changes to both conversions.
  bool verified = false;
};

// Holds complete User objects and not ids, so copying a result copies each string of each user;
// pass it by reference where possible.
class SearchUserResult : public PBBase {
 public:
  const char* typeName() const override { return "SearchUserResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::vector<User> users;
};

class BlackUserRequest : public PBBase {
 public:
  // Another case where the string and the class name differ; both conversions work on a message of
  // the type named here.
  const char* typeName() const override { return "UpdateBlacklistRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string target_user_id;
  int32_t blacklist_state = 0;
};

// `page` travels only when positive.
class SearchUserRequest : public PBBase {
 public:
  const char* typeName() const override { return "SearchUserRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string keyword;
  int32_t search_mode = 0;
  int32_t page = 0;
};

// One record describes both sides. The read marks are separate, so one party can have seen the
// request while the other has not.
class FriendRequest : public PBBase {
 public:
  const char* typeName() const override { return "FriendRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string requester_user_id;
  std::string target_user_id;
  std::string reason;
  // A plain number with the same name and type as in HandleFriendRequestRequest, so a status moves
  // between the two without conversion.
  int32_t request_status = 0;
  int64_t updated_at = 0;
  bool requester_read = false;
  bool target_read = false;
};

// The list does not say which side the current user is on. That takes comparing the user's id with
// requester_user_id and target_user_id in each entry.
class GetFriendRequestResult : public PBBase {
 public:
  const char* typeName() const override { return "GetFriendRequestResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::vector<FriendRequest> requests;
};

// The token is stored next to the provider number and not tagged with it, so the two have to be
// changed together.
class UploadDeviceTokenRequest : public PBBase {
 public:
  const char* typeName() const override { return "UploadDeviceTokenRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int32_t client_platform = 0;
  std::string application_name;
  std::string device_token;
  int32_t push_provider_type = 0;
};

// Has no request id: target_user_id is all that tells which request is meant.
class HandleFriendRequestRequest : public PBBase {
 public:
  const char* typeName() const override { return "HandleFriendRequestRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string target_user_id;
  int32_t request_status = 0;
};

// Asks for one user and states the time already known for it. A request built with only the id
// sends a known time of 0.
class UserRequest : public PBBase {
 public:
  const char* typeName() const override { return "UserRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string user_id;
  int64_t known_updated_at = 0;
};

class UserResult : public PBBase {
 public:
  const char* typeName() const override { return "UserResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  // Held by value, so User has to be defined above this class. A result also has a user object at
  // all times, if only a default one, so its presence does not prove that a user was received.
  User user;
  int32_t result_code = 0;
};

// One key and value apply to the whole id list, so giving two users different values takes two
// requests.
class ModifyUserSettingRequest : public PBBase {
 public:
  const char* typeName() const override { return "ModifyUserSettingRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int32_t scope = 0;
  std::string key;
  std::string value;
  std::vector<std::string> target_user_ids;
};

// The value is text whatever the setting means, so numbers and flags have to be parsed by the code
// that reads them.
class UserSettingEntry : public PBBase {
 public:
  const char* typeName() const override { return "UserSettingEntry"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int32_t scope = 0;
  std::string key;
  std::string value;
  int64_t updated_at = 0;
};

// The alias, extra and updated_at here are separate from the nickname, extra and updated_at of
// User; changing one side leaves the other as it was.
class Friend : public PBBase {
 public:
  const char* typeName() const override { return "Friend"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int32_t relation_state = 0;
  std::string user_id;
  int64_t updated_at = 0;
  std::string alias;
  int32_t blacklist_state = 0;
  std::string extra;
};

// Has no version or page member, so how fresh the data is shows only in the updated_at of each
// friend.
class GetFriendsResult : public PBBase {
 public:
  const char* typeName() const override { return "GetFriendsResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::vector<Friend> friends;
};

// Carries neither a status nor a time; FriendRequest is the class that has those.
class AddFriendRequest : public PBBase {
 public:
  const char* typeName() const override { return "AddFriendRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string target_user_id;
  std::string reason;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_PROTOCOL_USER_H_
