/*
 * Limits events by keeping the times of those let through and comparing the current time with the
 * front of that list. Refused events are not recorded, so retrying does not prolong the wait. The
 * list never holds more than count + 1 times.
 */
#include "core/comm/comm_frequency_limit.h"

#include <utility>

#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"

namespace {
const char kCommFrequencyLimitTag[] = "core::comm";
}  // namespace

CommFrequencyLimit::CommFrequencyLimit(uint64_t count, uint64_t time_span_ms, Clock clock)
    : count_(count), time_span_(time_span_ms), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return GetTickCountMs(); };
  QASSERT(count_ > 0);
  QASSERT(time_span_ > 0);
}

bool CommFrequencyLimit::Check() {
  uint64_t now = clock_();
  if (touch_times_.empty()) {
    touch_times_.push_back(now);
    return true;
  }
  if (now < touch_times_.front()) {
    qwarn(kCommFrequencyLimitTag).TSF("Must be modified time.now=%_", now);
    // Without this, the unsigned difference below would wrap to a huge value and open the window;
    // the zero check avoids the same wrap here.
    for (uint64_t& t : touch_times_) t = now > 0 ? now - 1 : 0;
  }
  if (touch_times_.size() <= count_) {
    touch_times_.push_back(now);
    return true;
  }
  QASSERT(now > touch_times_.front());
  if (now - touch_times_.front() <= time_span_) {
    qwarn(kCommFrequencyLimitTag).TSF("Freq Limit, count:%0 in %1 milsec", count_, time_span_);
    return false;
  }
  while (!touch_times_.empty() && now - touch_times_.front() > time_span_) touch_times_.pop_front();
  touch_times_.push_back(now);
  return true;
}
