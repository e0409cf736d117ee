/*
 * Reads Set-Cookie values into cookies and decides which cookies fit a request. CookieURL::From
 * first reduces a URL to scheme, host and path; ParseSetCookie checks a line against that, using
 * ParseCookieDate for Expires, and CookieMatches later applies the same domain rule, plus the path
 * rule, to a request. The functions keep no state, and the current time is passed in. Hosts and
 * domains are compared byte by byte, which works because both are lowered while parsing.
 */
#include "platform/http/http_cookie.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace platform::http {
namespace {

// Counts bytes of name and value together; going over it drops the whole cookie, whereas an
// attribute over the next limit is merely skipped.
constexpr size_t kMaxNameAndValue = 4096;
constexpr size_t kMaxAttributeValue = 1024;
// A server cannot keep a cookie here for longer than this, whatever it asks.
constexpr std::chrono::seconds kLongestLife = std::chrono::hours(24 * 400);

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 text pass through
// untouched.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string CookieLowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// The result is a view into text, so it must not outlive it; text made of blanks alone gives an
// empty view.
std::string_view CookieTrimmed(std::string_view text) {
  const char* blanks = " \t";
  const size_t start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

// Takes unsigned char because a UTF-8 byte such as 0xE6 could be negative as a plain char and
// would then count as below 0x20. A tab is let through.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIpAddress(std::string_view host) {
  // An opening bracket marks an IPv6 literal, as CookieURL::From keeps the brackets on.
  if (!host.empty() && host.front() == '[') return true;
  in_addr v4{};
  return inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1;
}

// The delimiters between the tokens of a cookie date.
bool IsDateDelimiter(unsigned char c) {
  // The colon (0x3A) is left out so that "08:49:37" stays one token, while "-" is in, so
  // "06-Nov-94" splits into three.
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Reads 1 or 2 digits from |token| at |at|; -1 when there are none.
int TwoDigits(std::string_view token, size_t& at) {
  if (at >= token.size() || !IsDigit(token[at])) return -1;
  int value = token[at++] - '0';
  if (at < token.size() && IsDigit(token[at])) value = value * 10 + (token[at++] - '0');
  return value;
}

// True when |token| is |min|..|max| digits followed by nothing or a non-digit.
bool LeadingNumber(std::string_view token, size_t min, size_t max, int& value) {
  // Reads at most one digit more than max, which keeps value small and is enough to refuse a
  // longer run: "1994" with a max of 2 stops at n = 3 and fails. value is overwritten even on
  // failure.
  size_t n = 0;
  value = 0;
  while (n < token.size() && n <= max && IsDigit(token[n])) value = value * 10 + (token[n++] - '0');
  return n >= min && n <= max && (n == token.size() || !IsDigit(token[n]));
}

// Checks the shape only, so "99:99:99" passes here and is refused by the range check in
// ParseCookieDate.
bool ParseTime(std::string_view token, int& h, int& m, int& s) {
  size_t at = 0;
  h = TwoDigits(token, at);
  if (h < 0 || at >= token.size() || token[at++] != ':') return false;
  m = TwoDigits(token, at);
  if (m < 0 || at >= token.size() || token[at++] != ':') return false;
  s = TwoDigits(token, at);
  return s >= 0 && (at == token.size() || !IsDigit(token[at]));
}

}  // namespace

std::optional<CookieURL> CookieURL::From(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::string scheme = CookieLowered(url.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const size_t authority = scheme_end + 3;
  size_t authority_end = url.find_first_of("/?#", authority);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  std::string_view host = url.substr(authority, authority_end - authority);
  // User information goes before the port is cut, since it may hold a colon too: "user:pw@host:80"
  // becomes "host:80" and then "host".
  if (const size_t at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Cuts after the bracket, because the colons inside an IPv6 literal are not port separators.
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host.empty()) return std::nullopt;

  CookieURL out;
  out.secure = scheme == "https";
  out.host = CookieLowered(host);
  if (authority_end < url.size() && url[authority_end] == '/') {
    const size_t path_end = url.find_first_of("?#", authority_end);
    // With no query or fragment path_end is npos, and substr clamps the huge length to the end of
    // the URL.
    out.path = std::string(url.substr(authority_end, path_end - authority_end));
  } else {
    out.path = "/";
  }
  return out;
}

// Gives each token to the first field still empty that it fits, so the order of the parts may
// vary. In "Sun, 06 Nov 1994 08:49:37 GMT", "Sun" fits nothing, "06" is the day, "Nov" month 11,
// and "1994" is too long for a day and so the year. Zone names are skipped and the time is taken
// as UTC.
std::optional<std::chrono::sys_seconds> ParseCookieDate(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  std::optional<int> hour, minute, second, day, month, year;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsDateDelimiter(static_cast<unsigned char>(text[at]))) ++at;
    size_t end = at;
    while (end < text.size() && !IsDateDelimiter(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view token = text.substr(at, end - at);
    at = end;
    if (token.empty()) continue;
    int h = 0, m = 0, s = 0, n = 0;
    // The time must be tried before the day: "08:49:37" starts with two digits and a non-digit, so
    // it would otherwise pass as day 8.
    if (!hour && ParseTime(token, h, m, s)) {
      hour = h;
      minute = m;
      second = s;
    } else if (!day && LeadingNumber(token, 1, 2, n)) {
      day = n;
    } else if (!month && token.size() >= 3 &&
               std::find(kMonths.begin(), kMonths.end(), CookieLowered(token.substr(0, 3))) !=
                   kMonths.end()) {
      month = static_cast<int>(
          std::find(kMonths.begin(), kMonths.end(), CookieLowered(token.substr(0, 3))) -
          kMonths.begin() + 1);
    } else if (!year && LeadingNumber(token, 2, 4, n)) {
      year = n;
    }
  }
  if (!hour || !day || !month || !year) return std::nullopt;
  int y = *year;
  // Two-digit years split at 70: 94 becomes 1994 and 37 becomes 2037. Years from 100 to 1600 stay
  // as they are and are refused below.
  if (y >= 70 && y <= 99) y += 1900;
  if (y >= 0 && y <= 69) y += 2000;
  if (y < 1601 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(y),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // Catches days the month does not have, such as 31 February, as well as day 0.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_seconds(std::chrono::sys_days(date)) + std::chrono::hours(*hour) +
         std::chrono::minutes(*minute) + std::chrono::seconds(*second);
}

bool CookieDomainMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  if (domain.empty() || host.size() <= domain.size() || IsIpAddress(host)) return false;
  // The character before the suffix must be a dot, so "a.example.com" is inside "example.com" but
  // "badexample.com" is not. The length check above keeps that index in range.
  return host.substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.';
}

bool CookiePathMatches(std::string_view request_path, std::string_view cookie_path) {
  if (request_path == cookie_path) return true;
  if (cookie_path.empty() || request_path.substr(0, cookie_path.size()) != cookie_path) {
    return false;
  }
  // Here request_path is strictly longer than cookie_path, so the index is valid. "/docs" covers
  // "/docs/a" but not "/docsx".
  return cookie_path.back() == '/' || request_path[cookie_path.size()] == '/';
}

// "/a/b" gives "/a", while "/a" gives "/", as its only slash is the first character.
std::string DefaultCookiePath(std::string_view request_path) {
  if (request_path.empty() || request_path.front() != '/') return "/";
  const size_t last = request_path.rfind('/');
  if (last == 0) return "/";
  return std::string(request_path.substr(0, last));
}

bool CookieMatches(const HttpCookie& cookie, const CookieURL& url) {
  const bool host_ok =
      cookie.hostOnly ? url.host == cookie.domain : CookieDomainMatches(url.host, cookie.domain);
  return host_ok && CookiePathMatches(url.path, cookie.path) && (!cookie.secure || url.secure);
}

std::optional<HttpCookie> ParseSetCookie(std::string_view line, const CookieURL& url,
                                         WallTime now) {
  const size_t semicolon = line.find(';');
  const std::string_view pair = line.substr(0, semicolon);
  const size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = CookieTrimmed(pair.substr(0, equals));
  const std::string_view value = CookieTrimmed(pair.substr(equals + 1));
  if (name.empty() || name.size() + value.size() > kMaxNameAndValue || HasControl(name) ||
      HasControl(value)) {
    return std::nullopt;
  }

  HttpCookie cookie;
  cookie.name = std::string(name);
  cookie.value = std::string(value);
  cookie.created = now;
  // Attributes may come in any order, so they are gathered first and weighed against each other
  // after the loop. When one is repeated, the last usable value wins.
  std::optional<std::chrono::sys_seconds> expires_at;
  std::optional<int64_t> max_age;
  std::optional<std::string> domain;
  std::optional<std::string> path;

  std::string_view rest =
      semicolon == std::string_view::npos ? std::string_view() : line.substr(semicolon + 1);
  while (!rest.empty()) {
    const size_t next = rest.find(';');
    const std::string_view av = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    const size_t eq = av.find('=');
    const std::string_view key = CookieTrimmed(av.substr(0, eq));
    const std::string_view arg =
        eq == std::string_view::npos ? std::string_view() : CookieTrimmed(av.substr(eq + 1));
    if (arg.size() > kMaxAttributeValue) continue;
    if (SameWord(key, "expires")) {
      if (auto date = ParseCookieDate(arg)) expires_at = date;
    } else if (SameWord(key, "max-age")) {
      // A malformed Max-Age is passed over as if absent, which leaves a valid Expires in force.
      if (arg.empty() || !(IsDigit(arg[0]) || arg[0] == '-')) continue;
      const std::string_view digits = arg[0] == '-' ? arg.substr(1) : arg;
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) continue;
      if (arg[0] == '-') {
        max_age = 0;
        continue;
      }
      // Anything past the longest life is the longest life; no overflow.
      int64_t seconds = 0;
      for (char c : digits) {
        // Capping at every step holds seconds to 34,560,000 (400 days), so the next multiplication
        // by ten cannot overflow however many digits follow.
        seconds = std::min<int64_t>(seconds * 10 + (c - '0'), kLongestLife.count());
      }
      max_age = seconds;
    } else if (SameWord(key, "domain")) {
      if (arg.empty()) continue;
      // ".example.com" and "example.com" mean the same. A lone "." leaves an empty domain, which
      // is treated below as no Domain at all.
      domain = CookieLowered(arg.front() == '.' ? arg.substr(1) : arg);
    } else if (SameWord(key, "path")) {
      path = arg.empty() || arg.front() != '/' ? DefaultCookiePath(url.path) : std::string(arg);
    } else if (SameWord(key, "secure")) {
      cookie.secure = true;
    } else if (SameWord(key, "httponly")) {
      cookie.httpOnly = true;
    }
  }

  // Max-Age wins over Expires; both end at the longest life.
  const auto now_s = std::chrono::floor<std::chrono::seconds>(now);
  if (max_age) {
    // The earliest time there is makes expiredAt true for whatever time the caller asks about, so
    // the cookie acts as a removal.
    cookie.expires = *max_age <= 0 ? WallTime::min() : now_s + std::chrono::seconds(*max_age);
  } else if (expires_at) {
    const std::chrono::sys_seconds latest = now_s + kLongestLife;
    cookie.expires =
        *expires_at <= now_s ? WallTime::min() : WallTime(std::min(*expires_at, latest));
  }

  if (domain && !domain->empty()) {
    // A bare name other than the host itself would reach every host under
    // a top-level domain.
    if (domain->find('.') == std::string::npos && *domain != url.host) return std::nullopt;
    // A host may name itself or a parent, so "a.example.com" can set "example.com" but not
    // "b.example.com".
    if (!CookieDomainMatches(url.host, *domain)) return std::nullopt;
    cookie.hostOnly = false;
    cookie.domain = *domain;
  } else {
    // hostOnly keeps its default of true, so CookieMatches will demand this exact host.
    cookie.domain = url.host;
  }
  cookie.path = path.value_or(DefaultCookiePath(url.path));
  // What a plain connection may set, anyone on the way may have set.
  if (cookie.secure && !url.secure) return std::nullopt;
  return cookie;
}

}  // namespace platform::http
