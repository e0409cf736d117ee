/*
 * Holds the budget rules the checkers share: StartDoCheck refuses to run on a spent budget, and
 * __DoCheck implementations charge each query's time through ChargeBudget.
 */
#include "core/sdt/src/activecheck/basechecker.h"

#include "core/log/qlogger.h"

namespace core::sdt {
namespace {
constexpr char kBasecheckerTag[] = "core::sdt";
}  // namespace

bool BaseChecker::StartDoCheck(CheckRequest& request) {
  QSCOPE_TRACE(kLevelInfo, kBasecheckerTag, "StartDoCheck");
  if (request.total_timeout_ == 0) {
    qinfo(kBasecheckerTag).TSF("req.total_timeout_=%_, check finish!", request.total_timeout_);
    request.check_status_ = 1;
    return false;
  }
  __DoCheck(request);
  return true;
}

bool BaseChecker::CancelDoCheck() {
  QSCOPE_TRACE(kLevelVerbose, kBasecheckerTag, "CancelDoCheck");
  return true;
}

bool BaseChecker::ChargeBudget(CheckRequest& request, uint64_t elapsed_ms) {
  if (request.total_timeout_ == kUnlimitedTimeout) return false;
  int64_t left = static_cast<int64_t>(request.total_timeout_) - static_cast<int64_t>(elapsed_ms);
  // The first test catches elapsed times too large for the signed subtraction, which a cast could
  // turn negative. With 300 ms left, 100 elapsed leaves 200 and 5000 leaves 0.
  if (elapsed_ms > static_cast<uint64_t>(kUnlimitedTimeout) || left <= 0) left = 0;
  request.total_timeout_ = static_cast<int32_t>(left);
  return left == 0;
}

}  // namespace core::sdt
