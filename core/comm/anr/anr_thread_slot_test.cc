#include "core/comm/anr/anr_thread_slot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace core {
namespace comm {
namespace {

AnrSlotCheck Check(uintptr_t key, int timeout) {
  AnrSlotCheck check;
  check.key = key;
  check.timeout = timeout;
  return check;
}

std::vector<std::pair<uintptr_t, int>> Open(const AnrThreadSlot& slot) {
  std::vector<AnrSlotCheck> read;
  slot.Read(read);
  std::vector<std::pair<uintptr_t, int>> open;
  for (const AnrSlotCheck& c : read) open.emplace_back(c.key, c.timeout);
  std::sort(open.begin(), open.end());
  return open;
}

TEST(AnrThreadSlotTest, PutReplacesByKeyAndRemoveFreesThePlace) {
  AnrThreadSlot slot;
  AnrSlotCheck a = Check(1, 100);
  AnrSlotCheck b = Check(2, 200);
  ASSERT_TRUE(slot.Put(a));
  ASSERT_TRUE(slot.Put(b));
  AnrSlotCheck a2 = Check(1, 300);
  ASSERT_TRUE(slot.Put(a2));
  EXPECT_NE(a.generation, a2.generation);
  EXPECT_EQ((std::vector<std::pair<uintptr_t, int>>{{1, 300}, {2, 200}}), Open(slot));
  slot.Remove(1);
  slot.Remove(7);  // not open: nothing happens
  EXPECT_EQ((std::vector<std::pair<uintptr_t, int>>{{2, 200}}), Open(slot));
}

TEST(AnrThreadSlotTest, GrowingKeepsEveryOpenCheck) {
  AnrThreadSlot slot;
  std::vector<std::pair<uintptr_t, int>> expected;
  for (uintptr_t key = 1; key <= 40; ++key) {
    AnrSlotCheck check = Check(key, static_cast<int>(key) * 10);
    if (!slot.Put(check)) {
      slot.Grow();
      ASSERT_TRUE(slot.Put(check)) << key;
    }
    expected.emplace_back(key, static_cast<int>(key) * 10);
  }
  EXPECT_EQ(expected, Open(slot));
  for (uintptr_t key = 1; key <= 40; key += 2) slot.Remove(key);
  std::vector<std::pair<uintptr_t, int>> left;
  for (const auto& e : expected) {
    if (e.first % 2 == 0) left.push_back(e);
  }
  EXPECT_EQ(left, Open(slot));
}

// Every field of a check the owner writes is derived from one number, so a
// read that mixed two writes shows.
TEST(AnrThreadSlotThreads, ReadsNeverMixTwoWrites) {
  AnrThreadSlot slot;
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    for (uint64_t n = 1; !stop.load(); ++n) {
      AnrSlotCheck check;
      check.key = 1 + n % 3;
      check.line = static_cast<int>(n % 100000);
      check.timeout = static_cast<int>(n % 100000);
      check.start_tick = n;
      check.end_time = n * 2;
      check.start_clock = n * 3;
      slot.Put(check);
      if (n % 5 == 0) slot.Remove(1 + (n / 5) % 3);
      // Writes come in bursts with a breath between them, as an owner's do:
      // a writer that never pauses can keep a slow reader (ThreadSanitizer's)
      // retrying for minutes, while reads still overlap the bursts.
      if (n % 256 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  bool consistent = true;
  size_t seen = 0;
  std::vector<AnrSlotCheck> read;
  while (seen < 200000 && consistent) {
    read.clear();
    slot.Read(read);
    for (const AnrSlotCheck& c : read) {
      uint64_t n = c.start_tick;
      consistent = consistent && c.end_time == n * 2 && c.start_clock == n * 3 &&
                   c.line == static_cast<int>(n % 100000) && c.key == 1 + n % 3;
      ++seen;
    }
  }
  stop = true;
  owner.join();
  EXPECT_TRUE(consistent);
}

}  // namespace
}  // namespace comm
}  // namespace core
