// Feeds arbitrary "Set-Cookie" lines (one per input line) from a URL the
// input picks into a cookie jar, and checks what the jar may keep: never a
// cookie for a host the answer did not come from, a Secure one from plain
// http, an empty name, an oversized one or one that outlives the cap.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "platform/http/http_cookie.h"
#include "platform/http/http_cookie_storage.h"

namespace {

using platform::http::CookieURL;
using platform::http::HttpCookie;

constexpr const char* kUrls[] = {
    "http://127.0.0.1:8080/app-api/quorvel/auth/login",
    "https://api.example.test/app-api/quorvel/",
    "https://a.b.example.test",
    "http://[::1]/x/y/z?q=1",
    "http://localhost/",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string url = kUrls[data[0] % (sizeof(kUrls) / sizeof(kUrls[0]))];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

  platform::http::HeaderList headers;
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    headers.emplace_back("Set-Cookie", std::string(input.substr(start, end - start)));
    start = end + 1;
  }
  (void)platform::http::ParseCookieDate(input);

  platform::http::HTTPCookieStorage jar;
  jar.storeCookies(url, headers, now);
  const CookieURL from = *CookieURL::From(url);
  for (const HttpCookie& c : jar.cookies(now)) {
    if (c.name.empty() || c.name.size() + c.value.size() > 4096) abort();
    if (c.hostOnly ? c.domain != from.host
                   : !platform::http::CookieDomainMatches(from.host, c.domain)) {
      abort();
    }
    if (c.secure && !from.secure) abort();
    if (c.expires && *c.expires > now + std::chrono::hours(24 * 400)) abort();
    if (c.path.empty() || c.path.front() != '/') abort();
  }
  std::map<std::string, size_t> per_domain;
  for (const HttpCookie& c : jar.cookies(now)) {
    if (++per_domain[c.domain] > platform::http::HTTPCookieStorage::kMaxPerDomain) abort();
  }
  for (const char* to : kUrls) (void)jar.cookieHeader(to, now);
  return 0;
}
