#include "core/proto/src/Proto/pb_registry.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>

#include <cstring>

#include "core/log/qlogger.h"
#include "core/proto/src/Proto/schema_descriptor.h"

namespace core::stn {

namespace gpb = google::protobuf;

const PBRegistry& PBRegistry::Instance() {
  // Never released: message objects may still be decoded while the process exits.
  static const PBRegistry* registry = new PBRegistry();
  return *registry;
}

PBRegistry::PBRegistry()
    : pool_(std::make_unique<gpb::DescriptorPool>()),
      factory_(std::make_unique<gpb::DynamicMessageFactory>(pool_.get())) {
  gpb::FileDescriptorSet set;
  if (!set.ParseFromArray(kSchemaDescriptorSet, static_cast<int>(kSchemaDescriptorSetSize))) {
    qerror("").TSF("PROTO -> schema descriptor set unreadable");
    return;
  }
  for (const gpb::FileDescriptorProto& file : set.file()) {
    const gpb::FileDescriptor* built = pool_->BuildFile(file);
    if (built == nullptr) {
      qerror("").TSF("PROTO -> schema file %0 rejected", file.name());
      return;
    }
    file_names_.push_back(file.name());
    for (int i = 0; i < built->message_type_count(); ++i) {
      const gpb::Descriptor* type = built->message_type(i);
      prototypes_.emplace(type->full_name(), factory_->GetPrototype(type));
      AddFields(type);
    }
  }
  ok_ = true;
}

PBRegistry::~PBRegistry() = default;

void PBRegistry::AddFields(const gpb::Descriptor* type) {
  std::vector<NamedField>& fields = fields_[type];
  for (int i = 0; i < type->field_count(); ++i) {
    const gpb::FieldDescriptor* field = type->field(i);
    fields.push_back({field->name(), field});
  }
  for (int i = 0; i < type->nested_type_count(); ++i) AddFields(type->nested_type(i));
}

const PBRegistry::FieldList* PBRegistry::FieldsOf(const gpb::Descriptor* type) const {
  // A class reads or writes all its fields in a row: remember the last type
  // each thread asked for.
  thread_local const PBRegistry* last_registry = nullptr;
  thread_local const gpb::Descriptor* last_type = nullptr;
  thread_local const FieldList* last_fields = nullptr;
  if (type == last_type && this == last_registry) return last_fields;
  auto it = fields_.find(type);
  if (it == fields_.end()) return nullptr;
  last_registry = this;
  last_type = type;
  last_fields = &it->second;
  return last_fields;
}

const gpb::FieldDescriptor* PBRegistry::FindField(const gpb::Descriptor* type,
                                                  std::string_view name) const {
  if (type == nullptr || name.empty()) return nullptr;
  const FieldList* fields = FieldsOf(type);
  // A type from some other pool is still answered, only more slowly.
  if (fields == nullptr) return type->FindFieldByName(std::string(name));
  // A type has a few dozen fields at most: a scan beats hashing the name.
  for (const NamedField& f : *fields) {
    if (f.name.size() == name.size() && f.name[0] == name[0] &&
        std::memcmp(f.name.data(), name.data(), name.size()) == 0) {
      return f.field;
    }
  }
  return nullptr;
}

const gpb::Descriptor* PBRegistry::FindMessageType(std::string_view name) const {
  auto it = prototypes_.find(name);
  return it == prototypes_.end() ? nullptr : it->second->GetDescriptor();
}

gpb::Message* PBRegistry::NewMessage(std::string_view name) const {
  auto it = prototypes_.find(name);
  return it == prototypes_.end() ? nullptr : it->second->New();
}

gpb::Message* PBRegistry::NewMessage(std::string_view name, gpb::Arena* arena) const {
  auto it = prototypes_.find(name);
  return it == prototypes_.end() ? nullptr : it->second->New(arena);
}

// Built while the program loads, before main and before any thread starts.
[[maybe_unused]] static const PBRegistry& registry_at_load = PBRegistry::Instance();

}  // namespace core::stn
