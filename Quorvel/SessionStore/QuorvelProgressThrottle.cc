/*
 * Delivers a report at once when the interval has passed, otherwise keeps the newest for one
 * delayed flush. At 100 ms, reports at 0, 30 and 60 ms give a delivery at 0 and one flush at 100
 * carrying the third.
 */
#include "Quorvel/SessionStore/QuorvelProgressThrottle.h"

#include <utility>

#include "platform/dispatch/global_queues.h"

std::shared_ptr<QuorvelProgressThrottle> QuorvelProgressThrottle::create(
    std::function<void(double)> deliver, platform::dispatch::Duration interval) {
  return std::shared_ptr<QuorvelProgressThrottle>(
      new QuorvelProgressThrottle(std::move(deliver), interval));
}

QuorvelProgressThrottle::QuorvelProgressThrottle(std::function<void(double)> deliver,
                                                 platform::dispatch::Duration interval)
    : deliver_(std::move(deliver)), interval_(interval) {}

void QuorvelProgressThrottle::report(double fraction) {
  if (closed_) return;
  platform::dispatch::RunLoop& main = platform::dispatch::MainQueue();
  const platform::dispatch::TimePoint now = main.clock().Now();
  if (!lastDelivered_ || now - *lastDelivered_ >= interval_) {
    lastDelivered_ = now;
    // An older held value must go, or the pending flush would show progress moving back.
    held_.reset();
    if (deliver_) deliver_(fraction);
    return;
  }
  held_ = fraction;
  if (flushScheduled_) return;
  flushScheduled_ = true;
  std::weak_ptr<QuorvelProgressThrottle> weak = weak_from_this();
  // Waits only the rest of the interval: 70 ms for a report at 30.
  main.AsyncAfter(*lastDelivered_ + interval_ - now, [weak] {
    if (std::shared_ptr<QuorvelProgressThrottle> self = weak.lock()) self->flush();
  });
}

void QuorvelProgressThrottle::close() {
  closed_ = true;
  held_.reset();
}

void QuorvelProgressThrottle::flush() {
  flushScheduled_ = false;
  if (closed_ || !held_) return;
  lastDelivered_ = platform::dispatch::MainQueue().clock().Now();
  const double fraction = *held_;
  // Cleared before the call, so a report made inside deliver_ is kept.
  held_.reset();
  if (deliver_) deliver_(fraction);
}
