// Message classes of the schema file "quorvel/protocol_sync.proto".
#ifndef CORE_PROTO_SRC_PROTO_PROTOCOL_SYNC_H_
#define CORE_PROTO_SRC_PROTO_PROTOCOL_SYNC_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/Proto/pbbase.h"
#include "core/proto/src/Proto/protocol_message.h"
#include "core/proto/src/Proto/protocol_session.h"
#include "core/proto/src/Proto/protocol_user.h"

namespace core::stn {

// Holds only a pull type, a version and a target, never the changed data itself. A default-built
// one names pull type 0, version 0 and an empty target.
class NotifyMessage : public PBBase {
 public:
  // The string names another type than the C++ class does, so renaming the class is no reason to
  // change it.
  const char* typeName() const override { return "DataUpdateNotification"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int32_t pull_type = 0;
  int64_t latest_version = 0;
  std::string target_id;
};

// The version is 64-bit, as in the results below, so a value taken from a result goes back into a
// request without narrowing.
class PullMessageRequest : public PBBase {
 public:
  const char* typeName() const override { return "PullMessageRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  int32_t pull_type = 0;
  int64_t current_version = 0;
};

// Nothing here ties the two versions to the batch: an empty list can still carry current_version 5
// and latest_version 9, so they have to be read even when no messages came.
class PullMessageResult : public PBBase {
 public:
  const char* typeName() const override { return "PullMessageResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::vector<Message> messages;
  int64_t current_version = 0;
  int64_t latest_version = 0;
};

// Repeats the version pair of PullMessageResult without a shared base class, so a change to that
// pair has to be made by hand here, there and in PullDeliveryResult.
class PullReadResult : public PBBase {
 public:
  const char* typeName() const override { return "PullReadResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::vector<ConvRead> reads;
  int64_t current_version = 0;
  int64_t latest_version = 0;
};

class PullDeliveryResult : public PBBase {
 public:
  const char* typeName() const override { return "PullDeliveryResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::vector<Delivery> deliveries;
  int64_t current_version = 0;
  int64_t latest_version = 0;
};

// Has no version of its own, unlike the pull results above. Each entry has its own updated_at, so
// the newest time is the largest among the entries, and an empty list gives none.
class GetUserSettingResult : public PBBase {
 public:
  const char* typeName() const override { return "GetUserSettingResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::vector<UserSettingEntry> entries;
};

// Each entry pairs a user id with its own known_updated_at, so users last seen at different times
// can share one message.
class PullUserRequest : public PBBase {
 public:
  const char* typeName() const override { return "PullUserRequest"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::vector<UserRequest> requests;
};

// There is no overall code: each entry has its own result_code beside its user, so one batch can
// mix outcomes and has to be checked entry by entry.
class PullUserResult : public PBBase {
 public:
  const char* typeName() const override { return "PullUserResult"; }
  bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) override;
  void serializeToPBMsg(google::protobuf::Message* msg) const override;

  std::vector<UserResult> results;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_PROTOCOL_SYNC_H_
