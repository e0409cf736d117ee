/*
 * Keeps a list of queue threads that still have to be joined or detached. Three flags on each
 * entry, guarded like the list by one global mutex, settle who ends a thread: a waiter takes it
 * with Claim() or ClaimReleased() and then calls Join(), which sleeps until CoreDeleted() sets
 * deleted_. With neither a claim nor a release, CoreDeleted() detaches the thread itself.
 */
#include "core/stn/src/net_core_thread_end.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace core::stn {
namespace {

// Never destroyed: a core's thread may end while the process exits.
std::mutex& ThreadEndMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::condition_variable& Changed() {
  static auto* changed = new std::condition_variable();
  return *changed;
}
// Threads neither joined nor detached yet.
std::vector<std::shared_ptr<NetCoreThreadEnd>>& Pending() {
  static auto* pending = new std::vector<std::shared_ptr<NetCoreThreadEnd>>();
  return *pending;
}

// The caller holds ThreadEndMutex(). Erasing may drop the last reference and destroy the entry, so
// callers do it as their last step.
void Forget(const NetCoreThreadEnd* end) {
  std::vector<std::shared_ptr<NetCoreThreadEnd>>& pending = Pending();
  pending.erase(std::remove_if(pending.begin(), pending.end(),
                               [end](const auto& held) { return held.get() == end; }),
                pending.end());
}

}  // namespace

std::shared_ptr<NetCoreThreadEnd> NetCoreThreadEnd::Register(thread_tid thread) {
  auto end = std::make_shared<NetCoreThreadEnd>(thread);
  std::lock_guard<std::mutex> lock(ThreadEndMutex());
  Pending().push_back(end);
  return end;
}

std::vector<std::shared_ptr<NetCoreThreadEnd>> NetCoreThreadEnd::ClaimReleased(bool only_deleted) {
  std::vector<std::shared_ptr<NetCoreThreadEnd>> claimed;
  std::lock_guard<std::mutex> lock(ThreadEndMutex());
  for (const std::shared_ptr<NetCoreThreadEnd>& end : Pending()) {
    if (!end->released_ || end->claimed_ || (only_deleted && !end->deleted_)) continue;
    end->claimed_ = true;
    claimed.push_back(end);
  }
  return claimed;
}

bool NetCoreThreadEnd::OnCoreThread() {
  std::lock_guard<std::mutex> lock(ThreadEndMutex());
  for (const std::shared_ptr<NetCoreThreadEnd>& end : Pending()) {
    if (pthread_equal(end->thread_, pthread_self())) return true;
  }
  return false;
}

void NetCoreThreadEnd::MarkReleased() {
  std::lock_guard<std::mutex> lock(ThreadEndMutex());
  released_ = true;
}

bool NetCoreThreadEnd::Claim() {
  std::lock_guard<std::mutex> lock(ThreadEndMutex());
  if (claimed_) return false;
  claimed_ = true;
  return true;
}

void NetCoreThreadEnd::CoreDeleted() {
  std::lock_guard<std::mutex> lock(ThreadEndMutex());
  deleted_ = true;
  Changed().notify_all();
  // A claimed or released entry stays listed because somebody will still join its thread, and a
  // detached thread can't be joined.
  if (claimed_ || released_) return;
  pthread_detach(thread_);
  Forget(this);
}

bool NetCoreThreadEnd::Join(int64_t timeout_ms) {
  {
    std::unique_lock<std::mutex> lock(ThreadEndMutex());
    // Waiting frees the mutex so that CoreDeleted() can take it. On timeout the claim is given
    // back under the same lock, so a later deletion sees claimed_ false.
    if (!Changed().wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [this] { return deleted_; })) {
      claimed_ = false;
      return false;
    }
  }
  // Joined without the mutex, so other threads can register or claim meanwhile.
  Thread::join(thread_);
  std::lock_guard<std::mutex> lock(ThreadEndMutex());
  Forget(this);
  return true;
}

}  // namespace core::stn
