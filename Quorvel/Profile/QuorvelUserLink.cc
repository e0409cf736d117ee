/*
 * Turns a user id into a link and reads one back out of scanned text. Building appends the escaped
 * id to a fixed prefix; parsing trims the text, takes it apart as a URL by hand and walks the
 * query items until it meets the id. Text that is no user link counts as the id itself, unless it
 * looks like some other link.
 */
#include "Quorvel/Profile/QuorvelUserLink.h"

#include <cctype>
#include <string_view>

#include "platform/foundation/whitespace.h"

using platform::foundation::TrimmingWhitespaceAndNewlines;

namespace {

// IdOfUserLink compares with its own literals for the scheme, host and query name; a change here
// needs the same change there, or built links no longer read back.
constexpr char kUserLinkPrefix[] = "quorvel://user?id=";

bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string PercentEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned char because a negative value is undefined for isalnum and would index kHex
  // out of range. '&' is 0x26, so it comes out as "%26".
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// None for a malformed escape, as a URL parser refuses such a query.
std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" stops here since 0 + 2 >= 2, while "%41" goes on
    // and gives 4 * 16 + 1 = 65, an 'A'.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += char(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The id of a well-formed user link: empty optional when |text| is no user
// link at all; an empty id when it is one whose id is blank.
std::optional<std::optional<std::string>> IdOfUserLink(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  }
  if (Lower(scheme) != "quorvel") return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  const size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  // User info goes first and then a port, so "me@user:80" is compared as "user".
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (const size_t port = authority.rfind(':'); port != std::string_view::npos) {
    authority = authority.substr(0, port);
  }
  if (Lower(authority) != "user") return std::nullopt;
  if (authorityEnd == std::string_view::npos) return std::nullopt;
  // The delimiter itself stays in front, so that a '?' right after the host is still found below.
  rest.remove_prefix(authorityEnd);
  const size_t question = rest.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = rest.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (true) {
    const size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    const size_t equals = item.find('=');
    // Decoded before the comparison, so "%69d" also counts as "id"; a malformed name ahead of the
    // id refuses the whole link.
    std::optional<std::string> name = PercentDecode(item.substr(0, equals));
    if (!name) return std::nullopt;
    if (*name == "id") {
      if (equals == std::string_view::npos) return std::nullopt;
      std::optional<std::string> value = PercentDecode(item.substr(equals + 1));
      if (!value) return std::nullopt;
      return std::optional<std::string>(TrimmingWhitespaceAndNewlines(*value));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

std::string buildUserLink(const std::string& userId) {
  return kUserLinkPrefix + PercentEncode(userId);
}

std::optional<std::string> parseUserLink(const std::string& text) {
  const std::string trimmed = TrimmingWhitespaceAndNewlines(text);
  if (trimmed.empty()) return std::nullopt;
  if (std::optional<std::optional<std::string>> id = IdOfUserLink(trimmed)) {
    if (!*id || (*id)->empty()) return std::nullopt;
    return *id;
  }
  // Text that passed the scheme and slash checks holds "://", so a user link refused later, say
  // for a missing id, ends here instead of being taken as a bare id.
  if (trimmed.find("://") != std::string::npos) return std::nullopt;
  return trimmed;
}
