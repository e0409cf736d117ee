// The little HTTP/1.1 the IM test server's short-link port speaks: one
// request read from the front of a byte stream (head, then a body of
// Content-Length bytes), and a 200 answer carrying bytes.
#ifndef TESTS_SUPPORT_IM_SERVER_IM_HTTP_H_
#define TESTS_SUPPORT_IM_SERVER_IM_HTTP_H_

#include <cstddef>
#include <map>
#include <string>

namespace qtest::im {

struct HttpRequest {
  std::string method;
  std::string path;
  // Names in lower case.
  std::map<std::string, std::string> headers;
  std::string body;
};

enum class HttpParse { kOk, kIncomplete, kBad };

// Reads the request at the start of |stream|; on kOk |consumed| is its length.
HttpParse ParseHttpRequest(const std::string& stream, HttpRequest& request, size_t& consumed);

std::string HttpAnswer(int status, const std::string& body);

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_HTTP_H_
