// Counts the ends of a batch of asynchronous operations and wakes the
// benchmark's thread when the last one ended. Ends may be counted from any
// thread; a benchmark that starts its operations one by one takes a start for
// each, so that no more than the batch's size begin. The waiter may destroy
// the counter as soon as the last end is counted, so a thread that counted an
// end touches the counter again only when EndThenTakeStart gave it a start
// (whose own end is still to come).
#ifndef BENCH_BATCH_COUNTER_H_
#define BENCH_BATCH_COUNTER_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvel_bench {

class BatchCounter {
 public:
  // |size| ends make a batch; Wait gives up after |bound|, which only a broken
  // run reaches.
  BatchCounter(int size, std::chrono::seconds bound) : size_(size), bound_(bound) {}

  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = ended_ = failed_ = 0;
  }
  // False once the batch's size have started.
  bool TakeStart() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ >= size_) return false;
    ++started_;
    return true;
  }
  void End(bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    CountEnd(ok);
  }
  // Counts an end and, in the same step, takes the next start: true when the
  // caller may start one more.
  bool EndThenTakeStart(bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    CountEnd(ok);
    if (started_ >= size_) return false;
    ++started_;
    return true;
  }
  // False when the batch did not end within the bound.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, bound_, [this] { return ended_ >= size_; });
  }
  int failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

 private:
  void CountEnd(bool ok) {
    ++ended_;
    if (!ok) ++failed_;
    if (ended_ == size_) changed_.notify_all();
  }

  const int size_;
  const std::chrono::seconds bound_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int ended_ = 0;
  int failed_ = 0;
};

}  // namespace quorvel_bench

#endif  // BENCH_BATCH_COUNTER_H_
