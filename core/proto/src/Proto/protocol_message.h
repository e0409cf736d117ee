// Message classes of the schema file "quorvel/protocol_message.proto".
#ifndef CORE_PROTO_SRC_PROTO_PROTOCOL_MESSAGE_H_
#define CORE_PROTO_SRC_PROTO_PROTOCOL_MESSAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/Proto/pbbase.h"
#include "core/proto/src/Proto/protocol_session.h"

namespace core::stn {

// Declares the content of a message, the message around it, a request for older messages and a
// recall notice. MessageContent is declared first because Message holds one by value, just as it
// holds a Conversation from the session header. The group requests reuse MessageContent for their
// notifications, so a change to its members reaches them as well.
class MessageContent : public PBBase {
 public:
  const char* typeName() const override { return "MessageContent"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int32_t content_type = 0;
  std::string searchable_content;
  std::string push_content;
  std::string push_data;
  std::string content;
  std::string binary_content;
  int32_t media_type = 0;
  std::string remote_media_url;
  int32_t persist_policy = 0;
  int32_t expire_duration = 0;
  int32_t mentioned_type = 0;
  std::vector<std::string> mentioned_targets;
  std::string extra;
};

class Message : public PBBase {
 public:
  const char* typeName() const override { return "Message"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  Conversation conversation;
  std::string sender_user_id;
  MessageContent content;
  int64_t message_id = 0;
  // 64-bit, like message_id, so neither may be narrowed to int when passed on.
  int64_t server_timestamp = 0;
  std::vector<std::string> recipient_user_ids;
};

class LoadRemoteMessages : public PBBase {
 public:
  // Ends in Request although the class name does not, so the string cannot be derived from the
  // class name.
  const char* typeName() const override { return "LoadRemoteMessagesRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  Conversation conversation;
  // Starts at 0, which is also what an unset value sends.
  int64_t before_message_id = 0;
  int32_t count = 0;
};

class NotifyRecallMessage : public PBBase {
 public:
  // Another name that differs from its class; keep it when renaming the C++ type.
  const char* typeName() const override { return "RecallNotification"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int64_t message_id = 0;
  std::string sender_user_id;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_PROTOCOL_MESSAGE_H_
