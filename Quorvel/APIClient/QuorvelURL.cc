/*
 * Checks URL text byte by byte, splits it into parts and escapes query text, keeping no state
 * between calls. Splitting runs the validity check first, then cuts pieces off a shrinking copy in
 * a fixed order: scheme, fragment, query, authority; what is left is the path. Both steps share
 * one scheme rule, so they agree on where a scheme ends. The loopback test compares text as it
 * stands, so it expects a host as the split yields it, lower case and without brackets.
 */
#include "Quorvel/APIClient/QuorvelURL.h"

#include <cctype>
#include <cstring>

namespace {

bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool IsAllowed(unsigned char c) {
  // strchr also matches the terminating zero, so without the first test a NUL byte would count as
  // allowed.
  return IsUnreserved(c) || (c != '\0' && std::strchr(":/?#[]@!$&'()*+,;=", c) != nullptr);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The length of the scheme with its ":", or 0 when the text has none.
size_t SchemeLength(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return 0;
  if (text.find_first_of("/?#") < colon) return 0;
  return colon + 1;
}

bool SchemeIsValid(const std::string& scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (unsigned char c : scheme) {
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

bool QuorvelURLIsValid(const std::string& text) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        return false;
      }
      i += 2;
      continue;
    }
    if (!IsAllowed(c)) return false;
  }
  size_t scheme = SchemeLength(text);
  if (scheme > 0) return SchemeIsValid(text.substr(0, scheme - 1));
  // A first path segment with a colon reads as a scheme: not a relative reference.
  return text.find(':') == std::string::npos || text.find_first_of("/?#") < text.find(':');
}

std::optional<QuorvelURLParts> QuorvelURLSplit(const std::string& text) {
  if (!QuorvelURLIsValid(text)) return std::nullopt;
  QuorvelURLParts parts;
  std::string rest = text;
  if (size_t scheme = SchemeLength(text); scheme > 0) {
    parts.scheme = Lower(text.substr(0, scheme - 1));
    rest = text.substr(scheme);
  }
  // The fragment goes before the query because it may hold a "?" itself: "a#b?c" has the fragment
  // "b?c" and no query.
  if (size_t hash = rest.find('#'); hash != std::string::npos) {
    parts.fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  if (size_t question = rest.find('?'); question != std::string::npos) {
    parts.query = rest.substr(question + 1);
    rest.resize(question);
  }
  if (rest.rfind("//", 0) == 0) {
    parts.hasAuthority = true;
    size_t end = rest.find('/', 2);
    parts.authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    rest = end == std::string::npos ? "" : rest.substr(end);
    // Without an "@", rfind gives npos and adding 1 wraps to 0, so the whole authority is kept.
    std::string host = parts.authority.substr(parts.authority.rfind('@') + 1);
    if (!host.empty() && host[0] == '[') {
      size_t close = host.find(']');
      if (close == std::string::npos) return std::nullopt;
      // Ending at the bracket drops a port too: "[::1]:80" gives "::1".
      host = host.substr(1, close - 1);
    } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
      host.resize(colon);
    }
    parts.host = Lower(host);
  }
  parts.path = rest;
  return parts;
}

std::string QuorvelURLQueryEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

bool QuorvelURLIsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  // Dotted quad with the first part 127.
  int parts = 0;
  size_t start = 0;
  // The "<=" lets a trailing dot yield one more, empty part, so "127.0.0.1." is rejected.
  while (start <= host.size()) {
    size_t dot = host.find('.', start);
    std::string part =
        host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.size() > 3) return false;
    for (unsigned char c : part) {
      if (!std::isdigit(c)) return false;
    }
    // One to three digits reach stoi, so it neither throws nor overflows.
    int value = std::stoi(part);
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}
