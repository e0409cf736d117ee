/*
 * Lets one thread record its open checks without a lock while another takes a consistent copy.
 * Each change makes seq_ odd, stores the fields and makes it even again; Read starts over if it
 * meets an odd count or the count moved meanwhile. The owner searches keys_, its plain copy of the
 * keys, which must match entries_ place by place. Grow replaces the array without touching seq_,
 * so unlike Put and Remove it relies on the watchdog's mutex to keep Read out.
 */
#include "core/comm/anr/anr_thread_slot.h"

#include <sched.h>

namespace core {
namespace comm {

namespace {

// Nested run loops open one check per level.
const size_t kFirstCapacity = 4;

}  // namespace

AnrThreadSlot::AnrThreadSlot()
    : entries_(new Entry[kFirstCapacity]), capacity_(kFirstCapacity), keys_(kFirstCapacity, 0) {}

// A reader that saw any of these stores (each a release) also sees the odd
// count before them, and one that saw the final even count sees all of them.
void AnrThreadSlot::Write(size_t i, const AnrSlotCheck& check) {
  // Relaxed is enough, as only the owner changes the count. One write takes it from 6 through 7 to
  // 8.
  uint32_t seq = seq_.load(std::memory_order_relaxed);
  seq_.store(seq + 1, std::memory_order_relaxed);
  Entry& e = entries_[i];
  e.key.store(check.key, std::memory_order_release);
  e.file.store(check.file, std::memory_order_release);
  e.function.store(check.function, std::memory_order_release);
  e.line.store(check.line, std::memory_order_release);
  e.timeout.store(check.timeout, std::memory_order_release);
  e.thread.store(check.thread, std::memory_order_release);
  e.start_tick.store(check.start_tick, std::memory_order_release);
  e.end_time.store(check.end_time, std::memory_order_release);
  e.start_clock.store(check.start_clock, std::memory_order_release);
  e.kind.store(check.kind, std::memory_order_release);
  e.extra.store(check.extra, std::memory_order_release);
  e.generation.store(check.generation, std::memory_order_release);
  // Sequentially consistent: the owner then reads how long the watchdog
  // waits, and the watchdog publishes that before it reads the slots.
  seq_.store(seq + 2);
}

bool AnrThreadSlot::Put(AnrSlotCheck& check) {
  // capacity_ stands for no place found.
  size_t place = capacity_;
  for (size_t i = 0; i < capacity_; ++i) {
    if (keys_[i] == check.key) {
      place = i;
      break;
    }
    // Only noted, since the same key may sit further on: with keys {0, K, 0, 0}, putting K must
    // end at place 1, or K would be held twice.
    if (keys_[i] == 0 && place == capacity_) place = i;
  }
  // Nothing has changed yet, so the caller can grow the slot and put the same check again.
  if (place == capacity_) return false;
  // A replaced check gets a new number too, so a reopening under the same key can be told from the
  // opening before it.
  check.generation = next_generation_++;
  keys_[place] = check.key;
  Write(place, check);
  return true;
}

void AnrThreadSlot::Remove(uintptr_t key) {
  for (size_t i = 0; i < capacity_; ++i) {
    // A key that is not held falls through the loop and changes nothing.
    if (keys_[i] != key) continue;
    keys_[i] = 0;
    uint32_t seq = seq_.load(std::memory_order_relaxed);
    seq_.store(seq + 1, std::memory_order_relaxed);
    // Clearing the key is enough: Read skips such a place, and the next Write there stores every
    // field anew.
    entries_[i].key.store(0, std::memory_order_release);
    seq_.store(seq + 2, std::memory_order_release);
    return;
  }
}

// Doubles the places, 4 to 8 at first, and keeps each check at its index so that keys_ still
// matches. Relaxed copies do, since the owner wrote the values itself and the mutex hands the new
// array to the reader.
void AnrThreadSlot::Grow() {
  size_t capacity = capacity_ * 2;
  std::unique_ptr<Entry[]> entries(new Entry[capacity]);
  for (size_t i = 0; i < capacity_; ++i) {
    const Entry& from = entries_[i];
    Entry& to = entries[i];
    to.key.store(from.key.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to.file.store(from.file.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to.function.store(from.function.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to.line.store(from.line.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to.timeout.store(from.timeout.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to.thread.store(from.thread.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to.start_tick.store(from.start_tick.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to.end_time.store(from.end_time.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to.start_clock.store(from.start_clock.load(std::memory_order_relaxed),
                         std::memory_order_relaxed);
    to.kind.store(from.kind.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to.extra.store(from.extra.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to.generation.store(from.generation.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  entries_ = std::move(entries);
  capacity_ = capacity;
  // The added places get key 0, which marks them free for the next Put.
  keys_.resize(capacity, 0);
}

void AnrThreadSlot::Read(std::vector<AnrSlotCheck>& out) const {
  // The vector may already hold other checks, so a retry cuts it back to this length and not to
  // empty.
  size_t first = out.size();
  for (;;) {
    uint32_t before = seq_.load();
    if (before & 1) {
      // Gives the owner a chance to run and finish its write.
      sched_yield();
      continue;
    }
    out.resize(first);
    for (size_t i = 0; i < capacity_; ++i) {
      const Entry& e = entries_[i];
      AnrSlotCheck check;
      check.key = e.key.load(std::memory_order_acquire);
      if (check.key == 0) continue;
      check.file = e.file.load(std::memory_order_acquire);
      check.function = e.function.load(std::memory_order_acquire);
      check.line = e.line.load(std::memory_order_acquire);
      check.timeout = e.timeout.load(std::memory_order_acquire);
      check.thread = e.thread.load(std::memory_order_acquire);
      check.start_tick = e.start_tick.load(std::memory_order_acquire);
      check.end_time = e.end_time.load(std::memory_order_acquire);
      check.start_clock = e.start_clock.load(std::memory_order_acquire);
      check.kind = e.kind.load(std::memory_order_acquire);
      check.extra = e.extra.load(std::memory_order_acquire);
      check.generation = e.generation.load(std::memory_order_acquire);
      out.push_back(check);
    }
    // If a field above came from a newer write, its acquire load also brought that write's odd
    // count into view. So with 8 before, this load gives 9 or more and the copy is taken again.
    if (seq_.load(std::memory_order_relaxed) == before) return;
  }
}

}  // namespace comm
}  // namespace core
