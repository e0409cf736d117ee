#include "core/stn/src/shortlink_destroyer.h"

#include <chrono>

#include "core/comm/thread/thread.h"
#include "core/stn/src/net_channel_factory.h"

namespace core::stn {

ShortLinkDestroyer& ShortLinkDestroyer::Instance() {
  // Never destroyed: its detached threads may still run at exit.
  static ShortLinkDestroyer* destroyer = new ShortLinkDestroyer();
  return *destroyer;
}

void ShortLinkDestroyer::Destroy(ShortLinkInterface* link, std::function<void()> done) {
  if (link == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.emplace_back(link, std::move(done));
  if (threads_ >= kMaxThreads) return;
  ++threads_;
  Thread thread([this] { Work(); });
  // The thread runs on detached once its object is gone.
  if (thread.start() != 0) --threads_;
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
  idle_.notify_all();
}

bool ShortLinkDestroyer::WaitIdle(int64_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                        [this] { return queue_.empty() && busy_ == 0 && threads_ == 0; });
}

size_t ShortLinkDestroyer::running_threads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_;
}

}  // namespace core::stn
