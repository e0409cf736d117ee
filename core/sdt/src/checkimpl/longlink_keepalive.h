// The long link's keep-alive exchange as the TCP check speaks it. The packet
// format belongs to the IM protocol, which sits above this module: whoever
// wires the app together installs the protocol's packer here.
#ifndef CORE_SDT_SRC_CHECKIMPL_LONGLINK_KEEPALIVE_H_
#define CORE_SDT_SRC_CHECKIMPL_LONGLINK_KEEPALIVE_H_

#include <cstddef>
#include <cstdint>

#include "core/comm/autobuffer.h"

namespace core::sdt {

struct LongLinkKeepAlive {
  uint32_t (*cmd_id)() = nullptr;
  void (*request_body)(AutoBuffer& body, AutoBuffer& extension) = nullptr;
  // Packs one packet into |out|.
  void (*pack)(uint32_t cmdid, uint32_t seq, const AutoBuffer& body, const AutoBuffer& extension,
               AutoBuffer& out) = nullptr;
  // 0 with the first packet of |in|, -2 while incomplete, -1 when invalid.
  int (*unpack)(const AutoBuffer& in, uint32_t& cmdid, uint32_t& seq, size_t& package_len,
                AutoBuffer& body, AutoBuffer& extension) = nullptr;
  bool (*is_answer)(uint32_t taskid, uint32_t cmdid, uint32_t seq, const AutoBuffer& body,
                    const AutoBuffer& extension) = nullptr;
  void (*answer_body)(const AutoBuffer& body, const AutoBuffer& extension) = nullptr;

  bool complete() const {
    return cmd_id && request_body && pack && unpack && is_answer && answer_body;
  }
};

void SetLongLinkKeepAlive(const LongLinkKeepAlive& keepalive);
// What is installed; incomplete until the app installs the protocol's packer.
LongLinkKeepAlive GetLongLinkKeepAlive();

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_CHECKIMPL_LONGLINK_KEEPALIVE_H_
