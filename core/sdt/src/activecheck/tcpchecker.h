// The last checker of a run: connects to every long-link target and, on the
// long link, checks that the keep-alive request is answered.
#ifndef CORE_SDT_SRC_ACTIVECHECK_TCPCHECKER_H_
#define CORE_SDT_SRC_ACTIVECHECK_TCPCHECKER_H_

#include <string>

#include "core/sdt/src/activecheck/basechecker.h"

namespace core::sdt {

class TcpChecker : public BaseChecker {
 public:
  TcpChecker();
  ~TcpChecker() override;

  bool StartDoCheck(CheckRequest& request) override;
  bool CancelDoCheck() override;

 protected:
  void __DoCheck(CheckRequest& request) override;

 private:
  // The IPv4 text to connect to for |address|, a host name resolved within
  // |timeout_ms|; false when it names no address.
  static bool ResolveTarget(const std::string& address, int timeout_ms, std::string* ip);
  // False when the budget ran out on this target.
  bool CheckOne(CheckRequest& request, const std::string& host, const CheckTarget& target);
};

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_ACTIVECHECK_TCPCHECKER_H_
