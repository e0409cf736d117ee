/*
 * Starts one HTTP transfer per dataTask call, after completing the request's idle time-out,
 * headers and body bound from the configuration. A Deadline shared by the transfer's completion
 * and by dataTask ties the two ends together: a delayed block cancels the task, and the completion
 * cancels that block. Either may come first, because the answer arrives on a global queue while
 * dataTask may still be arming the deadline.
 */
#include "Quorvel/AppShell/Loaders/QuorvelLoaderSession.h"

#include <mutex>
#include <utility>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/task_handle.h"

namespace {

// The session's own bound on bodies is sized for API answers; a loader that
// fetches media needs its own. Requests of a session without such a bound are
// left as they are.
template <typename Request>
void ApplyBodyLimit(Request& request, const std::optional<size_t>& limit) {
  if constexpr (requires { request.maxBodyBytes; }) {
    if (limit) request.maxBodyBytes = *limit;
  }
}

// The deadline of one transfer, cancelled once the transfer has ended.
struct Deadline {
  std::mutex mutex;
  platform::dispatch::TaskHandle handle;
  bool ended = false;

  void Arm(platform::dispatch::TaskHandle armed) {
    std::lock_guard<std::mutex> lock(mutex);
    // A quick transfer can end before its timer is armed. End has then already run and will not
    // see this handle, so it is cancelled here.
    if (ended) {
      armed.Cancel();
      return;
    }
    handle = std::move(armed);
  }

  void End() {
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    handle.Cancel();
    handle = platform::dispatch::TaskHandle();
  }
};

}  // namespace

QuorvelLoaderSession::QuorvelLoaderSession(QuorvelLoaderSessionConfiguration configuration,
                                           platform::dispatch::Queue* deadlineQueue)
    : configuration_(std::move(configuration)), deadline_queue_(deadlineQueue) {}

std::shared_ptr<platform::http::HttpTask> QuorvelLoaderSession::dataTask(
    platform::http::HttpRequest request, std::function<void(platform::http::HttpResult)> done) {
  // The configured value is a ceiling: with 60 s configured, a request asking for 90 s or for
  // nothing gets 60 s, and one asking for 10 s keeps it.
  if (!request.idleTimeout || *request.idleTimeout > configuration_.timeoutIntervalForRequest) {
    request.idleTimeout = configuration_.timeoutIntervalForRequest;
  }
  for (const auto& [name, value] : configuration_.additionalHeaders) {
    platform::http::HttpResponse probe;
    probe.headers = request.headers;
    if (!probe.Header(name)) request.headers.emplace_back(name, value);
  }
  ApplyBodyLimit(request, configuration_.maxBodyBytes);

  auto deadline = std::make_shared<Deadline>();
  std::shared_ptr<platform::http::HttpTask> task =
      session_.DataTask(std::move(request), platform::dispatch::GlobalQueue(),
                        [deadline, done = std::move(done)](platform::http::HttpResult result) {
                          deadline->End();
                          done(std::move(result));
                        });
  platform::dispatch::Queue& queue =
      deadline_queue_ != nullptr ? *deadline_queue_ : platform::dispatch::MainQueue();
  // Held weakly, so that a pending deadline does not by itself keep the task alive for the whole
  // interval.
  std::weak_ptr<platform::http::HttpTask> weak = task;
  deadline->Arm(queue.AsyncAfter(configuration_.timeoutIntervalForResource, [weak] {
    if (auto running = weak.lock()) running->Cancel();
  }));
  return task;
}
