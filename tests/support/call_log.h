// The calls a callback received on another thread, one line each, in order,
// for the test's thread to read and wait for.
#ifndef TESTS_SUPPORT_CALL_LOG_H_
#define TESTS_SUPPORT_CALL_LOG_H_

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/wait_until.h"

namespace qtest {

class CallLog {
 public:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  bool Has(const std::string& call) {
    std::vector<std::string> seen = Get();
    return std::find(seen.begin(), seen.end(), call) != seen.end();
  }
  bool WaitFor(size_t count, int timeout_ms = kWaitUntilMs) {
    return WaitUntil([&] { return Get().size() >= count; }, timeout_ms);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_CALL_LOG_H_
