// Message classes of the schema file "quorvel/protocol_chatroom.proto".
#ifndef CORE_PROTO_SRC_PROTO_PROTOCOL_CHATROOM_H_
#define CORE_PROTO_SRC_PROTO_PROTOCOL_CHATROOM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/Proto/pbbase.h"

namespace core::stn {

// Data holders for chatroom lookups: two requests, the chatroom's details and its member list.
// Each class pairs public data members with two conversions, one that fills them from a protobuf
// message and one that writes them into a message. Numbers start at zero through their in-class
// initialisers, so a freshly built object has defined contents before either conversion runs.
class GetChatroomInfoRequest : public PBBase {
 public:
  const char* typeName() const override { return "GetChatroomInfoRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string chatroom_id;
  // Has the same 64-bit width as ChatroomInfo::updated_at, so a value taken from there fits
  // without narrowing.
  int64_t known_updated_at = 0;
};

class GetChatroomMemberInfoRequest : public PBBase {
 public:
  const char* typeName() const override { return "GetChatroomMemberInfoRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string chatroom_id;
  int32_t max_count = 0;
};

class ChatroomInfo : public PBBase {
 public:
  const char* typeName() const override { return "ChatroomInfo"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string title;
  std::string description;
  std::string avatar;
  int32_t member_count = 0;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  std::string extra;
  int32_t state = 0;
};

class ChatroomMemberInfo : public PBBase {
 public:
  const char* typeName() const override { return "ChatroomMemberInfo"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int32_t member_count = 0;
  // Independent of member_count: nothing in the class ties the two, so a count of 200 beside 20
  // listed ids is a representable state.
  std::vector<std::string> member_user_ids;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_PROTOCOL_CHATROOM_H_
