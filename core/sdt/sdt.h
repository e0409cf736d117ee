// The records of the network diagnosis: the targets a caller hands in, the
// request of one run and the result of each checked target.
#ifndef CORE_SDT_SDT_H_
#define CORE_SDT_SDT_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace core::sdt {

// Mode bits of a run; bit 1 selects the ping and the DNS check.
enum CheckMode : int32_t {
  kCheckPingAndDns = 1,
  kCheckTcp = 2,
  kCheckHttp = 4,
};

enum CheckType : int32_t {
  kTypeNone = -1,
  kTypePing = 0,
  kTypeDns = 1,
  kTypeTcp = 3,
  kTypeHttp = 4,
};

// A budget that never runs out.
constexpr int32_t kUnlimitedTimeout = 0x7fffffff;

struct CheckTarget {
  CheckTarget() = default;
  CheckTarget(std::string address_, uint16_t port_) : address(std::move(address_)), port(port_) {}

  bool operator==(const CheckTarget&) const = default;

  std::string address;  // host name or IP text
  uint16_t port = 0;    // for connection checks
};

// Host name -> the addresses and ports to check for it.
using CheckTargetList = std::map<std::string, std::vector<CheckTarget>>;

struct CheckResult {
  CheckResult() { Reset(); }
  void Reset();

  bool operator==(const CheckResult&) const = default;

  uint64_t run_id;  // the run that produced it (StartActiveCheck's answer)
  int32_t type;
  int32_t error_code;
  int32_t network_type;
  std::string ip;
  uint32_t port;
  uint64_t connection_time_ms;
  uint64_t rtt_ms;
  std::string rtt;  // ping: average round-trip time, "%f"
  std::string url;
  int32_t status_code;
  uint32_t check_count;
  std::string loss_rate;  // ping: fraction lost, "%f"
  std::string domain_name;
  std::string dns;
  std::string ip1;
  std::string ip2;
};

using CheckResultList = std::vector<CheckResult>;

// What a caller may set beyond the targets, carried by the run's request.
struct CheckOptions {
  // Appended to the host of every HTTP target.
  std::string http_check_path;
  // False: the TCP check only connects (the keep-alive answer exists only on
  // the long link).
  bool tcp_keepalive = true;
};

struct CheckRequest {
  void Reset();

  uint64_t run_id_ = 0;
  CheckTargetList longlink_targets_;
  CheckTargetList shortlink_targets_;
  int32_t mode_ = 1;
  int32_t check_status_ = 0;   // 1: stop before the next checker
  int32_t total_timeout_ = 0;  // ms left; kUnlimitedTimeout never decreases
  std::string http_check_path_;
  bool tcp_keepalive_ = true;
  CheckResultList results_;
};

}  // namespace core::sdt

#endif  // CORE_SDT_SDT_H_
