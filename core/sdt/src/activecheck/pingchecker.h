// The first checker of a run: an echo series to every target address.
#ifndef CORE_SDT_SRC_ACTIVECHECK_PINGCHECKER_H_
#define CORE_SDT_SRC_ACTIVECHECK_PINGCHECKER_H_

#include <string>

#include "core/sdt/src/activecheck/basechecker.h"

namespace core::sdt {

class PingChecker : public BaseChecker {
 public:
  PingChecker();
  ~PingChecker() override;

  bool StartDoCheck(CheckRequest& request) override;
  bool CancelDoCheck() override;

  // The host pinged for a target without an address.
  static void SetDefaultPingHost(const std::string& host);
  static std::string DefaultPingHost();

 protected:
  void __DoCheck(CheckRequest& request) override;

 private:
  // False when the budget ran out on this target.
  bool CheckOne(CheckRequest& request, const CheckTarget& target);
};

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_ACTIVECHECK_PINGCHECKER_H_
