// The end of a network core's queue thread "core::stn". The core is destroyed
// on that thread, which therefore cannot join itself. Whoever waits for a
// core's end claims its thread before the deletion can run and joins it after,
// so none of the core's threads runs once the wait returns. A thread nobody
// claimed detaches itself once its core is gone, unless the core was released
// through the holder: such a thread is kept for the next release to join.
#ifndef CORE_STN_SRC_NET_CORE_THREAD_END_H_
#define CORE_STN_SRC_NET_CORE_THREAD_END_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "core/comm/thread/thread.h"

namespace core::stn {

class NetCoreThreadEnd {
 public:
  // Registers the queue thread of a core just made; the thread must not be
  // detached by its owner (made with outside join).
  static std::shared_ptr<NetCoreThreadEnd> Register(thread_tid thread);

  // Claims the threads of the cores released through the holder that nobody
  // claimed yet; with |only_deleted| only those whose core is already gone.
  static std::vector<std::shared_ptr<NetCoreThreadEnd>> ClaimReleased(bool only_deleted);

  // Whether the calling thread is the queue thread of a core not yet joined.
  static bool OnCoreThread();

  explicit NetCoreThreadEnd(thread_tid thread) : thread_(thread) {}
  NetCoreThreadEnd(const NetCoreThreadEnd&) = delete;
  NetCoreThreadEnd& operator=(const NetCoreThreadEnd&) = delete;

  // The core left the holder.
  void MarkReleased();
  // Takes the join; false when somebody else has it.
  bool Claim();
  // Right after the core's deletion (on its queue thread, or where it was
  // deleted when that thread never ran its queue).
  void CoreDeleted();
  // After a successful claim: waits up to |timeout_ms| for the core's
  // deletion, then joins its thread. False when the core still lives; the
  // claim is then given back.
  bool Join(int64_t timeout_ms);

 private:
  const thread_tid thread_;
  bool released_ = false;
  bool claimed_ = false;
  bool deleted_ = false;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_NET_CORE_THREAD_END_H_
