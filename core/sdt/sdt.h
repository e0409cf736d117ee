// The records a caller hands the network diagnosis: the targets to check.
#ifndef CORE_SDT_SDT_H_
#define CORE_SDT_SDT_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace core::sdt {

struct CheckTarget {
  CheckTarget() = default;
  CheckTarget(std::string address_, uint16_t port_) : address(std::move(address_)), port(port_) {}

  bool operator==(const CheckTarget&) const = default;

  std::string address;  // host name or IP text
  uint16_t port = 0;    // for connection checks
};

// Host name -> the addresses and ports to check for it.
using CheckTargetList = std::map<std::string, std::vector<CheckTarget>>;

}  // namespace core::sdt

#endif  // CORE_SDT_SDT_H_
