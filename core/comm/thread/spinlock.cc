/*
 * Guards with one atomic integer, 0 free and 1 held, taken by compare-and-swap.
 */
#include "core/comm/thread/spinlock.h"

#include <sched.h>

bool SpinLock::lock() {
  for (int spins = 0;; ++spins) {
    int expected = 0;
    if (state_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) return true;
    // The first 65 failed tries spin; later ones give up the processor.
    if (spins > 64) sched_yield();
  }
}

bool SpinLock::unlock() {
  state_.store(0, std::memory_order_release);
  return true;
}

bool SpinLock::trylock() {
  int expected = 0;
  return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}
