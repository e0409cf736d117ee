// Base of the protocol message classes. Each class binds one schema type by
// its bare name and keeps the fields as plain members; encoding copies them
// into a dynamic message of that type, decoding copies them out of one.
#ifndef CORE_PROTO_SRC_PROTO_PBBASE_H_
#define CORE_PROTO_SRC_PROTO_PBBASE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace google::protobuf {
class Message;
}  // namespace google::protobuf

namespace core::stn {

class PBBase {
 public:
  // The schema type this class binds, such as "Message".
  virtual const char* typeName() const = 0;
  virtual ~PBBase() = default;
  // Replaces every member with the matching field of |msg|, a message of this
  // class's type; deletes |msg| when |free_msg|. Always returns true.
  virtual bool unserializeFromPBMsg(const google::protobuf::Message* msg, bool free_msg) = 0;
  // Sets every field this class carries on |msg|, a new message of its type.
  virtual void serializeToPBMsg(google::protobuf::Message* msg) const = 0;

  // Decodes |length| bytes as this class's type. On failure logs one line,
  // leaves the members unchanged and returns false.
  bool unserializeFromPBData(const void* data, size_t length);
  std::string serializeToPBData() const;

 protected:
  PBBase() = default;
  PBBase(const PBBase&) = default;
  PBBase& operator=(const PBBase&) = default;

  // Fields are named by their schema names; each type's fields are resolved
  // once, when the registry is built.
  // Readers of a decoded message. |index| picks the element of a repeated field
  // and is 0 for a singular one; an absent field reads as its default. Bool and
  // enum fields read through getInt32.
  static int32_t getInt32(const google::protobuf::Message* msg, std::string_view field, int index);
  static int64_t getInt64(const google::protobuf::Message* msg, std::string_view field, int index);
  static std::string getString(const google::protobuf::Message* msg, std::string_view field,
                               int index);
  // An absent singular message field gives an empty message of its type.
  static const google::protobuf::Message* getSubMessage(const google::protobuf::Message* msg,
                                                        std::string_view field, int index);
  // Elements of a repeated field; 1 or 0 for a present or absent singular one.
  static int getSize(const google::protobuf::Message* msg, std::string_view field);
  static void freeMessage(const google::protobuf::Message* msg);

  // Writers of a message under construction: set a singular field or append to
  // a repeated one. An optional field holding its default is left unset, so it
  // stays out of the encoding; a required field is always set.
  static void setInt32(google::protobuf::Message* msg, std::string_view field, int32_t value);
  static void setInt64(google::protobuf::Message* msg, std::string_view field, int64_t value);
  static void setString(google::protobuf::Message* msg, std::string_view field,
                        const std::string& value);
  // Creates a singular sub-message or appends one element to a repeated one.
  static google::protobuf::Message* addSubMessage(google::protobuf::Message* msg,
                                                  std::string_view field);

  // Whole members at once, built on the helpers above. Readers empty a
  // sequence first, so decoding twice never accumulates elements.
  static void readStrings(const google::protobuf::Message* msg, std::string_view field,
                          std::vector<std::string>* out);
  static void readInt32s(const google::protobuf::Message* msg, std::string_view field,
                         std::vector<int32_t>* out);
  static void readObject(const google::protobuf::Message* msg, std::string_view field, PBBase* out);
  template <typename T>
  static void readObjects(const google::protobuf::Message* msg, std::string_view field,
                          std::vector<T>* out) {
    out->clear();
    const int n = getSize(msg, field);
    out->reserve(n);
    for (int i = 0; i < n; ++i) {
      out->emplace_back();
      out->back().unserializeFromPBMsg(getSubMessage(msg, field, i), false);
    }
  }
  static void writeStrings(google::protobuf::Message* msg, std::string_view field,
                           const std::vector<std::string>& values);
  static void writeInt32s(google::protobuf::Message* msg, std::string_view field,
                          const std::vector<int32_t>& values);
  // Adds the sub-message even when |value| holds only defaults.
  static void writeObject(google::protobuf::Message* msg, std::string_view field,
                          const PBBase& value);
  template <typename T>
  static void writeObjects(google::protobuf::Message* msg, std::string_view field,
                           const std::vector<T>& values) {
    for (const T& value : values) writeObject(msg, field, value);
  }
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_PBBASE_H_
