// The HTTP session of one of the shell's loaders: nothing stored between
// requests, a time-out for silence within a request and one for the whole
// transfer, and header fields sent with every request. Answers are delivered
// on a global queue, so that checking and decoding them stays off the main
// queue.
#ifndef QUORVEL_APPSHELL_LOADERS_QUORVELLOADERSESSION_H_
#define QUORVEL_APPSHELL_LOADERS_QUORVELLOADERSESSION_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/queue.h"
#include "platform/http/http_message.h"
#include "platform/http/http_session.h"
#include "platform/http/http_task.h"

struct QuorvelLoaderSessionConfiguration {
  // The longest silence within a transfer.
  platform::dispatch::Duration timeoutIntervalForRequest = std::chrono::seconds(60);
  // The longest a transfer may take from start to end.
  platform::dispatch::Duration timeoutIntervalForResource = std::chrono::hours(24 * 7);
  // Sent with every request that does not set the field itself.
  platform::http::HeaderList additionalHeaders;
  // The largest answer body accepted, where the platform session bounds them.
  std::optional<size_t> maxBodyBytes;
};

class QuorvelLoaderSession {
 public:
  // |deadlineQueue| runs the whole-transfer deadlines (on its clock); empty
  // means the main queue of the moment each transfer starts.
  explicit QuorvelLoaderSession(QuorvelLoaderSessionConfiguration configuration,
                                platform::dispatch::Queue* deadlineQueue = nullptr);
  QuorvelLoaderSession(const QuorvelLoaderSession&) = delete;
  QuorvelLoaderSession& operator=(const QuorvelLoaderSession&) = delete;

  // Starts |request| (its idle time-out and headers completed from the
  // configuration) and gives its result to |done| once, on a global queue.
  // A transfer past its deadline ends as cancelled.
  std::shared_ptr<platform::http::HttpTask> dataTask(
      platform::http::HttpRequest request, std::function<void(platform::http::HttpResult)> done);

  const QuorvelLoaderSessionConfiguration& configuration() const { return configuration_; }

 private:
  const QuorvelLoaderSessionConfiguration configuration_;
  platform::dispatch::Queue* deadline_queue_;
  platform::http::HttpSession session_;
};

#endif  // QUORVEL_APPSHELL_LOADERS_QUORVELLOADERSESSION_H_
