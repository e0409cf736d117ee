// Lets at most a bounded number of events through within a time span.
#ifndef CORE_COMM_COMM_FREQUENCY_LIMIT_H_
#define CORE_COMM_COMM_FREQUENCY_LIMIT_H_

#include <cstdint>
#include <functional>
#include <list>

class CommFrequencyLimit {
 public:
  using Clock = std::function<uint64_t()>;

  // |count| events pass freely (count + 1 before the window applies); later
  // ones only when the oldest recorded one lies more than |time_span_ms| back.
  // |clock| gives milliseconds; the tick clock unless a test injects its own.
  CommFrequencyLimit(uint64_t count, uint64_t time_span_ms, Clock clock = nullptr);

  CommFrequencyLimit(const CommFrequencyLimit&) = delete;
  CommFrequencyLimit& operator=(const CommFrequencyLimit&) = delete;

  // True when the event may go ahead (it is then recorded).
  bool Check();

 private:
  uint64_t count_;
  uint64_t time_span_;
  Clock clock_;
  std::list<uint64_t> touch_times_;
};

#endif  // CORE_COMM_COMM_FREQUENCY_LIMIT_H_
