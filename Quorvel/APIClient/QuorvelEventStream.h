// The App API's server-sent event streams: one call opens the stream, waits
// for the first complete event and gives its data; the connection is released
// with it. Nothing is kept between calls (no event id, no retry delay).
#ifndef QUORVEL_APICLIENT_QUORVELEVENTSTREAM_H_
#define QUORVEL_APICLIENT_QUORVELEVENTSTREAM_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/APIClient/QuorvelClientError.h"
#include "platform/http/http_message.h"
#include "platform/http/http_session.h"
#include "platform/http/http_task.h"

// Turns the lines of an event stream into the data of its first event. Only
// "data:" lines count; an empty line ends the event once data is pending.
class QuorvelEventStreamReader {
 public:
  // The most data one event may gather before the stream is given up.
  static constexpr size_t kMaxEventBytes = 1u << 20;

  explicit QuorvelEventStreamReader(size_t maxEventBytes = kMaxEventBytes)
      : maxEventBytes_(maxEventBytes) {}

  // Takes one line (without its end); gives the event's data when |line|
  // completes it: the data texts joined by line feeds.
  std::optional<std::string> take(const std::string& line);
  // Whether the pending data grew past the limit (and was dropped); no line
  // gives an event after that.
  bool overflowed() const { return overflowed_; }

 private:
  size_t maxEventBytes_;
  bool overflowed_ = false;
  // The size of the data the pending texts make once joined.
  size_t pendingBytes_ = 0;
  std::vector<std::string> pending_;
};

// What one eventStream call ends with: the event's data, an error of the
// client, or the failure of the line reader (the connection broke while the
// body was being read), passed on as the platform reported it.
struct QuorvelEventStreamResult {
  std::optional<std::string> data;
  std::optional<QuorvelClientError> error;
  std::optional<platform::http::HttpError> readFailure;

  bool ok() const { return data.has_value(); }
};

// Ends the transfer of a waiting call, which then fails like a broken
// connection. Harmless once the call has completed; an empty handle (the call
// failed before anything was sent) does nothing.
class QuorvelEventStreamHandle {
 public:
  QuorvelEventStreamHandle() = default;
  explicit QuorvelEventStreamHandle(std::shared_ptr<platform::http::HttpTask> task)
      : task_(std::move(task)) {}

  void cancel() const {
    if (task_) task_->Cancel();
  }

 private:
  std::shared_ptr<platform::http::HttpTask> task_;
};

// Opens |url| as an event stream on |session| and calls |done| once, on a
// worker thread, with the first event or the failure.
QuorvelEventStreamHandle QuorvelOpenEventStream(platform::http::HttpSession& session,
                                                const std::string& url,
                                                std::function<void(QuorvelEventStreamResult)> done);

// Decodes an event's data as one record T, or gives transport with |prefix|
// and the decoder's description.
template <typename T>
std::optional<T> QuorvelDecodeEvent(const std::string& data, const std::string& prefix,
                                    QuorvelClientError* error) {
  try {
    return T::fromJSON(QuorvelAPIJSON::parse(data));
  } catch (const std::exception& e) {
    *error = QuorvelClientError::transport(prefix + e.what());
    return std::nullopt;
  }
}

#endif  // QUORVEL_APICLIENT_QUORVELEVENTSTREAM_H_
