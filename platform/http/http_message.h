// What an HTTP session is asked to send and what it reports back.
#ifndef PLATFORM_HTTP_HTTP_MESSAGE_H_
#define PLATFORM_HTTP_HTTP_MESSAGE_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dispatch/clock.h"

namespace platform::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  // http or https only; https peers are verified against the system's trust.
  std::string url;
  std::string method = "GET";
  // Sent in this order, names as given. A request without a "Content-Type" of
  // its own is sent with none, and none waits for "100 Continue".
  HeaderList headers;
  std::optional<std::string> body;
  // The longest wait with no byte going either way (connecting included); not
  // a bound on the whole transfer. Empty: wait for ever (event streams).
  std::optional<dispatch::Duration> idleTimeout = std::chrono::seconds(60);
  // What the server may send before the transfer fails with kFailed: the
  // whole body of a data task, each line of a streamed one. Servers are not
  // trusted to keep their answers small.
  size_t maxBodyBytes = 16u << 20;
  size_t maxLineBytes = 1u << 20;
};

struct HttpResponse {
  int statusCode = 0;
  // Names as the server sent them, in its order.
  HeaderList headers;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> Header(std::string_view name) const;
};

enum class HttpErrorCode {
  kCancelled,
  kTimedOut,
  kBadUrl,
  // The host's name did not resolve.
  kCannotFindHost,
  // Nobody took the connection (refused, or no route to the host).
  kCannotConnect,
  kSecureConnectionFailed,
  // The connection broke after the answer had begun.
  kNetworkLost,
  kFailed,
};

struct HttpError {
  HttpErrorCode code = HttpErrorCode::kFailed;
  // What the transport said, in its own words: for the log (the session logs
  // it when a transfer fails).
  std::string description;

  // A short text for the user in the app's language, by the code alone.
  std::string localizedDescription() const;
};

// The outcome of a data task: an error, or the response with its whole body.
struct HttpResult {
  std::optional<HttpError> error;
  HttpResponse response;
  std::string body;

  bool ok() const { return !error.has_value(); }
};

}  // namespace platform::http

#endif  // PLATFORM_HTTP_HTTP_MESSAGE_H_
