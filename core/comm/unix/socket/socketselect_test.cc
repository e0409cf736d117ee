/*
 * Drives the select wrapper over real loopback sockets and pipes, covering wake-ups, time-outs,
 * merged interest and bad descriptors. Most waits use a long limit but expect an event at once, so
 * a lost wake-up shows up as a failed check and not as an endless hang.
 */
#include "core/comm/unix/socket/socketselect.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "core/comm/socket/testing/tcp_loopback_pair.h"
#include "core/comm/time_utils.h"
#include "tests/support/log_capture.h"

namespace {

using testing_support::TcpLoopbackPair;

constexpr int kSocketselectLongWaitMs = 30000;  // only reached when a wake-up is lost

TEST(SocketSelectThreads, BreakerWakesPollFromAnotherThread) {
  SocketBreaker breaker;
  SocketSelect sel(breaker);
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  sel.PreSelect();
  sel.WatchRead(pair.client);
  std::thread breaker_thread([&] {
    // The pause gives the main thread time to enter the wait, so the break usually arrives while
    // poll is blocking.
    usleep(20 * 1000);
    breaker.Break();
  });
  const uint64_t start = GetTickCountMs();
  EXPECT_GT(sel.Select(kSocketselectLongWaitMs), 0);
  // Tells a wake-up from a wait that ran its full length.
  EXPECT_LT(TickCountElapsed(start), static_cast<uint64_t>(kSocketselectLongWaitMs));
  breaker_thread.join();
  EXPECT_TRUE(sel.IsBreak());
  EXPECT_FALSE(sel.IsBreakerError());
  EXPECT_FALSE(sel.IsReadSet(pair.client));  // untriggered: nothing set
  EXPECT_FALSE(sel.IsWriteSet(pair.client));
  EXPECT_FALSE(sel.IsExceptionSet(pair.client));
  EXPECT_TRUE(breaker.IsBreak());  // no autoclear
}

TEST(SocketSelect, AutoclearDrainsAPendingBreakAndStillReturnsAtOnce) {
  SocketBreaker breaker;
  SocketSelect sel(breaker, true);
  ASSERT_TRUE(breaker.Break());
  sel.PreSelect();
  // The result of 1 is the breaker's own entry. Autoclear drains the byte and resets the breaker's
  // flag, but the returned events are kept, so IsBreak on the selector still answers true.
  EXPECT_EQ(sel.Select(kSocketselectLongWaitMs), 1);
  EXPECT_TRUE(sel.IsBreak());
  EXPECT_FALSE(breaker.IsBreak());
  EXPECT_EQ(sel.Select(0), 0);  // nothing left pending
}

TEST(SocketSelect, NegativeTimeoutBelowMinusOneActsAsZeroAndReports) {
  LogCapture capture;
  SocketBreaker breaker;
  SocketSelect sel(breaker);
  sel.PreSelect();
  // With nothing pending, a plain -1 would block for good; -5 is reported and treated as 0, so the
  // call returns immediately.
  EXPECT_EQ(sel.Select(-5), 0);
  EXPECT_TRUE(capture.Contains("-1 <= _msec"));
}

TEST(SocketSelect, ReadWriteAndInterestOnSameSocket) {
  SocketBreaker breaker;
  SocketSelect sel(breaker);
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  ASSERT_EQ(send(pair.server, "x", 1, MSG_NOSIGNAL), 1);
  sel.PreSelect();
  // The four Watch calls on one descriptor share a single entry, which ends up with both read and
  // write interest.
  sel.WatchException(pair.client);
  sel.WatchRead(pair.client);
  sel.WatchWrite(pair.client);
  sel.WatchException(pair.client);  // an existing entry keeps its interest
  ASSERT_GT(sel.Select(kSocketselectLongWaitMs), 0);
  EXPECT_TRUE(sel.IsReadSet(pair.client));
  EXPECT_TRUE(sel.IsWriteSet(pair.client));
  EXPECT_FALSE(sel.IsExceptionSet(pair.client));
  EXPECT_FALSE(sel.IsBreak());

  // PreSelect forgets the socket.
  sel.PreSelect();
  EXPECT_EQ(sel.Select(0), 0);
  EXPECT_FALSE(sel.IsReadSet(pair.client));
}

TEST(SocketSelect, ResetPeerIsReportedOnExceptionOnlyWatch) {
  SocketBreaker breaker;
  SocketSelect sel(breaker);
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  pair.ResetServer();
  sel.PreSelect();
  sel.WatchException(pair.client);
  ASSERT_GT(sel.Select(kSocketselectLongWaitMs), 0);
  // A reset may show as an error or as a hang-up, and the latter counts as readable, so either
  // answer is accepted.
  EXPECT_TRUE(sel.IsExceptionSet(pair.client) || sel.IsReadSet(pair.client));
}

TEST(SocketSelect, ClosedDescriptorIsAnException) {
  SocketBreaker breaker;
  SocketSelect sel(breaker);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The breaker opened its pipe earlier, so its descriptors differ from the two numbers closed
  // here.
  close(fds[0]);
  close(fds[1]);
  sel.PreSelect();
  sel.WatchRead(fds[0]);
  ASSERT_GT(sel.Select(kSocketselectLongWaitMs), 0);
  EXPECT_TRUE(sel.IsExceptionSet(fds[0]));  // POLLNVAL
}

TEST(SocketSelect, DescriptorsAboveSelectLimitWork) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const int high = 1500;
  if (limit.rlim_cur <= static_cast<rlim_t>(high)) {
    rlimit raised = limit;
    // A descriptor must be below the soft limit, so 1500 needs at least 1501. The request is 1516,
    // capped by the hard limit; if that is still too low, the test is skipped.
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, high + 16);
    if (raised.rlim_cur <= static_cast<rlim_t>(high) || setrlimit(RLIMIT_NOFILE, &raised) != 0) {
      GTEST_SKIP() << "cannot open descriptors above " << high;
    }
  }
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  // Gives the connected socket a second descriptor with a number above the usual FD_SETSIZE of
  // 1024.
  ASSERT_EQ(dup2(pair.client, high), high);
  ASSERT_EQ(send(pair.server, "x", 1, MSG_NOSIGNAL), 1);
  SocketBreaker breaker;
  SocketSelect sel(breaker);
  sel.PreSelect();
  sel.WatchRead(high);
  ASSERT_GT(sel.Select(kSocketselectLongWaitMs), 0);
  EXPECT_TRUE(sel.IsReadSet(high));
  close(high);
  // The limit applies to the whole process, so it is put back for the tests that follow.
  setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(SocketSelect, ClosedBreakerNeverWakes) {
  SocketBreaker breaker;
  breaker.Close();
  SocketSelect sel(breaker);
  sel.PreSelect();
  // A closed breaker has descriptor -1; poll ignores negative descriptors and reports no events
  // for them.
  EXPECT_EQ(sel.Select(0), 0);
  EXPECT_FALSE(sel.IsBreak());
}

}  // namespace
