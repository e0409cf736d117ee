// The warning shown when the device clock is five minutes or more away from
// the IM server's clock.
#ifndef QUORVEL_APICLIENT_QUORVELTIMESKEWWARNING_H_
#define QUORVEL_APICLIENT_QUORVELTIMESKEWWARNING_H_

#include <cstdint>
#include <optional>
#include <string>

struct QuorvelTimeSkewWarning {
  static constexpr int64_t threshold = 300000;  // milliseconds

  // |offsetMs|: server clock minus device clock, either sign.
  static std::optional<std::string> message(int64_t offsetMs);
};

#endif  // QUORVEL_APICLIENT_QUORVELTIMESKEWWARNING_H_
