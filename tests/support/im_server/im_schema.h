// Protocol messages for the IM test server: dynamic messages of the protocol
// schema (the descriptor set the library embeds), set and read by field name.
// The server shares the schema with the client, nothing of its code.
#ifndef TESTS_SUPPORT_IM_SERVER_IM_SCHEMA_H_
#define TESTS_SUPPORT_IM_SERVER_IM_SCHEMA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace google::protobuf {
class Message;
}  // namespace google::protobuf

namespace qtest::im {

// One message of a named schema type. Setters and getters of a field that the
// type does not have do nothing and read as 0 or empty.
class PbMessage {
 public:
  // An empty message of |type|; valid() is false when the schema has none.
  explicit PbMessage(std::string_view type);
  ~PbMessage();
  PbMessage(PbMessage&&) noexcept;
  PbMessage& operator=(PbMessage&&) noexcept;

  // Nothing when |bytes| do not parse as |type| (required fields included).
  static std::unique_ptr<PbMessage> Parse(std::string_view type, const std::string& bytes);

  bool valid() const { return message_ != nullptr; }
  bool Has(std::string_view field) const;

  PbMessage& Set(std::string_view field, int64_t value);
  PbMessage& Set(std::string_view field, const std::string& value);
  PbMessage& Set(std::string_view field, const char* value) {
    return Set(field, std::string(value));
  }
  // Appends to a repeated field of strings, integers or messages.
  PbMessage& Add(std::string_view field, const std::string& value);
  PbMessage& Add(std::string_view field, int64_t value);
  PbMessage& Add(std::string_view field, const PbMessage& value);
  // |encoding| (of a |type| message) with the integer |field| set to |value|,
  // without decoding it: the field is written after it, and a reader keeps the
  // last value it reads of a field.
  static std::string EncodingWith(std::string_view type, std::string encoding,
                                  std::string_view field, int64_t value);
  // Appends the encoding of one element to a repeated message field as it is,
  // without decoding it again: for answers assembled from stored encodings.
  PbMessage& AddEncoded(std::string_view field, const std::string& encoding);
  // A message field, replaced by a copy of |value|.
  PbMessage& Set(std::string_view field, const PbMessage& value);

  int64_t Int(std::string_view field) const;
  std::string Str(std::string_view field) const;
  int Count(std::string_view field) const;
  // Element |index| of a repeated field.
  int64_t IntAt(std::string_view field, int index) const;
  std::string StrAt(std::string_view field, int index) const;
  std::unique_ptr<PbMessage> MessageAt(std::string_view field, int index) const;
  std::unique_ptr<PbMessage> Sub(std::string_view field) const;

  // Serialised bytes; also partial messages, so tests can send broken ones.
  std::string Bytes() const;
  std::string DebugText() const;

 private:
  explicit PbMessage(std::unique_ptr<google::protobuf::Message> message);

  std::unique_ptr<google::protobuf::Message> message_;
};

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_SCHEMA_H_
