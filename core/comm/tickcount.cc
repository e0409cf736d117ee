#include "core/comm/tickcount.h"

#include "core/comm/time_utils.h"

namespace {
constexpr int64_t kOffset = 2000000000;

// Read once; the namespace-scope reference below makes that happen while the
// program is loaded, and the function-local static keeps it safe for other
// static initialisers that ask earlier.
uint64_t ProcessStartTick() {
  static const uint64_t start = GetTickCountMs();
  return start;
}
[[maybe_unused]] const uint64_t kLoadTick = ProcessStartTick();
}  // namespace

TickCount::TickCount(bool now) : value_(now ? Now() : 0) {}

TickCount& TickCount::Refresh() {
  value_ = Now();
  return *this;
}

int64_t TickCount::Now() {
  return static_cast<int64_t>(GetTickCountMs() - ProcessStartTick()) + kOffset;
}
