#include "Quorvel/APIClient/QuorvelTimeSkewWarning.h"

std::optional<std::string> QuorvelTimeSkewWarning::message(int64_t offsetMs) {
  // Compared on the negative side so that the most negative offset has a size too.
  int64_t negative = offsetMs < 0 ? offsetMs : -offsetMs;
  if (negative > -threshold) return std::nullopt;
  return "设备时间与服务器时间相差较大，请检查系统时间设置后重新登录。";
}
