/*
 * Cuts one HTTP/1.x request off the front of a byte stream and gives access to its headers and
 * query items. ReadHttpRequest keeps nothing between calls: on kIncomplete the caller comes back
 * with the same bytes and more, and parsing starts again from the first one. The path and query
 * are stored still percent-encoded, and QueryItem decodes names and values only when asked.
 */
#include "tools/dev_api/http_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace devserver {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F may have.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ReadHttpRequest stores names in lower case, so ask in lower case. A missing header and an empty
// one both give an empty string.
std::string HttpRequest::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

// The first item whose decoded name matches decides: "a=1&a=2" gives 1 for a, and a bare "a" gives
// an empty value and true. Items with an undecodable name are skipped, but an undecodable value in
// the matching item returns false.
bool HttpRequest::QueryItem(const std::string& name, std::string& value) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view item = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    size_t eq = item.find('=');
    std::string key;
    if (!PercentDecode(item.substr(0, eq), true, key) || key != name) continue;
    std::string_view raw = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
    if (!PercentDecode(raw, true, value)) return false;
    return true;
  }
  return false;
}

// Turns "%2F" into 2 * 16 + 15 = 47, a slash. A percent sign without two hex digits after it
// returns false, and out then holds what was decoded up to there.
bool PercentDecode(std::string_view text, bool plus_is_blank, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plus_is_blank) {
      out += ' ';
    } else if (c == '%') {
      int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) return false;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

HttpReadStatus ReadHttpRequest(std::string_view stream, HttpRequest& request, size_t& consumed) {
  size_t head_end = stream.find("\r\n\r\n");
  if (head_end == std::string_view::npos) {
    return stream.size() > kMaxHeadBytes ? HttpReadStatus::kTooLarge : HttpReadStatus::kIncomplete;
  }
  if (head_end > kMaxHeadBytes) return HttpReadStatus::kTooLarge;
  request = HttpRequest();
  std::string_view head = stream.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);

  // method SP target SP HTTP/1.x
  size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos) return HttpReadStatus::kBad;
  size_t sp2 = line.find(' ', sp1 + 1);
  // Exactly two spaces are allowed, so a third one anywhere in the line is refused.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return HttpReadStatus::kBad;
  }
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (!IsToken(method) || target.empty() || target[0] != '/') return HttpReadStatus::kBad;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return HttpReadStatus::kBad;
  if (std::any_of(target.begin(), target.end(),
                  [](unsigned char c) { return c <= ' ' || c == 0x7F; })) {
    return HttpReadStatus::kBad;
  }
  request.method = std::string(method);
  size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));

  bool has_length = false;
  size_t length = 0;
  size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view field = head.substr(pos, end - pos);
    // This may step past the end of head, since the last field has no line break of its own there;
    // the loop condition then ends it.
    pos = end + 2;
    size_t colon = field.find(':');
    // The token check also refuses an empty name, a blank before the colon and a continuation line
    // that starts with a blank.
    if (colon == std::string_view::npos || !IsToken(field.substr(0, colon))) {
      return HttpReadStatus::kBad;
    }
    std::string name = Lower(field.substr(0, colon));
    std::string_view value = Trim(field.substr(colon + 1));
    if (name == "content-length") {
      size_t parsed = 0;
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
      // The number must fill the whole value: "12x", "+5" and a number too big for size_t are all
      // refused.
      if (value.empty() || ec != std::errc() || ptr != value.data() + value.size()) {
        return HttpReadStatus::kBad;
      }
      // Two different lengths leave the body's end in doubt.
      if (has_length && parsed != length) return HttpReadStatus::kBad;
      has_length = true;
      length = parsed;
    }
    // Only Content-Length marks where a body ends here, so a body framed in another way cannot be
    // read.
    if (name == "transfer-encoding") return HttpReadStatus::kBad;
    std::string& slot = request.headers[name];
    // Repeated fields are joined in order, "a" and "b" becoming "a, b".
    slot = slot.empty() ? std::string(value) : slot + ", " + std::string(value);
  }
  if (length > kMaxBodyBytes) return HttpReadStatus::kTooLarge;

  std::string connection = Lower(request.Header("connection"));
  // HTTP/1.1 stays open unless told to close, and HTTP/1.0 closes unless told to stay open.
  request.keep_alive = version == "HTTP/1.1" ? connection.find("close") == std::string::npos
                                             : connection.find("keep-alive") != std::string::npos;
  size_t body_start = head_end + 4;
  if (stream.size() - body_start < length) return HttpReadStatus::kIncomplete;
  request.body = std::string(stream.substr(body_start, length));
  // Set only on kOk; bytes beyond it belong to the next request. With head_end 30 and length 5 the
  // body starts at 34 and consumed is 39.
  consumed = body_start + length;
  return HttpReadStatus::kOk;
}

}  // namespace devserver
