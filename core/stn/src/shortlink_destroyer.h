// Destroys finished short links away from the network core's queue thread,
// since destroying a link waits for its worker. A fixed number of unnamed
// threads does the work; links beyond them wait in line, so a burst of
// finished attempts never makes a burst of threads. A thread ends when the
// line is empty and is joined by the next Destroy or WaitIdle, so once the
// destroyer is idle none of its threads is left.
#ifndef CORE_STN_SRC_SHORTLINK_DESTROYER_H_
#define CORE_STN_SRC_SHORTLINK_DESTROYER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "core/comm/thread/thread.h"

namespace core::stn {

class ShortLinkInterface;

class ShortLinkDestroyer {
 public:
  static constexpr size_t kMaxThreads = 4;

  // The process-wide destroyer; it lives until the process ends.
  static ShortLinkDestroyer& Instance();

  // Destroys |link| through the channel factory, then runs |done| on the same
  // thread. Nothing for a null link.
  void Destroy(ShortLinkInterface* link, std::function<void()> done);

  // Waits until no link is queued or being destroyed and joins the threads
  // that ended; false when |timeout_ms| passed first.
  bool WaitIdle(int64_t timeout_ms);

  size_t running_threads() const;

 private:
  ShortLinkDestroyer() = default;

  void Work();
  // Joins the threads that ended so far; not under |mutex_|.
  void JoinEnded();

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::pair<ShortLinkInterface*, std::function<void()>>> queue_;
  size_t threads_ = 0;
  size_t busy_ = 0;
  // Threads past their last link, still to be joined.
  std::vector<thread_tid> ended_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_SHORTLINK_DESTROYER_H_
