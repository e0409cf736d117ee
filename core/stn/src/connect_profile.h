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
};

// Extra per-connection state a link may attach; reset with the profile.
class ProfileExtension {
 public:
  virtual ~ProfileExtension() = default;
  virtual void Reset() = 0;
};

// A new member of ConnectProfile joins SameConnectProfile too: answers of
// the long link share one copy while the profile compares the same.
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
};

inline bool SameIPPortItem(const IPPortItem& a, const IPPortItem& b) {
  return a.str_ip == b.str_ip && a.port == b.port && a.source_type == b.source_type &&
         a.str_host == b.str_host;
}

inline bool SameNoopRecord(const NoopRecord& a, const NoopRecord& b) {
  return a.success == b.success && a.interval == b.interval &&
         a.actual_interval == b.actual_interval && a.cost == b.cost && a.start_tick == b.start_tick;
}

// Member by member; the extension counts as the same when it is the same
// object, as copies share it.
inline bool SameConnectProfile(const ConnectProfile& a, const ConnectProfile& b) {
  if (a.ip_items.size() != b.ip_items.size() || a.noop_records.size() != b.noop_records.size()) {
    return false;
  }
  for (size_t i = 0; i < a.ip_items.size(); ++i) {
    if (!SameIPPortItem(a.ip_items[i], b.ip_items[i])) return false;
  }
  for (size_t i = 0; i < a.noop_records.size(); ++i) {
    if (!SameNoopRecord(a.noop_records[i], b.noop_records[i])) return false;
  }
  const core::app::ProxyInfo& pa = a.proxy_info;
  const core::app::ProxyInfo& pb = b.proxy_info;
  return a.net_label == b.net_label && a.thread_id == b.thread_id &&
         a.start_tick == b.start_tick && a.dns_start_tick == b.dns_start_tick &&
         a.dns_end_tick == b.dns_end_tick && a.connect_reason == b.connect_reason &&
         a.connect_end_tick == b.connect_end_tick && a.connect_error == b.connect_error &&
         a.connect_rtt == b.connect_rtt && a.connect_cost == b.connect_cost &&
         a.try_count == b.try_count && a.ip == b.ip && a.port == b.port && a.host == b.host &&
         a.ip_source == b.ip_source && a.local_ip == b.local_ip &&
         a.local_port == b.local_port && a.ip_index == b.ip_index &&
         a.disconnect_tick == b.disconnect_tick &&
         a.disconnect_error_type == b.disconnect_error_type &&
         a.disconnect_error_code == b.disconnect_error_code &&
         a.disconnect_signal == b.disconnect_signal && a.nat64 == b.nat64 &&
         a.extension == b.extension && pa.type == pb.type && pa.host == pb.host &&
         pa.ip == pb.ip && pa.port == pb.port && pa.username == pb.username &&
         pa.password == pb.password;
}

}  // namespace core::stn

#endif  // CORE_STN_SRC_CONNECT_PROFILE_H_
