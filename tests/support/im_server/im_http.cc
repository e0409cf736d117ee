/*
 * Parses one request from the front of a growing buffer and formats answers. The parser keeps no
 * state: on kIncomplete the caller calls again with the same bytes and more, and on kOk it drops
 * the consumed bytes to reach the next request.
 */
#include "tests/support/im_server/im_http.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qtest::im {
namespace {

// Applies only while the blank line that ends the head has not been found.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 8 * 1024 * 1024;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

}  // namespace

// consumed is written only on kOk, but request is already reset and partly filled once the head is
// complete, so its contents count only on kOk.
HttpParse ParseHttpRequest(const std::string& stream, HttpRequest& request, size_t& consumed) {
  size_t head_end = stream.find("\r\n\r\n");
  if (head_end == std::string::npos) {
    return stream.size() > kMaxHead ? HttpParse::kBad : HttpParse::kIncomplete;
  }
  request = HttpRequest();
  size_t line_end = stream.find("\r\n");
  std::string line = stream.substr(0, line_end);
  size_t sp1 = line.find(' ');
  size_t sp2 = line.rfind(' ');
  // A request line needs two separate spaces; "GET /" has one, so sp1 equals sp2 and the line is
  // refused.
  if (sp1 == std::string::npos || sp2 == sp1 || line.compare(sp2 + 1, 5, "HTTP/") != 0) {
    return HttpParse::kBad;
  }
  request.method = line.substr(0, sp1);
  request.path = line.substr(sp1 + 1, sp2 - sp1 - 1);

  size_t pos = line_end + 2;
  while (pos < head_end) {
    size_t end = stream.find("\r\n", pos);
    std::string header = stream.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = header.find(':');
    if (colon == std::string::npos) return HttpParse::kBad;
    // A header name that occurs again replaces the earlier value.
    request.headers[Lower(Trim(header.substr(0, colon)))] = Trim(header.substr(colon + 1));
  }

  size_t length = 0;
  auto it = request.headers.find("content-length");
  if (it != request.headers.end()) {
    const std::string& text = it->second;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    // The whole value must be a number: "4x" stops before the end and an empty value does not
    // parse. The size limit also keeps the sum below from overflowing.
    if (ec != std::errc() || end != text.data() + text.size() || length > kMaxBody) {
      return HttpParse::kBad;
    }
  }
  size_t body_start = head_end + 4;
  if (stream.size() < body_start + length) return HttpParse::kIncomplete;
  request.body = stream.substr(body_start, length);
  consumed = body_start + length;
  return HttpParse::kOk;
}

std::string HttpAnswer(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
         "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace qtest::im
