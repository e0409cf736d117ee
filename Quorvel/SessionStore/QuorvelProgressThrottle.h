// Passes on at most one progress report per interval of the main queue's
// clock. A report that comes sooner is held, and handed on once the interval
// has passed unless a newer one replaced it or the throttle was closed
// first: every report re-renders every screen, and an upload reports far
// more often than anyone can see. Main queue only.
#ifndef QUORVEL_SESSIONSTORE_QUORVELPROGRESSTHROTTLE_H_
#define QUORVEL_SESSIONSTORE_QUORVELPROGRESSTHROTTLE_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/dispatch/clock.h"

class QuorvelProgressThrottle : public std::enable_shared_from_this<QuorvelProgressThrottle> {
 public:
  static constexpr platform::dispatch::Duration kInterval = std::chrono::milliseconds(100);

  static std::shared_ptr<QuorvelProgressThrottle> create(
      std::function<void(double fraction)> deliver,
      platform::dispatch::Duration interval = kInterval);

  void report(double fraction);
  // Drops a held report; later reports are ignored.
  void close();

 private:
  QuorvelProgressThrottle(std::function<void(double)> deliver,
                          platform::dispatch::Duration interval);
  void flush();

  std::function<void(double)> deliver_;
  const platform::dispatch::Duration interval_;
  std::optional<platform::dispatch::TimePoint> lastDelivered_;
  std::optional<double> held_;
  bool flushScheduled_ = false;
  bool closed_ = false;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELPROGRESSTHROTTLE_H_
