// An HTTP client session on libcurl. Its own thread runs every transfer; what a
// transfer reports is delivered through the queue the caller names, in order
// and one step at a time. No proxy is used, redirects are not followed (a 3xx
// is an answer like any other), and https peers are always verified.
#ifndef PLATFORM_HTTP_HTTP_SESSION_H_
#define PLATFORM_HTTP_HTTP_SESSION_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/queue.h"
#include "platform/http/http_cookie_storage.h"
#include "platform/http/http_message.h"
#include "platform/http/http_task.h"
#include "platform/http/url_cache.h"

namespace platform::http {

// What a streamed transfer reports, in this order: the response once its head
// has arrived, each line of the body as it completes (line_splitter.h), and
// the end: no error when the body ended (its last unterminated line was given
// before), else the error. Only the end is certain to come, exactly once.
struct HttpStreamHandler {
  std::function<void(const HttpResponse&)> onResponse;
  std::function<void(const std::string& line)> onLine;
  std::function<void(const std::optional<HttpError>&)> onComplete;
};

class HttpSession {
 public:
  // Verifies https peers against the system's trust.
  HttpSession();
  // Verifies https peers against the certificates in the PEM file
  // |trustedCertificatesFile| only (a private deployment's own authority).
  explicit HttpSession(std::string trustedCertificatesFile);
  // Ends every transfer still running with kCancelled (delivered as usual:
  // their queues must still be there) and stops the session's thread.
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // The process's session, never destroyed; it keeps its answers in
  // URLCache::Shared() and its cookies in HTTPCookieStorage::Shared().
  static HttpSession& Shared();

  // Where the cookies the answers set are kept and taken from for the
  // requests they match (none: the session neither stores nor sends any).
  // A request with a "Cookie" field of its own is sent with that one only.
  void SetCookieStorage(HTTPCookieStorage* cookies);

  // Where the whole answers of data tasks that a private cache may keep are
  // stored (none: not kept). Answers are only kept, never served from it.
  void SetURLCache(URLCache* cache);

  // Sends |request| and delivers the response with its whole body, or the
  // error, to |done| on |queue|. |queue| must outlive the transfer.
  std::shared_ptr<HttpTask> DataTask(HttpRequest request, dispatch::Queue& queue,
                                     std::function<void(HttpResult)> done);
  // Sends |request| and delivers its answer as it arrives (see
  // HttpStreamHandler).
  std::shared_ptr<HttpTask> StreamTask(HttpRequest request, dispatch::Queue& queue,
                                       HttpStreamHandler handler);

  class Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace platform::http

#endif  // PLATFORM_HTTP_HTTP_SESSION_H_
