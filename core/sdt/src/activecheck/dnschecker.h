// The second checker of a run: resolves every host key of both target lists.
#ifndef CORE_SDT_SRC_ACTIVECHECK_DNSCHECKER_H_
#define CORE_SDT_SRC_ACTIVECHECK_DNSCHECKER_H_

#include "core/sdt/src/activecheck/basechecker.h"

namespace core::sdt {

class DnsChecker : public BaseChecker {
 public:
  DnsChecker();
  ~DnsChecker() override;

  bool StartDoCheck(CheckRequest& request) override;
  bool CancelDoCheck() override;

 protected:
  void __DoCheck(CheckRequest& request) override;

 private:
  // False when the budget ran out on this host.
  bool CheckOne(CheckRequest& request, const std::string& host);
};

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_ACTIVECHECK_DNSCHECKER_H_
