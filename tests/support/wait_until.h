// Polls a condition that another thread makes true. The bound is generous:
// only a broken test waits that long, so a loaded machine never fails a
// sound one.
#ifndef TESTS_SUPPORT_WAIT_UNTIL_H_
#define TESTS_SUPPORT_WAIT_UNTIL_H_

#include <chrono>
#include <functional>
#include <thread>

namespace qtest {

constexpr int kWaitUntilMs = 20000;

inline bool WaitUntil(const std::function<bool()>& ready, int timeout_ms = kWaitUntilMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace qtest

#endif  // TESTS_SUPPORT_WAIT_UNTIL_H_
