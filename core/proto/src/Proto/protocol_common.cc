/*
 * Moves single values between small id and version holders and protobuf messages, looking fields
 * up by name, so the read and write strings must stay identical.
 */
#include "core/proto/src/Proto/protocol_common.h"

namespace core::stn {

namespace gpb = google::protobuf;

bool INT64Buf::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  value = getInt64(msg, "value", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void INT64Buf::serializeToPBMsg(gpb::Message* msg) const { setInt64(msg, "value", value); }

bool Version::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  known_version = getInt64(msg, "known_version", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void Version::serializeToPBMsg(gpb::Message* msg) const {
  setInt64(msg, "known_version", known_version);
}

bool IDBuf::unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) {
  // Assigning to a std::string gives the object its own text, which has to happen before msg is
  // freed.
  value = getString(msg, "value", 0);
  if (free_msg) freeMessage(msg);
  return true;
}

void IDBuf::serializeToPBMsg(gpb::Message* msg) const { setString(msg, "value", value); }

}  // namespace core::stn
