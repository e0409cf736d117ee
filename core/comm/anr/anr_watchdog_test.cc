#include "core/comm/anr/anr_watchdog.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace core {
namespace comm {
namespace {

// Virtual clocks: every wait returns at once after moving them forward by
// what the test scripted (by default, the asked time-out).
class AnrWatchdogLoopThreads : public ::testing::Test {
 protected:
  struct Emitted {
    bool ios_style;
    check_content check;
  };

  AnrWatchdogLoopThreads() : watchdog_(Env()) {}

  AnrWatchdog::Environment Env() {
    AnrWatchdog::Environment env;
    env.monotonic = [this] { return now_; };
    env.tick = [this] { return now_ + 7; };
    env.cpu = [this] { return cpu_; };
    env.wait = [this](Condition&, ScopedLock& lock, int64_t timeout_ms) {
      waits_.push_back(timeout_ms);
      if (during_wait_) {
        // What other threads do while the loop waits, with its lock released.
        lock.unlock();
        during_wait_();
        during_wait_ = nullptr;
        lock.lock();
      }
      uint64_t step = advance_ >= 0 ? static_cast<uint64_t>(advance_)
                                    : static_cast<uint64_t>(timeout_ms < 0 ? 0 : timeout_ms);
      now_ += step;
      cpu_ += static_cast<clock_t>(cpu_advance_ms_ * CLOCKS_PER_SEC / 1000);
      return notified_ ? 0 : ETIMEDOUT;
    };
    env.emit = [this](bool ios_style, const check_content& check) {
      emitted_.push_back({ios_style, check});
    };
    env.wake = [this](Condition&, ScopedLock&) { ++wakes_; };
    return env;
  }

  uint64_t now_ = 1000000;
  clock_t cpu_ = 0;
  int64_t advance_ = -1;  // -1: the asked time-out
  int64_t cpu_advance_ms_ = 0;
  bool notified_ = false;
  std::vector<int64_t> waits_;
  std::vector<Emitted> emitted_;
  std::function<void()> during_wait_;
  int wakes_ = 0;
  AnrWatchdog watchdog_;
};

TEST_F(AnrWatchdogLoopThreads, CheckExpiresAtItsEndTime) {
  int marker = 0;
  AnrScope scope("file.cc", "Run", 805, kAnrKindMessageHandler, &marker);
  watchdog_.Open(scope, 300);
  ASSERT_TRUE(watchdog_.RunRound());
  ASSERT_EQ(1u, emitted_.size());
  EXPECT_EQ((std::vector<int64_t>{300}), waits_);
  const check_content& check = emitted_[0].check;
  EXPECT_FALSE(emitted_[0].ios_style);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&scope), check.key);
  EXPECT_EQ("file.cc", check.file);
  EXPECT_EQ("Run", check.function);
  EXPECT_EQ(805, check.line);
  EXPECT_EQ(300, check.timeout);
  EXPECT_EQ(1000000u, check.start_tick);
  EXPECT_EQ(1000300u, check.end_time);
  EXPECT_EQ(1000007u, check.start_clock);
  EXPECT_EQ(&marker, check.extra);
  EXPECT_EQ(0u, watchdog_.open_checks());
  // Nothing open: the next round waits without a time-out.
  ASSERT_TRUE(watchdog_.RunRound());
  EXPECT_EQ(-1, waits_.back());
}

// The caller times its handler from the reading the check starts at; without
// a tick clock of its own the watchdog takes the monotonic reading for it.
TEST_F(AnrWatchdogLoopThreads, OpenGivesTheStartReadingOfItsCheck) {
  AnrScope a("a", "f", 1, kAnrKindMessageHandler, nullptr);
  EXPECT_EQ(0u, watchdog_.Open(a, 0));
  EXPECT_EQ(1000007u, watchdog_.Open(a, 300));

  AnrWatchdog::Environment env = Env();
  env.tick = nullptr;
  AnrWatchdog one_clock(env);
  AnrScope b("b", "f", 2, kAnrKindMessageHandler, nullptr);
  EXPECT_EQ(1000000u, one_clock.Open(b, 300));
  ASSERT_TRUE(one_clock.RunRound());
  ASSERT_EQ(1u, emitted_.size());
  EXPECT_EQ(1000000u, emitted_[0].check.start_tick);
  EXPECT_EQ(1000000u, emitted_[0].check.start_clock);
  EXPECT_EQ("b", emitted_[0].check.file);
}

TEST_F(AnrWatchdogLoopThreads, OpenCloseAndReplace) {
  AnrScope a("a", "f", 1, kAnrKindMessageHandler, nullptr);
  AnrScope b("b", "f", 2, kAnrKindMessageHandler, nullptr);
  watchdog_.Open(a, 0);  // not watched
  EXPECT_EQ(0u, watchdog_.open_checks());
  watchdog_.Open(a, 5000);
  watchdog_.Open(a, 100);  // replaces the first
  watchdog_.Open(b, 60000);
  EXPECT_EQ(2u, watchdog_.open_checks());
  watchdog_.Close(b);
  EXPECT_EQ(1u, watchdog_.open_checks());
  ASSERT_TRUE(watchdog_.RunRound());
  ASSERT_EQ(1u, emitted_.size());
  EXPECT_EQ(100, emitted_[0].check.timeout);
  watchdog_.Close(a);  // expired already: nothing to close
  EXPECT_EQ(0u, watchdog_.open_checks());
}

TEST_F(AnrWatchdogLoopThreads, EarliestEndExpiresFirstOnePerRound) {
  AnrScope late("late", "f", 1, 0, nullptr);
  AnrScope early("early", "f", 2, 0, nullptr);
  watchdog_.Open(late, 400);
  watchdog_.Open(early, 200);
  advance_ = 400;  // both are over after one wait, which is not late
  ASSERT_TRUE(watchdog_.RunRound());
  ASSERT_EQ(1u, emitted_.size());
  EXPECT_EQ("early", emitted_[0].check.file);
  advance_ = 0;
  ASSERT_TRUE(watchdog_.RunRound());
  ASSERT_EQ(2u, emitted_.size());
  EXPECT_EQ("late", emitted_[1].check.file);
}

TEST_F(AnrWatchdogLoopThreads, LongLimitsWakeEveryFifteenSeconds) {
  AnrScope scope("f", "f", 1, 0, nullptr);
  watchdog_.Open(scope, 600000);
  ASSERT_TRUE(watchdog_.RunRound());
  EXPECT_EQ(15000, waits_.back());
  EXPECT_TRUE(emitted_.empty());
  EXPECT_FALSE(watchdog_.ios_style());
}

// A wait that returns far too late means the process was held up: from then on
// a check expires only when it has used its limit in CPU time.
TEST_F(AnrWatchdogLoopThreads, LateWaitSwitchesToCpuTime) {
  AnrScope scope("f", "f", 1, 0, nullptr);
  watchdog_.Open(scope, 1000);
  advance_ = 10000;  // suspended during the wait
  ASSERT_TRUE(watchdog_.RunRound());
  EXPECT_TRUE(watchdog_.ios_style());
  EXPECT_TRUE(emitted_.empty());  // past its end time, but no CPU time used

  advance_ = 600;
  cpu_advance_ms_ = 600;
  ASSERT_TRUE(watchdog_.RunRound());
  EXPECT_EQ(1000, waits_.back());  // limit minus CPU time used
  EXPECT_TRUE(emitted_.empty());

  ASSERT_TRUE(watchdog_.RunRound());
  EXPECT_EQ(400, waits_.back());
  ASSERT_EQ(1u, emitted_.size());
  EXPECT_TRUE(emitted_[0].ios_style);
  EXPECT_EQ(1200u, emitted_[0].check.used_cpu_time);
}

TEST_F(AnrWatchdogLoopThreads, LateWakeByNotificationKeepsElapsedTime) {
  AnrScope scope("f", "f", 1, 0, nullptr);
  watchdog_.Open(scope, 60000);
  advance_ = 20000;
  notified_ = true;
  ASSERT_TRUE(watchdog_.RunRound());
  EXPECT_FALSE(watchdog_.ios_style());
}

// Only a check due before the loop's wait ends wakes the loop; a handler call
// that opens and closes a check under the usual limit wakes nobody.
TEST_F(AnrWatchdogLoopThreads, OnlyASoonerCheckWakesTheWaitingLoop) {
  struct Case {
    const char* name;
    int waited_limit;  // 0: nothing open, the loop waits without a time-out
    int opened_limit;
    bool close_waited;
    int wakes;
  };
  const Case cases[] = {
      {"first check while nothing is open", 0, 600000, false, 1},
      {"usual limit behind the usual limit", 600000, 600000, false, 0},
      {"limit beyond the fifteen-second wait", 600000, 20000, false, 0},
      {"limit inside the fifteen-second wait", 600000, 100, false, 1},
      {"due sooner than a short wait", 300, 100, false, 1},
      {"closing the waited check", 300, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnrWatchdog watchdog(Env());
    AnrScope waited("waited", "f", 1, 0, nullptr);
    AnrScope opened("opened", "f", 2, 0, nullptr);
    if (c.waited_limit > 0) watchdog.Open(waited, c.waited_limit);
    wakes_ = 0;
    advance_ = 0;
    during_wait_ = [&] {
      if (c.opened_limit > 0) watchdog.Open(opened, c.opened_limit);
      if (c.close_waited) watchdog.Close(waited);
    };
    ASSERT_TRUE(watchdog.RunRound());
    EXPECT_EQ(c.wakes, wakes_);
  }
  // Ending the loop always wakes it.
  wakes_ = 0;
  watchdog_.Exit();
  EXPECT_EQ(1, wakes_);
}

// Nested run loops open one check per level, more than a thread's slot first
// has room for; each still expires, earliest end first, one per round.
TEST_F(AnrWatchdogLoopThreads, DeeplyNestedChecksExpireInEndTimeOrder) {
  std::vector<std::unique_ptr<AnrScope>> scopes;
  const int limits[] = {900, 300, 700, 100, 1000, 500, 200, 800, 400, 600};
  for (int limit : limits) {
    scopes.push_back(std::make_unique<AnrScope>("f", "f", limit, 0, nullptr));
    watchdog_.Open(*scopes.back(), limit);
  }
  EXPECT_EQ(10u, watchdog_.open_checks());
  for (int round = 0; round < 10; ++round) ASSERT_TRUE(watchdog_.RunRound());
  ASSERT_EQ(10u, emitted_.size());
  for (int i = 0; i < 10; ++i) EXPECT_EQ((i + 1) * 100, emitted_[i].check.line);
  EXPECT_EQ(0u, watchdog_.open_checks());
}

// Checks opened on other threads are found, with the thread that opened
// them, also when that thread ended with its check still open.
TEST_F(AnrWatchdogLoopThreads, ChecksOfOtherThreadsAreFoundAfterTheyEnd) {
  AnrScope left_open("left open", "f", 1, 0, nullptr);
  AnrScope closed("closed", "f", 2, 0, nullptr);
  uintptr_t opener = 0;
  std::thread([&] {
    opener = static_cast<uintptr_t>(pthread_self());
    watchdog_.Open(left_open, 300);
  }).join();
  std::thread([&] {
    watchdog_.Open(closed, 100);
    watchdog_.Close(closed);
  }).join();
  EXPECT_EQ(1u, watchdog_.open_checks());
  ASSERT_TRUE(watchdog_.RunRound());
  ASSERT_EQ(1u, emitted_.size());
  EXPECT_EQ("left open", emitted_[0].check.file);
  EXPECT_EQ(opener, emitted_[0].check.thread);
  EXPECT_EQ(0u, watchdog_.open_checks());
}

TEST_F(AnrWatchdogLoopThreads, ExitEndsTheLoop) {
  watchdog_.Exit();
  EXPECT_FALSE(watchdog_.RunRound());
  EXPECT_TRUE(waits_.empty());
}

// Real clocks and waits: handler calls on several threads open and close
// checks under the usual limit while the loop runs; the one check left open
// with a short limit is reported once, and nothing else is.
TEST(AnrWatchdogThreads, BusyThreadsLeaveOnlyTheStuckCheckToExpire) {
  std::mutex mutex;
  std::vector<std::string> emitted;
  AnrWatchdog::Environment env;
  env.monotonic = [] {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  };
  env.cpu = &clock;
  env.emit = [&](bool, const check_content& check) {
    std::lock_guard<std::mutex> lock(mutex);
    emitted.push_back(check.file);
  };
  AnrWatchdog watchdog(env);
  std::thread loop([&] {
    while (watchdog.RunRound()) {
    }
  });
  std::vector<std::thread> handlers;
  for (int t = 0; t < 4; ++t) {
    handlers.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        AnrScope outer("busy", "f", 1, 0, nullptr);
        watchdog.Open(outer, 600000);
        if (i % 10 == 0) {
          AnrScope inner("busy", "f", 2, 0, nullptr);
          watchdog.Open(inner, 600000);
          watchdog.Close(inner);
        }
        watchdog.Close(outer);
      }
    });
  }
  AnrScope stuck("stuck", "f", 3, 0, nullptr);
  std::thread([&] { watchdog.Open(stuck, 20); }).join();
  for (auto& h : handlers) h.join();
  // Far beyond the limit: the loop waits at most 15 s between rounds anyway.
  for (int i = 0; i < 6000; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!emitted.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  watchdog.Exit();
  loop.join();
  EXPECT_EQ((std::vector<std::string>{"stuck"}), emitted);
  EXPECT_EQ(0u, watchdog.open_checks());
}

}  // namespace
}  // namespace comm
}  // namespace core
