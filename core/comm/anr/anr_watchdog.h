// The watchdog's state and its loop, one round at a time. Each thread keeps
// its open checks in a slot of its own, which it writes without a lock; the
// loop gathers them into a min-heap by end time whenever it looks for due
// checks. Once a timed wait returns more than 500 ms late (the process was
// held up), expiry is judged by process CPU time for good. Opening a check
// wakes the loop only when the check is due before the loop's wait ends;
// closing never does, so a handler call takes no lock and wakes nobody.
// A check is replaced or closed on the thread that opened it.
// The clocks, the wait and the emission are injected so that the rules can be
// tested on virtual time; the process-wide watchdog uses the real ones.
#ifndef CORE_COMM_ANR_ANR_WATCHDOG_H_
#define CORE_COMM_ANR_ANR_WATCHDOG_H_

#include <time.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/comm/anr/anr.h"
#include "core/comm/anr/anr_thread_slot.h"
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
  ~AnrWatchdog();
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
  // no string. |slot| and |generation| tell which opening it is.
  struct OpenCheck {
    const AnrThreadSlot* slot;
    uint64_t generation;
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
  AnrThreadSlot& OwnSlot();
  // Under |mutex_|: rebuilds the heap from the slots, keeping the CPU time of
  // checks it knew and leaving out those that expired.
  void Gather();
  void Wake(ScopedLock& lock);

  const uint64_t id_;
  Environment env_;
  Mutex mutex_;
  Condition cond_;
  std::vector<std::shared_ptr<AnrThreadSlot>> slots_;
  std::vector<OpenCheck> sg_check_heap;
  // Expired, but not yet closed by their threads.
  std::vector<OpenCheck> expired_;
  std::vector<AnrSlotCheck> gathered_;  // Gather's scratch
  std::vector<OpenCheck> rebuilt_;      // Gather's scratch
  bool exit_ = false;
  bool ios_style_ = false;
  // The monotonic time the loop's current wait ends at (UINT64_MAX without a
  // time-out, 0 while it does not wait): an opened check due sooner wakes it.
  std::atomic<uint64_t> waiting_until_{0};
};

}  // namespace comm
}  // namespace core

#endif  // CORE_COMM_ANR_ANR_WATCHDOG_H_
