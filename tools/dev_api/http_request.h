// One HTTP/1.1 request as the dev server reads it off a connection: the
// request line, the header fields (names in lower case) and a body of
// Content-Length bytes. Chunked request bodies are not taken: no client of
// the App API sends them.
#ifndef TOOLS_DEV_API_HTTP_REQUEST_H_
#define TOOLS_DEV_API_HTTP_REQUEST_H_

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace devserver {

struct HttpRequest {
  std::string method;
  std::string path;   // the target up to "?", not decoded
  std::string query;  // after "?", not decoded; empty when none
  bool keep_alive = true;
  std::map<std::string, std::string> headers;
  std::string body;

  // The value of |name| (lower case), or empty.
  std::string Header(const std::string& name) const;
  // The decoded value of the query item |name|; false when it is absent.
  bool QueryItem(const std::string& name, std::string& value) const;
};

enum class HttpReadStatus {
  kOk,
  kIncomplete,
  kBad,       // not a request this server understands; the connection ends
  kTooLarge,  // head or body beyond the limits below
};

inline constexpr size_t kMaxHeadBytes = 64 * 1024;
// A log upload carries up to 20 MiB of log files and a crash report.
inline constexpr size_t kMaxBodyBytes = 32 * 1024 * 1024;

// Reads the request at the start of |stream|. On kOk, |consumed| is its
// length in bytes.
HttpReadStatus ReadHttpRequest(std::string_view stream, HttpRequest& request, size_t& consumed);

// Decodes "%XX" escapes and "+" (a blank in a query); false on a broken escape.
bool PercentDecode(std::string_view text, bool plus_is_blank, std::string& out);

}  // namespace devserver

#endif  // TOOLS_DEV_API_HTTP_REQUEST_H_
