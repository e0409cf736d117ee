// Message classes of the schema file "quorvel/protocol_common.proto".
#ifndef CORE_PROTO_SRC_PROTO_PROTOCOL_COMMON_H_
#define CORE_PROTO_SRC_PROTO_PROTOCOL_COMMON_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/Proto/pbbase.h"

namespace core::stn {

// Messages that wrap one value each, either a 64-bit number or a string, and convert it to and
// from a protobuf message. Their typeName strings differ from the C++ class names, so the two must
// be kept apart when a class is renamed.
class INT64Buf : public PBBase {
 public:
  const char* typeName() const override { return "LongId"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int64_t value = 0;
};

class Version : public PBBase {
 public:
  // Version and INT64Buf both hold one int64_t, but under the field names known_version and value,
  // so their messages are not interchangeable.
  const char* typeName() const override { return "SyncVersion"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int64_t known_version = 0;
};

class IDBuf : public PBBase {
 public:
  const char* typeName() const override { return "StringId"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::string value;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_PROTOCOL_COMMON_H_
