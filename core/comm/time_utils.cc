/*
 * Reduces the monotonic clock to whole milliseconds, rounding down: 2 s and 3999999 ns give 2003.
 */
#include "core/comm/time_utils.h"

#include <time.h>

uint64_t GetTickCountMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t clock_app_monotonic() { return GetTickCountMs(); }

uint64_t TickCountElapsed(uint64_t start) {
  uint64_t now = GetTickCountMs();
  // Unsigned subtraction would wrap here.
  return now < start ? 0 : now - start;
}
