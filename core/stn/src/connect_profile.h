// The record of one connection attempt of a link, copied by value into the
// profiles of the tasks that travelled on it.
#ifndef CORE_STN_SRC_CONNECT_PROFILE_H_
#define CORE_STN_SRC_CONNECT_PROFILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app/app.h"
#include "core/stn/src/ipport_item.h"

namespace core::stn {

struct NoopRecord {
  bool success = false;
  uint64_t interval = 0;
  uint64_t actual_interval = 0;
  uint64_t cost = 0;
  uint64_t start_tick = 0;

  bool operator==(const NoopRecord&) const = default;
};

// Extra per-connection state a link may attach; reset with the profile.
class ProfileExtension {
 public:
  virtual ~ProfileExtension() = default;
  virtual void Reset() = 0;
};

struct ConnectProfile {
  // Clears every text, list and number; an attached extension stays and is reset.
  void Reset() {
    std::shared_ptr<ProfileExtension> kept = std::move(extension);
    *this = ConnectProfile();
    extension = std::move(kept);
    if (extension) extension->Reset();
  }

  std::string net_label;
  intptr_t thread_id = 0;
  uint64_t start_tick = 0;
  uint64_t dns_start_tick = 0;
  uint64_t dns_end_tick = 0;
  std::vector<IPPortItem> ip_items;
  int connect_reason = 0;
  uint64_t connect_end_tick = 0;
  int connect_error = 0;
  uint32_t connect_rtt = 0;
  uint64_t connect_cost = 0;
  int try_count = 0;
  std::string ip;
  uint16_t port = 0;
  std::string host;
  IPSource ip_source = kIPSourceNULL;
  std::string local_ip;
  uint16_t local_port = 0;
  int ip_index = -1;
  uint64_t disconnect_tick = 0;
  int disconnect_error_type = 0;
  int disconnect_error_code = 0;
  int disconnect_signal = 0;
  bool nat64 = false;
  std::vector<NoopRecord> noop_records;
  std::shared_ptr<ProfileExtension> extension;
  core::app::ProxyInfo proxy_info;

  // Member by member; the extension is the same when it is the same object,
  // as copies share it.
  bool operator==(const ConnectProfile&) const = default;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_CONNECT_PROFILE_H_
