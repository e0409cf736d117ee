// Message classes of the schema file "quorvel/protocol_channel.proto".
#ifndef CORE_PROTO_SRC_PROTO_PROTOCOL_CHANNEL_H_
#define CORE_PROTO_SRC_PROTO_PROTOCOL_CHANNEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/Proto/pbbase.h"

namespace core::stn {

// Members are public and unchecked; a caller sets them and then encodes, or decodes and then reads
// them. Decoding overwrites all three.
class ModifyChannelInfoRequest : public PBBase {
 public:
  // Names the schema type used for encoding and decoding, so it must match the schema exactly,
  // even where the class is called something else.
  const char* typeName() const override { return "ModifyChannelInfoRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string channel_id;
  // Numbers need an initialiser, as they would otherwise be indeterminate in a fresh object that
  // is encoded straight away.
  int32_t field_type = 0;
  std::string field_value;
};

// Also the element type of SearchChannelResult::channels, so a field added here travels in search
// results too.
class ChannelInfo : public PBBase {
 public:
  const char* typeName() const override { return "ChannelInfo"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string channel_id;
  std::string name;
  std::string avatar;
  std::string owner_user_id;
  int32_t state_flags = 0;
  std::string description;
  std::string extra;
  std::string secret;
  std::string callback_url;
  int32_t automatic_state = 0;
  int64_t updated_at = 0;
};

class SearchChannelResult : public PBBase {
 public:
  const char* typeName() const override { return "SearchChannelResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  // Held by value, so the result owns its channels and copying it copies them all.
  std::vector<ChannelInfo> channels;
  std::string keyword;
};

// `page` travels only when positive; `fuzzy` defaults to true as in the schema.
class SearchChannelRequest : public PBBase {
 public:
  const char* typeName() const override { return "SearchChannelRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string keyword;
  // Must stay equal to the schema default; otherwise a fresh request would write a field that is
  // expected to be left out.
  bool fuzzy = true;
  // 0 stands for no page on the wire; negative values are treated the same way when writing.
  int32_t page = 0;
};

class PullChannelInfoRequest : public PBBase {
 public:
  const char* typeName() const override { return "PullChannelInfoRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string channel_id;
  // 64 bits wide and read with getInt64; an int32 accessor would not fit the field.
  int64_t known_version = 0;
};

// `subscribed` is 0 or 1.
class ListenChannelRequest : public PBBase {
 public:
  // Differs from the class name. Renaming the class must leave this string alone, because it
  // follows the schema.
  const char* typeName() const override { return "UpdateChannelSubscriptionRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string channel_id;
  int32_t subscribed = 0;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_PROTOCOL_CHANNEL_H_
