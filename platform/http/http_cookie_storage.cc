/*
 * Keeps the cookie jar in memory and mirrors the cookies that have an expiry to a JSON file. Each
 * public operation on the jar takes mutex_ and calls SyncLocked before touching cookies_, so the
 * list belongs to the file path currently in use; the methods ending in Locked expect the mutex to
 * be held. Storing parses each header with ParseSetCookie, replaces the cookie in the same slot,
 * enforces the size limits and saves at most once per call.
 */
#include "platform/http/http_cookie_storage.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "core/log/qlogger.h"
#include "platform/foundation/app_folders.h"
#include "platform/foundation/atomic_file.h"

namespace platform::http {
namespace {

using Json = nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;
constexpr char kCookieTag[] = "platform.http";

// Name, domain and path identify a cookie; the jar holds at most one for each such triple.
bool SameSlot(const HttpCookie& a, const HttpCookie& b) {
  return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

// Requires an expiry, since it is dereferenced unchecked; SaveLocked skips cookies without one.
// Expiry is kept in seconds and creation in milliseconds, so that creation order survives a reload
// more finely.
Json ToJson(const HttpCookie& c) {
  return {{"name", c.name},
          {"value", c.value},
          {"domain", c.domain},
          {"hostOnly", c.hostOnly},
          {"path", c.path},
          {"secure", c.secure},
          {"httpOnly", c.httpOnly},
          {"expires", std::chrono::floor<seconds>(*c.expires).time_since_epoch().count()},
          {"created", std::chrono::floor<milliseconds>(c.created).time_since_epoch().count()}};
}

// A missing key or a wrong type throws inside and gives none, so one bad entry costs only itself.
std::optional<HttpCookie> FromJson(const Json& j) {
  try {
    HttpCookie c;
    c.name = j.at("name").get<std::string>();
    c.value = j.at("value").get<std::string>();
    c.domain = j.at("domain").get<std::string>();
    c.hostOnly = j.at("hostOnly").get<bool>();
    c.path = j.at("path").get<std::string>();
    c.secure = j.at("secure").get<bool>();
    c.httpOnly = j.at("httpOnly").get<bool>();
    const int64_t expires = j.at("expires").get<int64_t>();
    const int64_t created = j.at("created").get<int64_t>();
    // Times a system clock cannot hold are no cookie this jar wrote.
    constexpr int64_t kLatestSecond = int64_t{1} << 33;
    // 2^33 seconds still fits a clock counting nanoseconds in 64 bits, so the conversions below
    // cannot overflow. created is in milliseconds, hence the division.
    if (c.name.empty() || c.domain.empty() || c.path.empty() || expires <= 0 ||
        expires > kLatestSecond || created < 0 || created / 1000 > kLatestSecond) {
      return std::nullopt;
    }
    c.expires = WallTime(seconds(expires));
    c.created = WallTime(milliseconds(created));
    return c;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

HTTPCookieStorage::HTTPCookieStorage(std::function<std::string()> file) : file_(std::move(file)) {}

HTTPCookieStorage& HTTPCookieStorage::Shared() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit. The path
  // is asked for again at each sync, not fixed here.
  static HTTPCookieStorage* shared = new HTTPCookieStorage(
      [] { return foundation::AppRootDirectory() + "/Library/Cookies/Cookies.json"; });
  return *shared;
}

// Reads the file only when the path differs from the one last loaded, which includes the first
// call. A changed path discards the cookies in memory. An empty path means a jar that lives in
// memory alone.
void HTTPCookieStorage::SyncLocked() {
  const std::string file = file_ ? file_() : std::string();
  if (loaded_file_ == file) return;
  loaded_file_ = file;
  cookies_.clear();
  if (file.empty()) return;
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) return;
  std::stringstream text;
  text << in.rdbuf();
  // The false argument makes a syntax error return a discarded value instead of throwing.
  const Json json = Json::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object() || !json.contains("cookies") ||
      !json.at("cookies").is_array()) {
    qwarn(kCookieTag) << "the cookie file could not be read; starting without cookies";
    return;
  }
  for (const Json& entry : json.at("cookies")) {
    std::optional<HttpCookie> cookie = FromJson(entry);
    if (!cookie || cookies_.size() >= kMaxCookies) continue;
    // For duplicate slots in the file the later entry wins.
    std::erase_if(cookies_, [&](const HttpCookie& c) { return SameSlot(c, *cookie); });
    cookies_.push_back(std::move(*cookie));
  }
}

// Writes the whole list anew each time, and does nothing until SyncLocked has set a path that is
// not empty.
void HTTPCookieStorage::SaveLocked() {
  if (!loaded_file_ || loaded_file_->empty()) return;
  const std::string& file = *loaded_file_;
  Json list = Json::array();
  for (const HttpCookie& c : cookies_) {
    if (!c.expires) continue;
    Json entry = ToJson(c);
    // A value that is not UTF-8 cannot be written as it is: it ends with
    // the process, as a cookie without an expiry does.
    try {
      (void)entry.dump();
    } catch (const Json::exception&) {
      continue;
    }
    list.push_back(std::move(entry));
  }
  std::error_code ec;
  if (list.empty()) {
    // With nothing to keep, the file goes away rather than staying with old cookies; a file that
    // is already absent is no error.
    std::filesystem::remove(file, ec);
    return;
  }
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  // Only a folder created just now is narrowed to its owner; an existing one keeps its mode.
  if (std::filesystem::create_directories(folder, ec)) ::chmod(folder.c_str(), 0700);
  std::string error;
  const std::string text =
      Json{{"cookies", list}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (!foundation::WriteFileAtomically(file, text, 0600, &error)) {
    qwarn(kCookieTag) << "the cookies could not be written: " << error;
  }
}

void HTTPCookieStorage::DropExpiredLocked(WallTime now) {
  std::erase_if(cookies_, [&](const HttpCookie& c) { return c.expiredAt(now); });
}

void HTTPCookieStorage::storeCookies(const std::string& url, const HeaderList& headers,
                                     WallTime now) {
  std::optional<CookieURL> from = CookieURL::From(url);
  if (!from) return;
  std::lock_guard<std::mutex> lock(mutex_);
  SyncLocked();
  bool persistent_changed = false;
  for (const auto& [name, value] : headers) {
    // The length is checked first because std::equal reads as many characters of the literal as
    // name has.
    if (name.size() != 10 ||
        !std::equal(name.begin(), name.end(), "set-cookie", [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      continue;
    }
    std::optional<HttpCookie> cookie = ParseSetCookie(value, *from, now);
    if (!cookie) continue;
    for (auto it = cookies_.begin(); it != cookies_.end(); ++it) {
      if (!SameSlot(*it, *cookie)) continue;
      // A replacement keeps the first creation time, and so its place in the header order and in
      // the eviction by age.
      cookie->created = it->created;
      persistent_changed |= it->expires.has_value();
      cookies_.erase(it);
      break;
    }
    // An expired cookie has already done its work by removing the old one in its slot.
    if (cookie->expiredAt(now)) continue;
    persistent_changed |= cookie->expires.has_value();
    // Copied before the move below empties the cookie, as the count by domain still needs it.
    const std::string domain = cookie->domain;
    cookies_.push_back(std::move(*cookie));
    // Servers are not trusted to keep their cookies few.
    auto oldest_first = [](const HttpCookie& a, const HttpCookie& b) {
      return a.created < b.created;
    };
    if (std::count_if(cookies_.begin(), cookies_.end(), [&](const HttpCookie& c) {
          return c.domain == domain;
        }) > static_cast<std::ptrdiff_t>(kMaxPerDomain)) {
      // The cookie just added belongs to this domain, so the search finds at least one and oldest
      // is not end() when it is erased.
      auto oldest = cookies_.end();
      for (auto it = cookies_.begin(); it != cookies_.end(); ++it) {
        if (it->domain == domain && (oldest == cookies_.end() || oldest_first(*it, *oldest))) {
          oldest = it;
        }
      }
      persistent_changed |= oldest->expires.has_value();
      cookies_.erase(oldest);
    }
    if (cookies_.size() > kMaxCookies) {
      auto oldest = std::min_element(cookies_.begin(), cookies_.end(), oldest_first);
      persistent_changed |= oldest->expires.has_value();
      cookies_.erase(oldest);
    }
  }
  // Adding or losing only cookies without an expiry leaves the file's content the same, so the
  // write is skipped.
  if (persistent_changed) {
    DropExpiredLocked(now);
    SaveLocked();
  }
}

std::optional<std::string> HTTPCookieStorage::cookieHeader(const std::string& url, WallTime now) {
  std::optional<CookieURL> to = CookieURL::From(url);
  if (!to) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  SyncLocked();
  // Pointers into cookies_ hold because the lock is kept and the list is not changed until the
  // header is built.
  std::vector<const HttpCookie*> matching;
  for (const HttpCookie& c : cookies_) {
    if (!c.expiredAt(now) && CookieMatches(c, *to)) matching.push_back(&c);
  }
  if (matching.empty()) return std::nullopt;
  // Longer paths come first, then older cookies: "/docs" goes before "/" whatever their ages.
  std::stable_sort(matching.begin(), matching.end(), [](const HttpCookie* a, const HttpCookie* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->created < b->created;
  });
  std::string header;
  for (const HttpCookie* c : matching) {
    if (!header.empty()) header += "; ";
    header += c->name + "=" + c->value;
  }
  return header;
}

std::vector<HttpCookie> HTTPCookieStorage::cookies(WallTime now) {
  std::lock_guard<std::mutex> lock(mutex_);
  SyncLocked();
  std::vector<HttpCookie> out;
  for (const HttpCookie& c : cookies_) {
    if (!c.expiredAt(now)) out.push_back(c);
  }
  return out;
}

void HTTPCookieStorage::removeAllCookies() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Sets loaded_file_ if this is the first call; without it SaveLocked would return early and
  // leave the file on disk to be loaded later.
  SyncLocked();
  cookies_.clear();
  SaveLocked();
}

}  // namespace platform::http
