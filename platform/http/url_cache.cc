/*
 * Keeps a map of answers by URL, a list of URLs in storing order and a running byte total, all
 * guarded by one mutex. Each entry holds its own place in the list, so removal needs no search
 * there.
 */
#include "platform/http/url_cache.h"

namespace platform::http {
namespace {

// Counts the text of URL, body and headers; container overhead is left out.
size_t SizeOf(const std::string& url, const CachedResponse& response) {
  size_t bytes = url.size() + response.body.size();
  for (const auto& [name, value] : response.response.headers) bytes += name.size() + value.size();
  return bytes;
}

}  // namespace

URLCache& URLCache::Shared() {
  static URLCache* cache = new URLCache();
  return *cache;
}

std::optional<CachedResponse> URLCache::cachedResponse(const std::string& url) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(url);
  if (it == entries_.end()) return std::nullopt;
  return it->second.response;
}

// The caller holds mutex_. The map entry is erased last because its size and list position are
// read from it first.
void URLCache::RemoveLocked(std::map<std::string, Entry>::iterator it) {
  bytes_ -= it->second.bytes;
  oldest_first_.erase(it->second.age);
  entries_.erase(it);
}

void URLCache::storeCachedResponse(const std::string& url, CachedResponse response) {
  const size_t bytes = SizeOf(url, response);
  std::lock_guard<std::mutex> lock(mutex_);
  // The old answer goes even when the new one proves too large to keep.
  if (auto it = entries_.find(url); it != entries_.end()) RemoveLocked(it);
  if (bytes > capacity_) return;
  while (bytes_ + bytes > capacity_ && !oldest_first_.empty()) {
    RemoveLocked(entries_.find(oldest_first_.front()));
  }
  oldest_first_.push_back(url);
  entries_[url] = Entry{std::move(response), bytes, std::prev(oldest_first_.end())};
  bytes_ += bytes;
}

void URLCache::removeCachedResponse(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = entries_.find(url); it != entries_.end()) RemoveLocked(it);
}

void URLCache::removeAllCachedResponses() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  oldest_first_.clear();
  bytes_ = 0;
}

size_t URLCache::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

size_t URLCache::currentBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

}  // namespace platform::http
