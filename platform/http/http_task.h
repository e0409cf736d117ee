// The handle of one transfer of an HTTP session. Cancel before the transfer
// has ended makes it end with kCancelled, reported once like any other end;
// after Cancel no response or line of a streamed transfer is delivered any
// more. Cancelling a transfer that has already ended changes nothing.
#ifndef PLATFORM_HTTP_HTTP_TASK_H_
#define PLATFORM_HTTP_HTTP_TASK_H_

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::http {

class HttpTask {
 public:
  // |wake| tells the session to look at its transfers again.
  explicit HttpTask(std::function<void()> wake) : wake_(std::move(wake)) {}
  HttpTask(const HttpTask&) = delete;
  HttpTask& operator=(const HttpTask&) = delete;

  // Safe from any thread, the delivery queue included, and more than once.
  void Cancel();
  // Whether Cancel came before the end was decided (the end is then kCancelled).
  bool cancelRequested() const { return cancel_requested_.load(); }
  // Whether Cancel was called at all: responses and lines are no longer given.
  bool deliveryStopped() const { return delivery_stopped_.load(); }
  // Whether the end (of whatever kind) has been decided.
  bool finished() const;

  // For the session: decides the end once. False when it was decided before.
  bool MarkFinished();

 private:
  mutable std::mutex mutex_;
  bool finished_ = false;
  std::atomic<bool> cancel_requested_{false};
  std::atomic<bool> delivery_stopped_{false};
  std::function<void()> wake_;
};

}  // namespace platform::http

#endif  // PLATFORM_HTTP_HTTP_TASK_H_
