// The protocol schema as one serialized FileDescriptorSet, compiled from the
// sources in schema/ when the library is built.
#ifndef CORE_PROTO_SRC_PROTO_SCHEMA_DESCRIPTOR_H_
#define CORE_PROTO_SRC_PROTO_SCHEMA_DESCRIPTOR_H_

#include <cstddef>

namespace core::stn {

extern const unsigned char kSchemaDescriptorSet[];
extern const size_t kSchemaDescriptorSetSize;

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PROTO_SCHEMA_DESCRIPTOR_H_
