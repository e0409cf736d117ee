// The monotonic millisecond clock behind every time-out of the core. It never
// follows the wall clock, so setting the system time cannot stretch a wait.
#ifndef CORE_COMM_TIME_UTILS_H_
#define CORE_COMM_TIME_UTILS_H_

#include <cstdint>

uint64_t GetTickCountMs();
uint64_t clock_app_monotonic();
// Milliseconds since |start|, or 0 when |start| lies in the future.
uint64_t TickCountElapsed(uint64_t start);

#endif  // CORE_COMM_TIME_UTILS_H_
