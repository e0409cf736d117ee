// The HTTP checker of a run: one GET per short-link target entry.
#ifndef CORE_SDT_SRC_ACTIVECHECK_HTTPCHECKER_H_
#define CORE_SDT_SRC_ACTIVECHECK_HTTPCHECKER_H_

#include <string>

#include "core/sdt/src/activecheck/basechecker.h"

namespace core::sdt {

class HttpChecker : public BaseChecker {
 public:
  HttpChecker();
  ~HttpChecker() override;

  bool StartDoCheck(CheckRequest& request) override;
  bool CancelDoCheck() override;

  // The host fetched for a target whose host key is empty.
  static void SetDefaultCheckHost(const std::string& host);
  static std::string DefaultCheckHost();

  // The URL fetched for |host_key| with the run's |path|.
  static std::string CheckUrl(const std::string& host_key, const std::string& path);

 protected:
  void __DoCheck(CheckRequest& request) override;

 private:
  // False when the budget ran out on this target.
  bool CheckOne(CheckRequest& request, const std::string& host, const CheckTarget& target);
};

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_ACTIVECHECK_HTTPCHECKER_H_
