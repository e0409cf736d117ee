// The long link's packet format belongs to the IM protocol: these process-wide
// hooks turn tasks into packets and packets back into answers. The protocol
// fills them when its code is initialised; the defaults pack nothing and
// accept nothing.
#ifndef CORE_STN_SRC_LONGLINK_PACKER_H_
#define CORE_STN_SRC_LONGLINK_PACKER_H_

#include <cstddef>
#include <cstdint>

#include "core/comm/autobuffer.h"

namespace core::stn {

// Per-connection state of the packer; the long link makes one per connection.
class longlink_tracker {
 public:
  virtual ~longlink_tracker() = default;
};

// Results of longlink_unpack.
enum {
  LONGLINK_UNPACK_OK = 0,
  LONGLINK_UNPACK_STREAM_PACKAGE = 1,
  LONGLINK_UNPACK_FALSE = -1,
  LONGLINK_UNPACK_CONTINUE = -2,
};

extern longlink_tracker* (*longlink_make_tracker)();

// Appends one packet for the task to |packed|, leaving its cursor at the start.
extern void (*longlink_pack)(uint32_t cmdid, uint32_t taskid, const AutoBuffer& body,
                             const AutoBuffer& extension, AutoBuffer& packed,
                             longlink_tracker* tracker);

// Looks at |packed| from its start without consuming it: OK with one complete
// packet of |package_len| bytes, CONTINUE while it is incomplete, FALSE when the
// bytes cannot be a packet.
extern int (*longlink_unpack)(const AutoBuffer& packed, uint32_t& cmdid, uint32_t& taskid,
                              size_t& package_len, AutoBuffer& body, AutoBuffer& extension,
                              longlink_tracker* tracker);

extern uint32_t (*longlink_noop_cmd)();
extern bool (*longlink_is_noop_resp)(uint32_t taskid, uint32_t cmdid, uint32_t recv_taskid,
                                     const AutoBuffer& body, const AutoBuffer& extension);
extern uint32_t (*longlink_signal_cmd)();
extern void (*longlink_noop_req_fill)(AutoBuffer& body, AutoBuffer& extension);
extern void (*longlink_noop_resp_read)(const AutoBuffer& body, const AutoBuffer& extension);
// A fixed heartbeat interval in ms; 0 means none.
extern uint32_t (*longlink_fixed_noop_interval)();
extern bool (*longlink_connect_needs_verify)();
extern bool (*longlink_is_push)(uint32_t cmdid, uint32_t taskid, const AutoBuffer& body,
                                const AutoBuffer& extension);
extern bool (*longlink_is_identify_resp)(uint32_t sent_taskid, uint32_t cmdid, uint32_t recv_taskid,
                                         const AutoBuffer& body, const AutoBuffer& extension);

}  // namespace core::stn

#endif  // CORE_STN_SRC_LONGLINK_PACKER_H_
