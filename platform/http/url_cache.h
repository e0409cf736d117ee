// The response cache of the shared HTTP session: whole answers by URL, kept
// in memory within a byte budget (the oldest stored go first). The session
// stores the answers a private cache may keep; emptying it
// (removeAllCachedResponses) is how a user's session leaves no answers
// behind at logout.
#ifndef PLATFORM_HTTP_URL_CACHE_H_
#define PLATFORM_HTTP_URL_CACHE_H_

#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/http/http_message.h"

namespace platform::http {

struct CachedResponse {
  HttpResponse response;
  std::string body;
};

class URLCache {
 public:
  explicit URLCache(size_t capacity_bytes = 4 * 1024 * 1024) : capacity_(capacity_bytes) {}
  URLCache(const URLCache&) = delete;
  URLCache& operator=(const URLCache&) = delete;

  // The cache of HttpSession::Shared(), never destroyed.
  static URLCache& Shared();

  // Safe from any thread.
  std::optional<CachedResponse> cachedResponse(const std::string& url) const;
  // Replaces what was kept for |url|. An answer larger than the whole budget
  // is not kept.
  void storeCachedResponse(const std::string& url, CachedResponse response);
  void removeCachedResponse(const std::string& url);
  void removeAllCachedResponses();

  size_t count() const;
  size_t currentBytes() const;

 private:
  struct Entry {
    CachedResponse response;
    size_t bytes = 0;
    std::list<std::string>::iterator age;
  };
  void RemoveLocked(std::map<std::string, Entry>::iterator it);

  const size_t capacity_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::list<std::string> oldest_first_;
  size_t bytes_ = 0;
};

}  // namespace platform::http

#endif  // PLATFORM_HTTP_URL_CACHE_H_
