// Every protocol message class, for code that speaks several of them.
#ifndef CORE_PROTO_SRC_PROTO_MESSAGES_H_
#define CORE_PROTO_SRC_PROTO_MESSAGES_H_

#include "core/proto/src/Proto/protocol_channel.h"
#include "core/proto/src/Proto/protocol_chatroom.h"
#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/Proto/protocol_group.h"
#include "core/proto/src/Proto/protocol_message.h"
#include "core/proto/src/Proto/protocol_session.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/Proto/protocol_user.h"

#endif  // CORE_PROTO_SRC_PROTO_MESSAGES_H_
