// A cookie as a server sets it and as the session sends it back: the
// "Set-Cookie" line read into a cookie for the URL it came from (a line the
// session must ignore gives none), and the rules that say which cookies go
// with a request to a URL. Servers are outside input: a line is bounded in
// what it may make (4096 bytes of name and value, an expiry at most 400 days
// away) and never fails in a way that stores something else.
#ifndef PLATFORM_HTTP_HTTP_COOKIE_H_
#define PLATFORM_HTTP_HTTP_COOKIE_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

using WallTime = std::chrono::system_clock::time_point;

struct HttpCookie {
  std::string name;
  std::string value;
  // Lower case, without a leading ".": the host that set it when hostOnly.
  std::string domain;
  bool hostOnly = true;
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  // None: the cookie ends with the process and is never written to disk.
  std::optional<WallTime> expires;
  WallTime created;

  bool expiredAt(WallTime now) const { return expires && *expires <= now; }
  bool operator==(const HttpCookie&) const = default;
};

// What of a URL the cookie rules look at; none for a URL that is not http or
// https with a host.
struct CookieURL {
  bool secure = false;
  std::string host;  // lower case; an IPv6 literal keeps its brackets
  std::string path;  // "/" when the URL has none

  static std::optional<CookieURL> From(std::string_view url);
};

// The cookie the "Set-Cookie" value |line| sets when it arrives from |url| at
// |now|, or none when it must be ignored (no "=", no name, a control
// character, too long, a Domain the host is not inside, Secure over http).
// A cookie whose expiry has passed is still given: storing it removes the one
// it replaces.
std::optional<HttpCookie> ParseSetCookie(std::string_view line, const CookieURL& url, WallTime now);

// An "Expires" date in any of the forms servers send (RFC 1123, RFC 850 with
// a two-digit year, asctime); none when it names no valid time.
std::optional<std::chrono::sys_seconds> ParseCookieDate(std::string_view text);

// Whether |host| is |domain| or a name below it (never below an IP address).
bool CookieDomainMatches(std::string_view host, std::string_view domain);
bool CookiePathMatches(std::string_view request_path, std::string_view cookie_path);
// The path a cookie without a Path gets: the request path up to its last "/".
std::string DefaultCookiePath(std::string_view request_path);

// Whether |cookie| goes with a request to |url|.
bool CookieMatches(const HttpCookie& cookie, const CookieURL& url);

}  // namespace platform::http

#endif  // PLATFORM_HTTP_HTTP_COOKIE_H_
