/*
 * Turns a response into the bytes for the socket, either a complete answer with its length or just
 * the head of an event stream.
 */
#include "tools/dev_api/http_response.h"

namespace devserver {
namespace {

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 500:
      return "Internal Server Error";
    default:
      // Codes outside the table still get a phrase, so the status line keeps its three parts.
      return "Status";
  }
}

}  // namespace

std::string HttpResponse::Render(bool keep_alive) const {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  // A stream name takes precedence: body, content type and further headers are then left out, and
  // no length is given because the end of the connection ends the stream.
  if (!stream.empty()) {
    return head +
           "Content-Type: text/event-stream\r\nCache-Control: no-cache\r\nConnection: "
           "close\r\n\r\n";
  }
  // The length counts bytes, which lets a client on a kept connection find the start of the next
  // answer.
  head += "Content-Type: " + content_type + "\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  if (!keep_alive) head += "Connection: close\r\n";
  return head + "\r\n" + body;
}

}  // namespace devserver
