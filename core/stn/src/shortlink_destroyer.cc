#include "core/stn/src/shortlink_destroyer.h"

#include <chrono>

#include "core/stn/src/net_channel_factory.h"

namespace core::stn {

ShortLinkDestroyer& ShortLinkDestroyer::Instance() {
  // Never destroyed: links may still be handed over while the process exits.
  static ShortLinkDestroyer* destroyer = new ShortLinkDestroyer();
  return *destroyer;
}

void ShortLinkDestroyer::Destroy(ShortLinkInterface* link, std::function<void()> done) {
  if (link == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.emplace_back(link, std::move(done));
    if (threads_ < kMaxThreads) {
      ++threads_;
      // Joined by id once it ended, after its object is gone.
      Thread thread([this] { Work(); }, nullptr, true);
      if (thread.start() != 0) --threads_;
    }
  }
  JoinEnded();
}

void ShortLinkDestroyer::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!queue_.empty()) {
    auto [link, done] = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    NetChannelFactory::DestroyShortLink(link);
    if (done) done();
    lock.lock();
    --busy_;
  }
  --threads_;
  ended_.push_back(Thread::self());
  idle_.notify_all();
}

bool ShortLinkDestroyer::WaitIdle(int64_t timeout_ms) {
  bool idle = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    idle = idle_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return queue_.empty() && busy_ == 0 && threads_ == 0; });
  }
  JoinEnded();
  return idle;
}

void ShortLinkDestroyer::JoinEnded() {
  std::vector<thread_tid> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended.swap(ended_);
  }
  // Each has left its last lock: only its return is left to wait for.
  for (thread_tid thread : ended) Thread::join(thread);
}

size_t ShortLinkDestroyer::running_threads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_;
}

}  // namespace core::stn
