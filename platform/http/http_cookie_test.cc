/*
 * Checks the rules for single cookies, without a jar: ParseSetCookie turns one "Set-Cookie" line
 * and the URL it came from into a cookie or nothing, and ParseCookieDate, the domain and path
 * matchers, DefaultCookiePath and CookieURL::From are the pieces tested on their own. Most of it
 * is tables, with a row for each input and the result it must give. The current time is passed in
 * as kNow, so computed expiries can be compared exactly.
 */
#include "platform/http/http_cookie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace platform::http {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// The table's Expires of 15 Nov 2023 08:00 is 9 h 46 min 40 s after this, so it is neither past
// nor near the 400-day limit.
const WallTime kNow = WallTime(seconds(1'700'000'000));  // 2023-11-14 22:13:20 UTC

// Uses EXPECT, since ASSERT cannot be used in a function that returns a value. For a URL that is
// not accepted it reports the failure and returns an empty CookieURL, so the optional is not read
// while empty.
CookieURL CookieUrl(const std::string& text) {
  std::optional<CookieURL> url = CookieURL::From(text);
  EXPECT_TRUE(url) << text;
  return url.value_or(CookieURL{});
}

// Both source URLs matter: |api| is plain http on an IP address, for the rows on Secure and on
// parent domains of addresses; |site| is https with a path of several folders, where the default
// path is /a/b.
TEST(HttpCookieTest, SetCookieLinesAreReadOrIgnoredAsTheRulesSay) {
  const std::string api = "http://127.0.0.1:8080/app-api/quorvel/auth/login";
  const std::string site = "https://www.example.test/a/b/page";
  // A row with |kept| false needs no more fields. In the others the defaults describe a host-only
  // cookie without an expiry, so an ignored attribute shows as an unchanged default: Max-Age=1e9
  // leaves |expires| empty. An expiry that is not in the future is expected as WallTime::min(),
  // not as the date sent. The row past 4096 bytes has a one-letter name and 4096 bytes of value,
  // 4097 together.
  struct Case {
    const char* what;
    std::string from;
    std::string line;
    bool kept;
    std::string name = "", value = "", domain = "", path = "";
    bool hostOnly = true, secure = false, httpOnly = false;
    std::optional<WallTime> expires = std::nullopt;
  } cases[] = {
      {"a login's session cookie", api, "qsid=0f3a; Path=/app-api/quorvel/; HttpOnly; Max-Age=60",
       true, "qsid", "0f3a", "127.0.0.1", "/app-api/quorvel/", true, false, true,
       kNow + seconds(60)},
      {"no path: the request's folder", site, "a=1", true, "a", "1", "www.example.test", "/a/b"},
      {"a path not beginning with / is the default", site, "a=1; Path=x", true, "a", "1",
       "www.example.test", "/a/b"},
      {"blanks around name and value go", site, "  a = 1 2 ;secure", true, "a", "1 2",
       "www.example.test", "/a/b", true, true},
      {"an empty value is a value", site, "a=", true, "a", "", "www.example.test", "/a/b"},
      {"quotes stay", site, "a=\"x\"", true, "a", "\"x\"", "www.example.test", "/a/b"},
      {"attribute names in any case", site, "a=1; DOMAIN=Example.TEST; pAtH=/; HTTPONLY", true, "a",
       "1", "example.test", "/", false, false, true},
      {"a leading dot of the domain goes", site, "a=1; Domain=.example.test", true, "a", "1",
       "example.test", "/a/b", false},
      {"the host itself as domain", site, "a=1; Domain=www.example.test", true, "a", "1",
       "www.example.test", "/a/b", false},
      {"an empty domain is no domain", site, "a=1; Domain=", true, "a", "1", "www.example.test",
       "/a/b", true},
      {"Expires as RFC 1123", site, "a=1; Expires=Wed, 15 Nov 2023 08:00:00 GMT", true, "a", "1",
       "www.example.test", "/a/b", true, false, false,
       WallTime(std::chrono::sys_days(std::chrono::year(2023) / 11 / 15) + hours(8))},
      {"Max-Age wins over Expires", site, "a=1; Max-Age=10; Expires=Wed, 15 Nov 2023 08:00:00 GMT",
       true, "a", "1", "www.example.test", "/a/b", true, false, false, kNow + seconds(10)},
      {"a past expiry is kept as expired", site, "a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", true,
       "a", "1", "www.example.test", "/a/b", true, false, false, WallTime::min()},
      {"Max-Age 0 expires", site, "a=1; Max-Age=0", true, "a", "1", "www.example.test", "/a/b",
       true, false, false, WallTime::min()},
      {"a negative Max-Age expires", site, "a=1; Max-Age=-5", true, "a", "1", "www.example.test",
       "/a/b", true, false, false, WallTime::min()},
      {"a Max-Age that is no number is ignored", site, "a=1; Max-Age=1e9", true, "a", "1",
       "www.example.test", "/a/b"},
      {"a huge Max-Age ends after 400 days", site, "a=1; Max-Age=99999999999999999999999", true,
       "a", "1", "www.example.test", "/a/b", true, false, false, kNow + hours(24 * 400)},
      {"a far Expires ends after 400 days", site, "a=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT",
       true, "a", "1", "www.example.test", "/a/b", true, false, false, kNow + hours(24 * 400)},
      {"an unreadable Expires is ignored", site, "a=1; Expires=soon", true, "a", "1",
       "www.example.test", "/a/b"},
      {"unknown attributes are ignored", site, "a=1; SameSite=Lax; Priority=High", true, "a", "1",
       "www.example.test", "/a/b"},
      {"an empty name", site, "=1", false},
      {"no = at all", site, "justaname", false},
      {"a control character in the value", site, std::string("a=1\x01"), false},
      {"a name and value past 4096 bytes", site, "a=" + std::string(4096, 'v'), false},
      {"a domain of another site", site, "a=1; Domain=other.test", false},
      {"a domain below the host", site, "a=1; Domain=x.www.example.test", false},
      {"a bare top-level domain", site, "a=1; Domain=test", false},
      {"a domain that only ends like the host", site, "a=1; Domain=ample.test", false},
      {"a parent domain of an IP address", api, "a=1; Domain=0.0.1", false},
      {"Secure from plain http", api, "a=1; Secure", false},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, which would otherwise show the same source line for each
    // row.
    SCOPED_TRACE(c.what);
    std::optional<HttpCookie> got = ParseSetCookie(c.line, CookieUrl(c.from), kNow);
    // ASSERT ends the whole test here, so rows after a wrong one are not run; the checks below go
    // on after a mismatch.
    ASSERT_EQ(got.has_value(), c.kept);
    // A line that was rightly refused has no cookie to compare.
    if (!got) continue;
    EXPECT_EQ(got->name, c.name);
    EXPECT_EQ(got->value, c.value);
    EXPECT_EQ(got->domain, c.domain);
    EXPECT_EQ(got->path, c.path);
    // True when the line named no domain. Naming the host itself gives the same |domain| but false
    // here.
    EXPECT_EQ(got->hostOnly, c.hostOnly);
    EXPECT_EQ(got->secure, c.secure);
    EXPECT_EQ(got->httpOnly, c.httpOnly);
    EXPECT_EQ(got->expires, c.expires);
    // The age comes from the time passed in, also when the cookie is already expired.
    EXPECT_EQ(got->created, kNow);
  }
}

// Dates come in three common layouts, and the parser must also take loose ones: any case,
// one-digit times, no weekday, no zone.
TEST(HttpCookieTest, DatesInTheFormsServersSend) {
  // Builds the expected instant from its parts in UTC, to the second.
  const auto at = [](int y, unsigned m, unsigned d, int h, int min, int s) {
    return std::chrono::sys_days(std::chrono::year(y) / m / d) + hours(h) +
           std::chrono::minutes(min) + seconds(s);
  };
  // Two-digit years split between 69 and 94: "69" is read as 2069 and "94" as 1994. The refused
  // rows cover a day the month lacks (29 Feb 2023), an hour of 24, a day of 32, a year too early
  // (1600), and a missing year or day.
  struct Case {
    const char* text;
    std::optional<std::chrono::sys_seconds> when;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", at(1994, 11, 6, 8, 49, 37)},
      {"Sunday, 06-Nov-94 08:49:37 GMT", at(1994, 11, 6, 8, 49, 37)},
      {"Sun Nov  6 08:49:37 1994", at(1994, 11, 6, 8, 49, 37)},
      {"6 november 2030 8:9:7", at(2030, 11, 6, 8, 9, 7)},
      {"06 Nov 69 00:00:00", at(2069, 11, 6, 0, 0, 0)},
      {"29 Feb 2024 12:00:00 GMT", at(2024, 2, 29, 12, 0, 0)},
      {"29 Feb 2023 12:00:00 GMT", std::nullopt},
      {"06 Nov 1994 24:00:00", std::nullopt},
      {"32 Nov 1994 08:49:37", std::nullopt},
      {"06 Nov 1600 08:49:37", std::nullopt},
      {"06 Nov 08:49:37", std::nullopt},
      {"Nov 1994 08:49:37", std::nullopt},
      {"", std::nullopt},
  };
  // Compares optionals, so a date read where none is expected fails as well as a wrong date.
  for (const Case& c : cases) EXPECT_EQ(ParseCookieDate(c.text), c.when) << c.text;
}

// The request's host or path is the first argument and the cookie's the second; swapping them
// changes the answer.
TEST(HttpCookieTest, DomainAndPathMatching) {
  EXPECT_TRUE(CookieDomainMatches("www.example.test", "example.test"));
  EXPECT_TRUE(CookieDomainMatches("example.test", "example.test"));
  // A common ending is not enough: the character before it has to be a dot, and here it is "d".
  EXPECT_FALSE(CookieDomainMatches("badexample.test", "example.test"));
  EXPECT_FALSE(CookieDomainMatches("example.test", "www.example.test"));
  // By the rule for names this would match, as a dot comes before "0.0.1"; addresses match only
  // when equal.
  EXPECT_FALSE(CookieDomainMatches("10.0.0.1", "0.0.1"));

  // A cookie path matches a request path that equals it, or that goes on from it at a slash. So
  // /app-api/quorvel covers /app-api/quorvel/stories/list but not /app-api/quorvelx, and with its
  // final slash it does not cover the bare /app-api/quorvel.
  struct PathCase {
    const char* request;
    const char* cookie;
    bool match;
  } paths[] = {
      {"/app-api/quorvel/stories/list", "/app-api/quorvel/", true},
      {"/app-api/quorvel/stories/list", "/app-api/quorvel", true},
      {"/app-api/quorvel", "/app-api/quorvel", true},
      {"/app-api/quorvel", "/app-api/quorvel/", false},
      {"/app-api/quorvelx", "/app-api/quorvel", false},
      {"/media/a", "/app-api/quorvel/", false},
      {"/anything", "/", true},
  };
  for (const PathCase& p : paths) {
    EXPECT_EQ(CookiePathMatches(p.request, p.cookie), p.match) << p.request << " " << p.cookie;
  }
  EXPECT_EQ(DefaultCookiePath("/"), "/");
  // Cutting at the last slash would leave nothing, so the result is "/"; in /a/b/c the cut leaves
  // /a/b.
  EXPECT_EQ(DefaultCookiePath("/login"), "/");
  EXPECT_EQ(DefaultCookiePath("/a/b/c"), "/a/b");

  // What of a URL the rules see.
  CookieURL url = CookieUrl("HTTPS://user:pw@WWW.Example.TEST:8443/a/b?x=1#f");
  EXPECT_TRUE(url.secure);
  // Lower case, and without the user information and the port: a cookie's domain is compared with
  // this text.
  EXPECT_EQ(url.host, "www.example.test");
  // The query and the fragment are not part of the path that cookies are matched against.
  EXPECT_EQ(url.path, "/a/b");
  // The brackets stay, so the colons inside the address are not taken for the start of the port.
  EXPECT_EQ(CookieUrl("http://[::1]:80").host, "[::1]");
  // A URL with a query but no path gets "/".
  EXPECT_EQ(CookieUrl("http://h?x").path, "/");
  // Refused in turn: a scheme other than http or https, an empty host, and text without a scheme.
  EXPECT_FALSE(CookieURL::From("ftp://h/x"));
  EXPECT_FALSE(CookieURL::From("http:///x"));
  EXPECT_FALSE(CookieURL::From("no url"));
}

}  // namespace
}  // namespace platform::http
