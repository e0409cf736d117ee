// A main queue on a virtual clock for a test to install. Other threads may
// still post to it after the test: the final call of a load cancelled at the
// test's end reaches a global queue first and only then the main queue it
// captured. So the clock and the loop are never freed; once the test is over
// they are only no longer installed, and what comes late waits in them,
// unrun, until the process exits.
#ifndef TESTS_SUPPORT_UIKIT_DRIVER_KEPT_MAIN_LOOP_H_
#define TESTS_SUPPORT_UIKIT_DRIVER_KEPT_MAIN_LOOP_H_

#include "platform/dispatch/clock.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"

namespace qtest {

struct KeptMainLoop {
  explicit KeptMainLoop(platform::dispatch::WallTime wallStart) : clock(wallStart), loop(clock) {}
  platform::dispatch::VirtualClock clock;
  platform::dispatch::RunLoop loop;

  // A new loop kept for the rest of the process (reachable, so no leak).
  static KeptMainLoop& Make(
      platform::dispatch::WallTime wallStart = platform::dispatch::VirtualClock().WallNow());
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_UIKIT_DRIVER_KEPT_MAIN_LOOP_H_
