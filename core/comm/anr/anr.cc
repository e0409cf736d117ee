#include "core/comm/anr/anr.h"

#include <time.h>

#include <memory>

#include "core/comm/anr/anr_watchdog.h"
#include "core/comm/thread/thread.h"
#include "core/comm/time_utils.h"

namespace core {
namespace comm {

namespace {

// The process-wide watchdog and its unnamed thread. At exit only the thread
// stops: queue threads can still be running handlers then, and each handler
// opens and closes a check, so the checks' state is never freed.
class ProcessWatchdog {
 public:
  ProcessWatchdog() : watchdog_(Env()), thread_(std::make_unique<Thread>([this] { Loop(); })) {
    // Made first, so the signal outlives the thread that emits it.
    SignalAnr();
    thread_->start();
  }
  ProcessWatchdog(const ProcessWatchdog&) = delete;
  ProcessWatchdog& operator=(const ProcessWatchdog&) = delete;

  // The thread object goes too: one that ended before the join is only
  // released (detached) by its destructor.
  void StopThread() {
    watchdog_.Exit();
    thread_->join();
    thread_.reset();
  }

  AnrWatchdog& watchdog() { return watchdog_; }

 private:
  static AnrWatchdog::Environment Env() {
    AnrWatchdog::Environment env;
    // The tick clock is the monotonic one here, so it is left empty and read
    // once per check.
    env.monotonic = &clock_app_monotonic;
    env.cpu = &clock;
    env.emit = [](bool ios_style, const check_content& check) { SignalAnr()(ios_style, check); };
    return env;
  }

  void Loop() {
    while (watchdog_.RunRound()) {
    }
  }

  AnrWatchdog watchdog_;
  std::unique_ptr<Thread> thread_;
};

ProcessWatchdog& Instance() {
  static ProcessWatchdog* instance = new ProcessWatchdog();
  return *instance;
}

// Starts the watchdog while the program is loaded and stops its thread at
// exit, before the signal it emits is destroyed.
struct WatchdogThreadLifetime {
  WatchdogThreadLifetime() { Instance(); }
  ~WatchdogThreadLifetime() { Instance().StopThread(); }
};
const WatchdogThreadLifetime kWatchdogThread;

}  // namespace

uint64_t AnrOpenCheck(const AnrScope& scope, int timeout_ms) {
  return Instance().watchdog().Open(scope, timeout_ms);
}

void AnrCloseCheck(const AnrScope& scope) { Instance().watchdog().Close(scope); }

boost::signals2::signal<void(bool, const check_content&)>& SignalAnr() {
  static boost::signals2::signal<void(bool, const check_content&)> signal;
  return signal;
}

}  // namespace comm
}  // namespace core
