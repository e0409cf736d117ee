// Message classes of the schema file "quorvel/protocol_group.proto".
#ifndef CORE_PROTO_SRC_PROTO_PROTOCOL_GROUP_H_
#define CORE_PROTO_SRC_PROTO_PROTOCOL_GROUP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/Proto/pbbase.h"
#include "core/proto/src/Proto/protocol_message.h"

namespace core::stn {

// Declares the group requests, their results and the records they share, GroupInfo and
// GroupMember. Records are nested by value: Group combines one GroupInfo with a list of
// GroupMember, and CreateGroupRequest wraps a Group, so the declarations must keep an order in
// which each nested type is complete before use. Requests that change a group also carry
// notify_lines and a MessageContent, which is why the message header is included. Callers fill the
// public members and then serialize, or unserialize first and then read them.
class SetGroupManagerRequest : public PBBase {
 public:
  const char* typeName() const override { return "SetGroupManagerRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string group_id;
  // One value covers the whole user_ids list, so users that need different operations go into
  // separate requests.
  int32_t operation_type = 0;
  std::vector<std::string> user_ids;
  std::vector<int32_t> notify_lines;
  MessageContent notify_content;
};

class SetGroupMemberMuteRequest : public PBBase {
 public:
  const char* typeName() const override { return "SetGroupMemberMuteRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string group_id;
  std::vector<std::string> member_user_ids;
  // Applies to every id in member_user_ids. Muting one member and unmuting another therefore takes
  // two requests.
  bool muted = false;
  std::vector<int32_t> notify_lines;
  MessageContent notify_content;
};

class GroupInfo : public PBBase {
 public:
  const char* typeName() const override { return "GroupInfo"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string group_id;
  std::string name;
  std::string avatar;
  std::string owner_user_id;
  int32_t group_type = 0;
  // A stored number, not one derived from a list; code that changes a group's members has to
  // update it separately.
  int32_t member_count = 0;
  std::string extra;
  int64_t updated_at = 0;
  // Separate from updated_at, so a change to the member list can be told from a change to the
  // group's own data.
  int64_t members_updated_at = 0;
  int32_t mute_state = 0;
  int32_t join_policy = 0;
  int32_t private_chat_state = 0;
  int32_t searchable_state = 0;
  int32_t history_message_state = 0;
  int32_t max_member_count = 0;
};

class PullGroupInfoResult : public PBBase {
 public:
  const char* typeName() const override { return "PullGroupInfoResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  // Holds any number of groups, each with its own group_id, so entries can be matched by id
  // without relying on their position.
  std::vector<GroupInfo> groups;
};

class RemoveGroupMemberRequest : public PBBase {
 public:
  const char* typeName() const override { return "RemoveGroupMemberRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string group_id;
  // Ids only; compare AddGroupMemberRequest::added_members, which holds full records.
  std::vector<std::string> removed_member_ids;
  std::vector<int32_t> notify_lines;
  MessageContent notify_content;
};

class DismissGroupRequest : public PBBase {
 public:
  const char* typeName() const override { return "DismissGroupRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string group_id;
  std::vector<int32_t> notify_lines;
  // A complete object, not a pointer, so there is no null state to test; an unfilled one simply
  // has its default values.
  MessageContent notify_content;
};

class GroupMember : public PBBase {
 public:
  const char* typeName() const override { return "GroupMember"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string member_user_id;
  std::string alias;
  int32_t member_type = 0;
  // A bool in memory but an int32 field in the message; the conversions in both directions must
  // keep that mapping.
  bool muted = false;
  int64_t updated_at = 0;
  int64_t created_at = 0;
  std::string extra;
  std::string invited_by_user_id;
};

class AddGroupMemberRequest : public PBBase {
 public:
  const char* typeName() const override { return "AddGroupMemberRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string group_id;
  // Copying this request copies every GroupMember with its strings, so pass large ones by
  // reference.
  std::vector<GroupMember> added_members;
  std::vector<int32_t> notify_lines;
  MessageContent notify_content;
};

class ModifyGroupInfoRequest : public PBBase {
 public:
  const char* typeName() const override { return "ModifyGroupInfoRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string group_id;
  int32_t field_type = 0;
  // There is room for one field_type and field_value pair, so two separate changes need two
  // requests. Numeric values have to be put into text by the caller.
  std::string field_value;
  std::vector<int32_t> notify_lines;
  MessageContent notify_content;
};

class TransferGroupRequest : public PBBase {
 public:
  const char* typeName() const override { return "TransferGroupRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string group_id;
  // A user id, as in GroupInfo::owner_user_id.
  std::string new_owner_user_id;
  std::vector<int32_t> notify_lines;
  MessageContent notify_content;
};

class ModifyGroupMemberAliasRequest : public PBBase {
 public:
  const char* typeName() const override { return "ModifyGroupMemberAliasRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string group_id;
  // Names the member whose alias is set, so the request can express a change for someone other
  // than its sender.
  std::string member_user_id;
  std::string alias;
  std::vector<int32_t> notify_lines;
  MessageContent notify_content;
};

class Group : public PBBase {
 public:
  const char* typeName() const override { return "Group"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  // Must be a complete type here because it is a direct member, hence GroupInfo is declared
  // earlier.
  GroupInfo group_info;
  std::vector<GroupMember> members;
};

class CreateGroupRequest : public PBBase {
 public:
  const char* typeName() const override { return "CreateGroupRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  // Holds the initial members too, through Group::members, so no separate list is needed in this
  // request.
  Group group;
  std::vector<int32_t> notify_lines;
  MessageContent notify_content;
};

class PullGroupMemberRequest : public PBBase {
 public:
  const char* typeName() const override { return "PullGroupMemberRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string group_id;
  // Starts at 0, so a request whose version was never set sends 0.
  int64_t known_version = 0;
};

class PullGroupMemberResult : public PBBase {
 public:
  const char* typeName() const override { return "PullGroupMemberResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  // The result has no version field of its own; the only times it carries are those inside each
  // GroupMember.
  std::vector<GroupMember> members;
};

class QuitGroupRequest : public PBBase {
 public:
  const char* typeName() const override { return "QuitGroupRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  // The request holds no user id, so who is leaving cannot be read from it.
  std::string group_id;
  std::vector<int32_t> notify_lines;
  MessageContent notify_content;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_PROTOCOL_GROUP_H_
