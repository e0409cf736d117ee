#include "tests/support/running_threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <thread>

namespace qtest {
namespace {

bool NamedProbe(const std::string& name) { return name == "probe-thread"; }

TEST(RunningThreads, AThreadCountsWhileItRunsAndNotOnceJoined) {
  const size_t before = RunningThreads();
  // Many rounds: a joined thread may still be listed while the kernel ends it,
  // and must not count then.
  for (int round = 0; round < 200; ++round) {
    std::promise<void> named;
    std::promise<void> leave;
    std::thread thread([&] {
      pthread_setname_np(pthread_self(), "probe-thread");
      named.set_value();
      leave.get_future().wait();
    });
    named.get_future().wait();
    ASSERT_EQ(1u, RunningThreads(NamedProbe));
    ASSERT_EQ(before + 1, RunningThreads());
    leave.set_value();
    thread.join();
    ASSERT_EQ(0u, RunningThreads(NamedProbe)) << "round " << round;
    ASSERT_EQ(before, RunningThreads()) << "round " << round;
  }
}

}  // namespace
}  // namespace qtest
