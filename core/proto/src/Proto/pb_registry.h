// The process-wide registry of protocol message types, built once from the
// embedded descriptor set during static initialisation and read-only after.
// Types are found by their bare names ("Message"): the schema has no package.
#ifndef CORE_PROTO_SRC_PROTO_PB_REGISTRY_H_
#define CORE_PROTO_SRC_PROTO_PB_REGISTRY_H_

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace google::protobuf {
class Arena;
class Descriptor;
class DescriptorPool;
class FieldDescriptor;
class DynamicMessageFactory;
class Message;
}  // namespace google::protobuf

namespace core::stn {

class PBRegistry {
 public:
  static const PBRegistry& Instance();

  PBRegistry(const PBRegistry&) = delete;
  PBRegistry& operator=(const PBRegistry&) = delete;

  // Null when the schema has no message of that name.
  const google::protobuf::Descriptor* FindMessageType(std::string_view name) const;
  // A new empty message of the named type owned by the caller; null when unknown.
  google::protobuf::Message* NewMessage(std::string_view name) const;
  // A new empty message of the named type on |arena|, which owns it; null
  // when unknown.
  google::protobuf::Message* NewMessage(std::string_view name,
                                        google::protobuf::Arena* arena) const;

  // The field |name| of |type|, resolved when the registry was built (message
  // objects name their fields on every encode and decode); null when the type
  // has no such field.
  const google::protobuf::FieldDescriptor* FindField(const google::protobuf::Descriptor* type,
                                                     std::string_view name) const;

  const google::protobuf::DescriptorPool& pool() const { return *pool_; }
  // The schema files in the order the descriptor set carries them.
  const std::vector<std::string>& file_names() const { return file_names_; }
  // False when the embedded set could not be read; every look-up then fails.
  bool ok() const { return ok_; }

 private:
  PBRegistry();
  ~PBRegistry();
  void AddFields(const google::protobuf::Descriptor* type);

  std::unique_ptr<google::protobuf::DescriptorPool> pool_;
  std::unique_ptr<google::protobuf::DynamicMessageFactory> factory_;
  // Prototypes of every message type, made once so that look-ups take no lock.
  std::unordered_map<std::string_view, const google::protobuf::Message*> prototypes_;
  struct NamedField {
    std::string_view name;
    const google::protobuf::FieldDescriptor* field;
  };
  using FieldList = std::vector<NamedField>;
  const FieldList* FieldsOf(const google::protobuf::Descriptor* type) const;
  // Every field of every message type, nested ones included.
  std::unordered_map<const google::protobuf::Descriptor*, FieldList> fields_;
  std::vector<std::string> file_names_;
  bool ok_ = false;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_PB_REGISTRY_H_
