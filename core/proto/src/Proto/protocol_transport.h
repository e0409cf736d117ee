// Message classes of the schema file "quorvel/protocol_transport.proto".
#ifndef CORE_PROTO_SRC_PROTO_PROTOCOL_TRANSPORT_H_
#define CORE_PROTO_SRC_PROTO_PROTOCOL_TRANSPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/Proto/pbbase.h"

namespace core::stn {

// The type is a plain number kept apart from the path; neither is derived from the other, so the
// caller has to set both.
class GetUploadTokenRequest : public PBBase {
 public:
  const char* typeName() const override { return "GetUploadTokenRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string media_path;
  int32_t media_type = 0;
};

// Only the four schema fields travel; the object key, date text and upload
// kind belong to the upload that follows and are reset by every decode.
class GetUploadTokenResult : public PBBase {
 public:
  const char* typeName() const override { return "GetUploadTokenResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string download_domain;
  std::string token;
  std::string upload_host;
  std::string object_key;
  std::string date_text;
  int32_t upload_kind = 0;
  // Unlike upload_kind just above, this one is a schema field: it is read by the decoder and
  // written by the encoder.
  int32_t upload_port = 0;
};

// One host with two separate port numbers. Both ports start at 0, which shows that no route has
// been filled in yet.
class RouteResponse : public PBBase {
 public:
  const char* typeName() const override { return "RouteResponse"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string server_host;
  int32_t long_port = 0;
  int32_t short_port = 0;
};

class IMHttpWrapper : public PBBase {
 public:
  // This string differs from the class name, so a search for IMHttpWrapper alone does not lead to
  // the type named here.
  const char* typeName() const override { return "ImHttpRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string token;
  std::string client_id;
  std::string request_topic;
  std::string payload;
};

// Gathers separate 64-bit heads, so one kind of data can be compared with its own head without
// looking at the others. The members are matched to fields by name, so their order here can change
// freely, but the names used in the two methods cannot.
class ConnectAckPayload : public PBBase {
 public:
  const char* typeName() const override { return "ConnectAckPayload"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int64_t message_head = 0;
  int64_t friend_head = 0;
  int64_t friend_request_head = 0;
  int64_t setting_head = 0;
  // Goes together with node_port further down; the address string and the port are separate
  // fields, so neither replaces the other.
  std::string node_address;
  int32_t node_port = 0;
  int64_t server_time = 0;
  std::string node_id;
  int64_t delivery_head = 0;
  int64_t read_head = 0;
  int64_t group_conversation_head = 0;
};

// Client description made of text and two numeric codes. The strings start empty by themselves,
// but the codes need their initializers: without them a default-built request would encode
// indeterminate values.
class RouteRequest : public PBBase {
 public:
  const char* typeName() const override { return "RouteRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string application_name;
  int32_t client_platform = 0;
  int32_t push_provider_type = 0;
  std::string device_name;
  std::string device_version;
  std::string device_model;
  std::string language;
  std::string carrier_name;
  std::string application_version;
  std::string sdk_version;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_PROTOCOL_TRANSPORT_H_
