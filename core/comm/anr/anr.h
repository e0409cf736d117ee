// The hang watchdog: a check is open around every watched handler call; when
// one stays open past its limit the watchdog thread emits SignalAnr with it.
// The watchdog thread starts when the program is loaded and ends at exit.
#ifndef CORE_COMM_ANR_ANR_H_
#define CORE_COMM_ANR_ANR_H_

#include <boost/signals2.hpp>
#include <cstdint>
#include <string>

namespace core {
namespace comm {

// Kind of a check opened by a message-queue run loop; its extra pointer points
// to the MessageQueue::MessageHandler_t of the running handler.
const int kAnrKindMessageHandler = 110;

struct check_content {
  uintptr_t key = 0;  // address of the AnrScope; unique while the check is open
  std::string file;
  std::string function;
  int line = 0;
  int timeout = 0;  // ms
  uintptr_t thread = 0;
  uint64_t start_tick = 0;     // clock_app_monotonic
  uint64_t end_time = 0;       // start_tick + timeout
  uint64_t start_clock = 0;    // GetTickCountMs
  uint64_t used_cpu_time = 0;  // ms of process CPU time while open
  int kind = 0;
  void* extra = nullptr;
};

// What a registration site keeps on its stack while its check is open. The
// watchdog keeps |file| and |function| by pointer while the check is open
// (string literals, as __FILE__ and a function's name are).
struct AnrScope {
  AnrScope(const char* f, const char* func, int l, int k, void* e)
      : file(f), function(func), line(l), kind(k), extra(e) {}
  AnrScope(const AnrScope&) = delete;
  AnrScope& operator=(const AnrScope&) = delete;

  const char* file;
  const char* function;
  int line;
  int kind;
  void* extra;
};

// Replaces an open check of the same scope; a timeout of 0 or less opens none.
// Returns the tick reading (GetTickCountMs) the check starts at, 0 when none
// was opened, so the caller needs no reading of its own.
uint64_t AnrOpenCheck(const AnrScope& scope, int timeout_ms);
void AnrCloseCheck(const AnrScope& scope);

// Emitted on the watchdog thread, under the watchdog mutex, with the CPU-time
// flag and the expired check. Slots must not open or close checks.
boost::signals2::signal<void(bool, const check_content&)>& SignalAnr();

}  // namespace comm
}  // namespace core

#endif  // CORE_COMM_ANR_ANR_H_
