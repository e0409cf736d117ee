// The dev server's log of requests: one line per exchange with the time,
// the peer, the method, the path, the HTTP status, the envelope's code and
// the byte counts. No line holds a body, a query or a header, and a path
// with anything but lower-case letters, "/" and "-" (every App API path)
// is shown only by its length: codes and tokens never reach the log.
#ifndef TOOLS_DEV_API_REQUEST_LOG_H_
#define TOOLS_DEV_API_REQUEST_LOG_H_

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "tools/dev_api/http_server.h"

namespace devserver {

class RequestLog {
 public:
  // |out| stays the caller's; it must outlive the log.
  explicit RequestLog(std::FILE* out) : out_(out) {}

  static std::string Line(const HttpServer::Exchange& exchange, int64_t now_ms);
  void Write(const HttpServer::Exchange& exchange, int64_t now_ms);

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

}  // namespace devserver

#endif  // TOOLS_DEV_API_REQUEST_LOG_H_
