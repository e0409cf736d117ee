/*
 * Turns change events from a network listener into reachability reports for one weakly held
 * delegate. An event posts a task to the main queue, and the task reads the current flags and
 * passes them on. Each stop raises a generation number, and events carrying an older number are
 * discarded. The mutex guards the fields but is not held during the flags query, the delegate call
 * or the listener's stop.
 */
#include "LegacyIM/Service/QuorvelNetworkStatus.h"

#include <netinet/in.h>

#include "platform/dispatch/global_queues.h"
#include "platform/network/reachability_flags.h"

QuorvelNetworkStatus& QuorvelNetworkStatus::sharedInstance() {
  // Never deleted, so callbacks that hold a bare |this| cannot outlive the monitor.
  static auto* monitor = new QuorvelNetworkStatus();
  return *monitor;
}

QuorvelNetworkStatus::QuorvelNetworkStatus() {
  auto* in = reinterpret_cast<sockaddr_in*>(&target_);
  in->sin_family = AF_INET;
  in->sin_port = 0;
  in->sin_addr.s_addr = htonl(INADDR_ANY);
}

void QuorvelNetworkStatus::startMonitoringWithDelegate(
    std::weak_ptr<QuorvelNetworkStatusDelegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
  queue_ = &platform::dispatch::MainQueue();
  // The delegate and queue above are replaced even when a watch is already running.
  if (watching_) return;
  const uint64_t generation = generation_;
  // Tells the queue of the starting thread, as a run-loop source would.
  reference_ = std::make_unique<platform::network::NetworkChangeListener>(
      [this, generation] { OnChange(generation); });
  if (!reference_->Start()) {
    // Without a watch the monitor stays silent; the flags can still be read.
    return;
  }
  watching_ = true;
}

void QuorvelNetworkStatus::OnChange(uint64_t generation) {
  platform::dispatch::Queue* queue;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_ || !queue_) return;
    queue = queue_;
  }
  queue->Async([this, generation] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked again because a stop may have happened while the task was queued.
      if (generation != generation_) return;
    }
    // Called after the lock is released, since it takes the same non-recursive mutex.
    refreshReachability();
  });
}

void QuorvelNetworkStatus::stopMonitoring() {
  std::unique_ptr<platform::network::NetworkChangeListener> reference;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    watching_ = false;
    reference = std::move(reference_);
    delegate_.reset();
  }
  // Joins the watch's thread outside the lock its callback takes.
  if (reference) reference->Stop();
}

bool QuorvelNetworkStatus::isMonitoring() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reference_ != nullptr;
}

uint32_t QuorvelNetworkStatus::connectionFlags() const {
  sockaddr_storage target;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!reference_) return 0;
    target = target_;
  }
  uint32_t flags = 0;
  if (!platform::network::GetReachabilityFlags(target, &flags)) return 0;
  return flags;
}

bool QuorvelNetworkStatus::isConnectionAvailable() const {
  return (connectionFlags() & platform::network::kReachabilityFlagReachable) != 0;
}

void QuorvelNetworkStatus::refreshReachability() {
  const uint32_t flags = connectionFlags();
  std::shared_ptr<QuorvelNetworkStatusDelegate> delegate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The strong reference keeps the delegate alive during the call.
    delegate = delegate_.lock();
  }
  if (delegate && flags != 0) delegate->reachabilityDidChange(flags);
}
