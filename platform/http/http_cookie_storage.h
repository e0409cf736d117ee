// The cookies an HTTP session keeps: what the responses it receives set, and
// the "Cookie" field of the requests they match. Cookies with an expiry are
// kept in a file (mode 0600: they are the user's sessions) and read back by
// the next process; cookies without one end with the process. The file's
// name is asked for on every call and the jar reads the file again when the
// name changes, so the shared jar belongs to the app home of the moment.
// Safe from any thread.
#ifndef PLATFORM_HTTP_HTTP_COOKIE_STORAGE_H_
#define PLATFORM_HTTP_HTTP_COOKIE_STORAGE_H_

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/http_cookie.h"
#include "platform/http/http_message.h"

namespace platform::http {

class HTTPCookieStorage {
 public:
  // Cookies kept in memory only.
  HTTPCookieStorage() = default;
  // Cookies with an expiry also kept in the file |file| names (none: memory
  // only); its folder is made when a cookie is first written.
  explicit HTTPCookieStorage(std::function<std::string()> file);
  HTTPCookieStorage(const HTTPCookieStorage&) = delete;
  HTTPCookieStorage& operator=(const HTTPCookieStorage&) = delete;

  // The jar of HttpSession::Shared(), in the app home's
  // "Library/Cookies/Cookies.json"; never destroyed.
  static HTTPCookieStorage& Shared();

  // Stores what every "Set-Cookie" of |headers| sets for |url|; a cookie of
  // the same name, domain and path is replaced, and an expired one removes
  // it.
  void storeCookies(const std::string& url, const HeaderList& headers,
                    WallTime now = std::chrono::system_clock::now());
  // The "Cookie" value for a request to |url|: the matching cookies, longer
  // paths first, then the older first; none when no cookie matches.
  std::optional<std::string> cookieHeader(const std::string& url,
                                          WallTime now = std::chrono::system_clock::now());
  // Every cookie not expired at |now|.
  std::vector<HttpCookie> cookies(WallTime now = std::chrono::system_clock::now());
  // Forgets every cookie, the file's too.
  void removeAllCookies();

  // At most this many cookies per domain and in all (the oldest go first).
  static constexpr size_t kMaxPerDomain = 50;
  static constexpr size_t kMaxCookies = 3000;

 private:
  // Reads the file when its name changed since the last call.
  void SyncLocked();
  void SaveLocked();
  void DropExpiredLocked(WallTime now);

  std::function<std::string()> file_;
  std::mutex mutex_;
  std::optional<std::string> loaded_file_;
  std::vector<HttpCookie> cookies_;
};

}  // namespace platform::http

#endif  // PLATFORM_HTTP_HTTP_COOKIE_STORAGE_H_
