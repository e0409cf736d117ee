// An answer of the dev server: a status, a content type and a body, or the
// head of an event stream whose events follow while the connection lasts.
#ifndef TOOLS_DEV_API_HTTP_RESPONSE_H_
#define TOOLS_DEV_API_HTTP_RESPONSE_H_

#include <string>
#include <utility>
#include <vector>

namespace devserver {

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  // Further header fields, sent after the content type as given.
  std::vector<std::pair<std::string, std::string>> headers;
  // Not empty: the answer is the head of this event stream, left open.
  std::string stream;
  // The envelope's code, for the request log; -1 when the body is none.
  int envelope_code = -1;

  // The head and body as sent; |keep_alive| says whether the connection
  // stays open for the next request. An event stream's head has no length.
  std::string Render(bool keep_alive) const;
};

}  // namespace devserver

#endif  // TOOLS_DEV_API_HTTP_RESPONSE_H_
