/*
 * Checks that set stamps stay clear of the unset value 0 and do not run backwards.
 */
#include "core/comm/tickcount.h"

#include <gtest/gtest.h>

#include "core/comm/time_utils.h"

namespace {

TEST(TickCountTest, ValuesSitFarAboveZero) {
  TickCount never;
  EXPECT_EQ(0, never.Get());
  TickCount now(true);
  EXPECT_GE(now.Get(), 2000000000);
  TickCount later(true);
  EXPECT_GE(later - now, 0);
  now.Set(0);
  now.Refresh();
  EXPECT_GE(now.Get(), 2000000000);
}

TEST(TickCountTest, ElapsedOfAFutureStartIsZero) {
  // A start 100 s ahead must give 0, not a wrapped unsigned difference.
  EXPECT_EQ(0u, TickCountElapsed(GetTickCountMs() + 100000));
  uint64_t a = GetTickCountMs();
  uint64_t b = GetTickCountMs();
  EXPECT_LE(a, b);
}

}  // namespace
