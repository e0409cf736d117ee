/*
 * Threads record the checks they open in slots of their own, and a loop calling RunRound merges
 * those slots, waits until the earliest check is due and emits it if it is still open. Open and
 * Close touch the calling thread's slot, taking mutex_ just to register a slot, enlarge it or wake
 * the loop. RunRound holds mutex_ except while it waits, so it gathers once to choose the wait and
 * again to see what changed meanwhile. One round emits at most one check, which then stays in
 * expired_ until its thread closes or replaces it.
 */
#include "core/comm/anr/anr_watchdog.h"

#include <errno.h>
#include <pthread.h>

#include <algorithm>

#include "core/log/qlogger.h"

namespace core {
namespace comm {

namespace {

const char kTag[] = "core::comm";
const int64_t kMaxWaitMs = 15000;
// A 1000 ms wait counts as late from 1501 ms on; 1500 ms is still on time.
const uint64_t kLateWaitMs = 500;

// std heap functions keep the largest on top; this puts the earliest end first.
template <typename Check>
bool LaterEnd(const Check& a, const Check& b) {
  return a.end_time > b.end_time;
}

// Never reused, so a thread's slot of an ended watchdog is never mistaken for
// one of a later watchdog.
std::atomic<uint64_t> g_next_watchdog_id{1};

// The calling thread's slots, one per watchdog it opened checks with.
struct ThreadSlots {
  // Shared with the watchdog's slots_, so the slot survives whichever of the thread and the
  // watchdog goes first.
  struct Held {
    uint64_t watchdog;
    std::shared_ptr<AnrThreadSlot> slot;
  };
  // Gather drops a slot once it is both marked here and empty; checks left open by the thread can
  // still expire.
  ~ThreadSlots() {
    for (Held& held : slots) held.slot->MarkEnded();
  }
  std::vector<Held> slots;
};

thread_local ThreadSlots t_slots;

}  // namespace

check_content AnrWatchdog::Content(const OpenCheck& open) {
  check_content check;
  check.key = open.key;
  check.file = open.file;
  check.function = open.function;
  check.line = open.line;
  check.timeout = open.timeout;
  check.thread = open.thread;
  check.start_tick = open.start_tick;
  check.end_time = open.end_time;
  check.start_clock = open.start_clock;
  check.used_cpu_time = open.used_cpu_time;
  check.kind = open.kind;
  check.extra = open.extra;
  return check;
}

AnrWatchdog::AnrWatchdog(const Environment& env)
    : id_(g_next_watchdog_id.fetch_add(1)), env_(env), mutex_(false) {
  if (!env_.wait) {
    env_.wait = [](Condition& cond, ScopedLock& lock, int64_t timeout_ms) {
      return timeout_ms < 0 ? cond.wait(lock) : cond.wait(lock, timeout_ms);
    };
  }
  if (!env_.wake) env_.wake = [](Condition& cond, ScopedLock& lock) { cond.notifyAll(lock); };
}

AnrWatchdog::~AnrWatchdog() = default;

void AnrWatchdog::Wake(ScopedLock& lock) { env_.wake(cond_, lock); }

// The lookup needs no lock because t_slots belongs to the calling thread. Only adding to slots_
// does, since Gather walks that list under mutex_. The reference stays good when the vectors
// reallocate, as the slot itself lives on the heap.
AnrThreadSlot& AnrWatchdog::OwnSlot() {
  for (ThreadSlots::Held& held : t_slots.slots) {
    if (held.watchdog == id_) return *held.slot;
  }
  auto slot = std::make_shared<AnrThreadSlot>();
  {
    ScopedLock lock(mutex_);
    slots_.push_back(slot);
  }
  t_slots.slots.push_back({id_, slot});
  return *slot;
}

void AnrWatchdog::Gather() {
  rebuilt_.clear();
  std::vector<OpenCheck> still_expired;
  for (auto it = slots_.begin(); it != slots_.end();) {
    const AnrThreadSlot* slot = it->get();
    // Asked before the read: once the thread has ended, what it left is final.
    bool ended = slot->ended();
    gathered_.clear();
    slot->Read(gathered_);
    if (ended && gathered_.empty()) {
      it = slots_.erase(it);
      continue;
    }
    ++it;
    for (const AnrSlotCheck& c : gathered_) {
      // The key is not enough: reopening a scope reuses its address but gets a new generation, so
      // the new check starts with no CPU time and may expire even if its predecessor already did.
      auto same = [slot, &c](const OpenCheck& o) {
        return o.slot == slot && o.generation == c.generation;
      };
      // Positional, so it must follow the field order of OpenCheck; the 0 is used_cpu_time, which
      // slots do not hold.
      OpenCheck check{slot,      c.generation, c.key,        c.file,     c.function,    c.line,
                      c.timeout, c.thread,     c.start_tick, c.end_time, c.start_clock, 0,
                      c.kind,    c.extra};
      // An expired check stays in its slot until its thread closes it; without this test it would
      // be emitted again in later rounds.
      if (std::any_of(expired_.begin(), expired_.end(), same)) {
        still_expired.push_back(check);
        continue;
      }
      auto known = std::find_if(sg_check_heap.begin(), sg_check_heap.end(), same);
      if (known != sg_check_heap.end()) check.used_cpu_time = known->used_cpu_time;
      rebuilt_.push_back(check);
    }
  }
  sg_check_heap.swap(rebuilt_);
  std::make_heap(sg_check_heap.begin(), sg_check_heap.end(), &LaterEnd<OpenCheck>);
  // Entries no longer found in a slot are forgotten here, which keeps expired_ from growing.
  expired_.swap(still_expired);
}

// The scope's address is the key, so opening the same scope again replaces its check, and a limit
// of 0 or less just removes it. The name strings are kept by pointer and must outlive the check.
uint64_t AnrWatchdog::Open(const AnrScope& scope, int timeout_ms) {
  AnrThreadSlot& slot = OwnSlot();
  uintptr_t key = reinterpret_cast<uintptr_t>(&scope);
  if (timeout_ms <= 0) {
    slot.Remove(key);
    return 0;
  }
  AnrSlotCheck check;
  check.key = key;
  check.file = scope.file ? scope.file : "";
  check.function = scope.function ? scope.function : "";
  check.line = scope.line;
  check.timeout = timeout_ms;
  check.thread = static_cast<uintptr_t>(pthread_self());
  check.start_tick = env_.monotonic();
  check.end_time = check.start_tick + static_cast<uint64_t>(timeout_ms);
  check.start_clock = env_.tick ? env_.tick() : check.start_tick;
  check.kind = scope.kind;
  check.extra = scope.extra;
  // Put fails when the slot is full. Growing takes mutex_ because Gather reads the slots under it
  // and must not meet a slot being enlarged.
  if (!slot.Put(check)) {
    ScopedLock lock(mutex_);
    slot.Grow();
    slot.Put(check);
  }
  // The loop finds every other check by itself when its wait ends; only one
  // due before that must wake it.
  if (check.end_time < waiting_until_.load()) {
    // The loop holds mutex_ from its gather until the wait releases it, so a wake sent under the
    // lock cannot fall between the two and be lost.
    ScopedLock lock(mutex_);
    Wake(lock);
  }
  return check.start_clock;
}

// A closed check that the loop waits for only makes its wait end early for
// nothing, so closing wakes nobody.
void AnrWatchdog::Close(const AnrScope& scope) {
  OwnSlot().Remove(reinterpret_cast<uintptr_t>(&scope));
}

bool AnrWatchdog::RunRound() {
  ScopedLock lock(mutex_);
  uint64_t round_tick_start = env_.monotonic();
  clock_t round_cpu_start = env_.cpu();
  if (exit_) return false;

  // Any check opened from here until the wait's end is known wakes the loop;
  // one opened before is gathered.
  waiting_until_.store(UINT64_MAX);
  Gather();
  int64_t wait_timeout = -1;
  const void* front_key = nullptr;
  int ret = 0;
  if (sg_check_heap.empty()) {
    ret = env_.wait(cond_, lock, -1);
  } else {
    const OpenCheck& front = sg_check_heap.front();
    // Copied out because the heap is rebuilt after the wait, and open_checks may rebuild it during
    // the wait, which leaves front dangling.
    front_key = reinterpret_cast<const void*>(front.key);
    // Signed, so an overdue check gives a negative value instead of wrapping. By CPU time, a 1000
    // ms limit with 600 ms used leaves 400.
    int64_t left =
        ios_style_ ? static_cast<int64_t>(front.timeout) - static_cast<int64_t>(front.used_cpu_time)
                   : static_cast<int64_t>(front.end_time) - static_cast<int64_t>(round_tick_start);
    if (left < 0) {
      qwarn(kTag)("@%p", front_key)
          .TSF(
              "wait_timeout:%_, end_time:%_, used_cpu_time:%_, timeout:%_ now:%_, "
              "iOS_style\xEF\xBC\x9A%_, anr_checker_size:%_",
              left, front.end_time, front.used_cpu_time, front.timeout, round_tick_start,
              ios_style_, sg_check_heap.size());
      wait_timeout = 0;
    } else {
      wait_timeout = std::min(left, kMaxWaitMs);
    }
    waiting_until_.store(round_tick_start + static_cast<uint64_t>(wait_timeout));
    ret = env_.wait(cond_, lock, wait_timeout);
  }
  // Until the next wait the loop looks at the slots itself.
  waiting_until_.store(0);
  // Checks closed or replaced during the wait must not be emitted, and new ones may now be the
  // earliest.
  Gather();

  uint64_t now = env_.monotonic();
  clock_t cpu_now = env_.cpu();
  uint64_t round_elapse = now >= round_tick_start ? now - round_tick_start : 0;
  // A notified or unlimited wait may rightly last long, so only a timed-out one counts as late.
  // The switch already applies to this round: a check past its end time is not emitted unless it
  // has used its limit in CPU time.
  if (wait_timeout > 0 && ETIMEDOUT == ret &&
      round_elapse > static_cast<uint64_t>(wait_timeout) + kLateWaitMs) {
    int64_t round_cpu_ms = static_cast<int64_t>(cpu_now - round_cpu_start) * 1000 / CLOCKS_PER_SEC;
    qwarn(kTag)("@%p", front_key)
        .TSF(
            "now:%_, round_tick_start:%_, round_tick_elapse:%_, wait_timeout:%_, round "
            "cputime:%_, anr_checker_size:%_",
            now, round_tick_start, round_elapse, wait_timeout, round_cpu_ms, sg_check_heap.size());
    ios_style_ = true;
  }

  if (cpu_now < round_cpu_start) {
    QASSERT_TEXT2("false",
                  "use_cpu_time_2:%lld, use_cpu_time_1:%lld, use_cpu_clock_2:%lld, "
                  "use_cpu_clock_1:%lld, CLOCKS_PER_SEC:%lld",
                  static_cast<long long>(cpu_now) * 1000 / CLOCKS_PER_SEC,
                  static_cast<long long>(round_cpu_start) * 1000 / CLOCKS_PER_SEC,
                  static_cast<long long>(cpu_now), static_cast<long long>(round_cpu_start),
                  static_cast<long long>(CLOCKS_PER_SEC));
  } else {
    uint64_t round_cpu_ms =
        static_cast<uint64_t>(cpu_now - round_cpu_start) * 1000 / CLOCKS_PER_SEC;
    // The clock is the whole process's, so each open check is charged the full amount. The heap is
    // ordered by end_time, so changing this field in place keeps it valid.
    for (OpenCheck& check : sg_check_heap) check.used_cpu_time += round_cpu_ms;
  }

  if (sg_check_heap.empty()) return true;
  const OpenCheck& front = sg_check_heap.front();
  bool expired = false;
  if (ios_style_) {
    if (front.used_cpu_time >= static_cast<uint64_t>(front.timeout)) {
      expired = true;
      // Runs with mutex_ held, so a slow emit delays threads that need the lock.
      env_.emit(true, Content(front));
      // Possible when several threads are busy: two of them use 1000 ms of CPU time in about 500
      // ms.
      if (front.end_time > now) {
        QASSERT_TEXT2("sg_check_heap.front().end_time <= clock_app_monotonic()",
                      "end_time:%llu, now:%llu, anr_checker_size:%d, @%p",
                      static_cast<unsigned long long>(front.end_time),
                      static_cast<unsigned long long>(now), static_cast<int>(sg_check_heap.size()),
                      reinterpret_cast<void*>(front.key));
      }
    }
  } else if (now >= front.end_time) {
    expired = true;
    env_.emit(false, Content(front));
  }
  if (expired) {
    // pop_heap moves the front to the back, from where it goes to expired_ so that the next Gather
    // leaves it out.
    std::pop_heap(sg_check_heap.begin(), sg_check_heap.end(), &LaterEnd<OpenCheck>);
    expired_.push_back(sg_check_heap.back());
    sg_check_heap.pop_back();
  }
  return true;
}

void AnrWatchdog::Exit() {
  ScopedLock lock(mutex_);
  exit_ = true;
  Wake(lock);
}

bool AnrWatchdog::ios_style() {
  ScopedLock lock(mutex_);
  return ios_style_;
}

// Gathers first, so it counts checks opened since the last round, but not expired ones.
size_t AnrWatchdog::open_checks() {
  ScopedLock lock(mutex_);
  Gather();
  return sg_check_heap.size();
}

}  // namespace comm
}  // namespace core
