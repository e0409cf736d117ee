# cmake -DINPUT=set.pb -DOUTPUT=set.cc -P embed_descriptor.cmake
# Writes the serialized descriptor set as a byte array the library links in.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes to a line keeps the file readable in a diff tool.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Built from the protocol schema sources; do not edit.
#include <cstddef>

#include \"core/proto/src/Proto/schema_descriptor.h\"

namespace core::stn {

const unsigned char kSchemaDescriptorSet[] = {
    ${bytes}};
const size_t kSchemaDescriptorSetSize = ${size};

}  // namespace core::stn
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
