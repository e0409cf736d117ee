// What every checker of a run does: walk its targets of the request, append
// one result per target and keep check_status_ and the budget up to date.
#ifndef CORE_SDT_SRC_ACTIVECHECK_BASECHECKER_H_
#define CORE_SDT_SRC_ACTIVECHECK_BASECHECKER_H_

#include <cstdint>

#include "core/sdt/sdt.h"

namespace core::sdt {

class BaseChecker {
 public:
  BaseChecker() = default;
  virtual ~BaseChecker() = default;

  BaseChecker(const BaseChecker&) = delete;
  BaseChecker& operator=(const BaseChecker&) = delete;

  // Overrides trace and return these bodies. With no budget left the check
  // does not run and the run is told to stop.
  virtual bool StartDoCheck(CheckRequest& request) = 0;
  virtual bool CancelDoCheck() = 0;

 protected:
  virtual void __DoCheck(CheckRequest& request) = 0;

  // Charges |elapsed_ms| to a limited budget, never below 0; true when the
  // budget is then used up.
  static bool ChargeBudget(CheckRequest& request, uint64_t elapsed_ms);
};

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_ACTIVECHECK_BASECHECKER_H_
