// The watchdog's state and its loop, one round at a time. Open checks sit in a
// min-heap by end time. Once a timed wait returns more than 500 ms late (the
// process was held up), expiry is judged by process CPU time for good. Opening
// a check wakes the loop only when the check is due before the loop's wait
// ends; closing never does, so a handler call costs no wake-up.
// The clocks, the wait and the emission are injected so that the rules can be
// tested on virtual time; the process-wide watchdog uses the real ones.
#ifndef CORE_COMM_ANR_ANR_WATCHDOG_H_
#define CORE_COMM_ANR_ANR_WATCHDOG_H_

#include <time.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/comm/anr/anr.h"
#include "core/comm/thread/condition.h"
#include "core/comm/thread/lock.h"
#include "core/comm/thread/mutex.h"

namespace core {
namespace comm {

class AnrWatchdog {
 public:
  struct Environment {
    std::function<uint64_t()> monotonic;  // clock_app_monotonic
    // GetTickCountMs. Empty: the monotonic reading stands for it.
    std::function<uint64_t()> tick;
    std::function<clock_t()> cpu;  // process CPU clock
    // Waits on |cond| for |timeout_ms| (negative: without limit); ETIMEDOUT
    // when the time passed. Empty: the real timed wait.
    std::function<int(Condition& cond, ScopedLock& lock, int64_t timeout_ms)> wait;
    // Wakes that wait. Empty: notifyAll on |cond|.
    std::function<void(Condition& cond, ScopedLock& lock)> wake;
    std::function<void(bool, const check_content&)> emit;
  };

  explicit AnrWatchdog(const Environment& env);
  AnrWatchdog(const AnrWatchdog&) = delete;
  AnrWatchdog& operator=(const AnrWatchdog&) = delete;

  // The check's start_clock, 0 when none was opened.
  uint64_t Open(const AnrScope& scope, int timeout_ms);
  void Close(const AnrScope& scope);

  // One round of the loop; false once Exit was asked.
  bool RunRound();
  void Exit();

  bool ios_style();
  size_t open_checks();

 private:
  // An open check as the heap keeps it: the scope's names by pointer, copied
  // into a check_content only when the check expires, so opening one copies
  // no string.
  struct OpenCheck {
    uintptr_t key;
    const char* file;
    const char* function;
    int line;
    int timeout;
    uintptr_t thread;
    uint64_t start_tick;
    uint64_t end_time;
    uint64_t start_clock;
    uint64_t used_cpu_time;
    int kind;
    void* extra;
  };

  static check_content Content(const OpenCheck& check);
  void RemoveKey(uintptr_t key);
  void Wake(ScopedLock& lock);

  Environment env_;
  Mutex mutex_;
  Condition cond_;
  std::vector<OpenCheck> sg_check_heap;
  bool exit_ = false;
  bool ios_style_ = false;
  // The monotonic time the loop's current wait ends at (UINT64_MAX without a
  // time-out, 0 while it does not wait): an opened check due sooner wakes it.
  uint64_t waiting_until_ = 0;
};

}  // namespace comm
}  // namespace core

#endif  // CORE_COMM_ANR_ANR_WATCHDOG_H_
