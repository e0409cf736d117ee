# The protocol schema: twelve files, listed in the order the descriptor set
# carries them (each after every file it imports). Included by the library
# that embeds the set and by the benchmark that compiles the same files.
set(QUORVEL_PROTO_SCHEMA_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUORVEL_PROTO_SCHEMA_FILES
  quorvel/protocol_channel.proto
  quorvel/protocol_chatroom.proto
  quorvel/protocol_common.proto
  quorvel/protocol_enums.proto
  quorvel/protocol_session.proto
  quorvel/protocol_message.proto
  quorvel/protocol_group.proto
  quorvel/protocol_group_application.proto
  quorvel/protocol_story.proto
  quorvel/protocol_user.proto
  quorvel/protocol_sync.proto
  quorvel/protocol_transport.proto
)
set(QUORVEL_PROTO_SCHEMA_PATHS ${QUORVEL_PROTO_SCHEMA_FILES})
list(TRANSFORM QUORVEL_PROTO_SCHEMA_PATHS PREPEND ${QUORVEL_PROTO_SCHEMA_DIR}/)
