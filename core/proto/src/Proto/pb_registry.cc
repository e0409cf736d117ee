#include "core/proto/src/Proto/pb_registry.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>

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
    }
  }
  ok_ = true;
}

PBRegistry::~PBRegistry() = default;

const gpb::Descriptor* PBRegistry::FindMessageType(std::string_view name) const {
  auto it = prototypes_.find(name);
  return it == prototypes_.end() ? nullptr : it->second->GetDescriptor();
}

gpb::Message* PBRegistry::NewMessage(std::string_view name) const {
  auto it = prototypes_.find(name);
  return it == prototypes_.end() ? nullptr : it->second->New();
}

// Built while the program loads, before main and before any thread starts.
[[maybe_unused]] static const PBRegistry& registry_at_load = PBRegistry::Instance();

}  // namespace core::stn
