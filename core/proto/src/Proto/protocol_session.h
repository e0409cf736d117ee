// Message classes of the schema file "quorvel/protocol_session.proto".
#ifndef CORE_PROTO_SRC_PROTO_PROTOCOL_SESSION_H_
#define CORE_PROTO_SRC_PROTO_PROTOCOL_SESSION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/Proto/pbbase.h"

namespace core::stn {

// Declares the conversation key and the read and delivery records. A conversation is described by
// type, target and line together, so code comparing two of them needs all three members. ConvRead
// embeds a Conversation by value, which requires this class to come first; the message header
// builds on it too.
class Conversation : public PBBase {
 public:
  const char* typeName() const override { return "Conversation"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int32_t conversation_type = 0;
  std::string target_id;
  int32_t conversation_line = 0;
};

class ConvRead : public PBBase {
 public:
  // Spelled out in full, unlike the class name ConvRead.
  const char* typeName() const override { return "ConversationRead"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int32_t record_id = 0;
  Conversation conversation;
  std::string reader_user_id;
  int64_t read_at = 0;
};

class Delivery : public PBBase {
 public:
  const char* typeName() const override { return "Delivery"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  // Delivery has no conversation member, so a record is tied to a user and a time only.
  std::string sender_user_id;
  int64_t received_at = 0;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_PROTOCOL_SESSION_H_
