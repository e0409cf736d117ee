/*
 * Checks that the breaker's flag and the bytes in its pipe stay in step through break, clear,
 * close and re-creation.
 */
#include "core/comm/unix/socket/socketbreaker.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

namespace {

// Asks the kernel how many bytes wait in the pipe without consuming them; -1 remains if the query
// fails.
int Pending(const SocketBreaker& breaker) {
  int count = -1;
  ioctl(breaker.BreakerFD(), FIONREAD, &count);
  return count;
}

TEST(SocketBreaker, BreakWritesAtMostOneByte) {
  SocketBreaker breaker;
  ASSERT_TRUE(breaker.IsCreated());
  EXPECT_FALSE(breaker.IsBreak());
  EXPECT_TRUE(breaker.Break());
  // The flag is already set, so this succeeds without writing a second byte.
  EXPECT_TRUE(breaker.Break());
  EXPECT_TRUE(breaker.IsBreak());
  EXPECT_EQ(Pending(breaker), 1);
  EXPECT_TRUE(breaker.Clear());
  EXPECT_FALSE(breaker.IsBreak());
  EXPECT_EQ(Pending(breaker), 0);
}

TEST(SocketBreaker, ClearWithNothingPendingKeepsFlag) {
  SocketBreaker breaker;
  // The read end is non-blocking, so an empty pipe fails at once instead of hanging.
  EXPECT_FALSE(breaker.Clear());
  EXPECT_FALSE(breaker.IsBreak());
}

TEST(SocketBreaker, CloseMarksBrokenAndRecreateRestores) {
  SocketBreaker breaker;
  breaker.Close();
  EXPECT_TRUE(breaker.IsBreak());
  EXPECT_EQ(breaker.BreakerFD(), -1);
  EXPECT_TRUE(breaker.Break());  // already broken: nothing is written
  EXPECT_FALSE(breaker.Clear());

  ASSERT_TRUE(breaker.ReCreate());
  EXPECT_GE(breaker.BreakerFD(), 0);
  // The fresh pipe is in step with the flag, so a break wakes a poller again.
  EXPECT_FALSE(breaker.IsBreak());
  EXPECT_TRUE(breaker.Break());
  EXPECT_EQ(Pending(breaker), 1);
}

}  // namespace
