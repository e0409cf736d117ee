# The protocol schema compiled to generated message classes: the peer that
# pbbase_bench measures the dynamic message layer against. Bench build only.
include(${PROJECT_SOURCE_DIR}/core/proto/src/Proto/schema/schema.cmake)
set(pbbase_peer_dir ${CMAKE_CURRENT_BINARY_DIR}/pbbase_peer)
set(pbbase_peer_outputs)
foreach(file IN LISTS QUORVEL_PROTO_SCHEMA_FILES)
  string(REGEX REPLACE "\\.proto$" "" stem ${file})
  list(APPEND pbbase_peer_outputs ${pbbase_peer_dir}/${stem}.pb.cc ${pbbase_peer_dir}/${stem}.pb.h)
endforeach()
add_custom_command(
  OUTPUT ${pbbase_peer_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pbbase_peer_dir}
  COMMAND protobuf::protoc --cpp_out=${pbbase_peer_dir} -I ${QUORVEL_PROTO_SCHEMA_DIR}
          ${QUORVEL_PROTO_SCHEMA_FILES}
  DEPENDS ${QUORVEL_PROTO_SCHEMA_PATHS}
  WORKING_DIRECTORY ${QUORVEL_PROTO_SCHEMA_DIR}
  COMMENT "Generating the benchmark's peer message classes")
set(pbbase_peer_sources ${pbbase_peer_outputs})
list(FILTER pbbase_peer_sources INCLUDE REGEX "\\.cc$")
add_library(pbbase_bench_peer STATIC ${pbbase_peer_sources})
target_include_directories(pbbase_bench_peer SYSTEM PUBLIC ${pbbase_peer_dir})
target_link_libraries(pbbase_bench_peer PUBLIC protobuf::libprotobuf)
