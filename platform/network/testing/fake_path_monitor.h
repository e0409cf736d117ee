// Test helper: a path monitor whose updates the test sends. Header-only.
#ifndef PLATFORM_NETWORK_TESTING_FAKE_PATH_MONITOR_H_
#define PLATFORM_NETWORK_TESTING_FAKE_PATH_MONITOR_H_

#include <mutex>
#include <utility>

#include "platform/network/path_monitor.h"

namespace platform::network::testing {

// Keeps the handler and the executor it is given; a path sent by the test becomes a task on that
// executor. A path sent before both are set, or after Cancel, is dropped and not queued. A task
// already handed over still runs after Cancel, since it holds its own copy of the handler.
class FakePathMonitor : public PathMonitor {
 public:
  void SetUpdateHandler(UpdateHandler handler) override {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }
  void Start(Executor executor) override {
    std::lock_guard<std::mutex> lock(mutex_);
    executor_ = std::move(executor);
    started_ = true;
  }
  void Cancel() override {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = nullptr;
  }

  // Delivers |path| as the monitor would.
  void Send(const NetworkPath& path) {
    // Copied out so that the lock is free when the executor runs: a task run on the spot may call
    // Cancel or SetUpdateHandler without a deadlock.
    UpdateHandler handler;
    Executor executor;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handler = handler_;
      executor = executor_;
    }
    if (handler && executor) executor([handler, path] { handler(path); });
  }
  bool started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  UpdateHandler handler_;
  Executor executor_;
  bool started_ = false;
};

}  // namespace platform::network::testing

#endif  // PLATFORM_NETWORK_TESTING_FAKE_PATH_MONITOR_H_
