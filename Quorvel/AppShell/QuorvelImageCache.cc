/*
 * A list ordered by use holds the images, and a map finds each node by key. Lookups move a node to
 * the front, and inserts evict from the back until the new cost fits. List, map and running cost
 * change together.
 */
#include "Quorvel/AppShell/QuorvelImageCache.h"

size_t QuorvelImageCache::CostOf(const platform::uikit::UIImage& image) {
  const platform::uikit::CGImageRef& bitmap = image.CGImage();
  if (!bitmap) return 0;
  return static_cast<size_t>(bitmap->width()) * static_cast<size_t>(bitmap->height()) * 4;
}

QuorvelImageCache::Image QuorvelImageCache::objectForKey(const std::string& key) {
  auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  // Splicing relinks the node without invalidating its iterator, so the map entry stays right.
  order_.splice(order_.begin(), order_, found->second);
  return found->second->second;
}

void QuorvelImageCache::setObject(const Image& image, const std::string& key) {
  // The old entry goes first, so a null or too costly image still clears the key.
  if (auto found = entries_.find(key); found != entries_.end()) Remove(found->second);
  if (!image) return;
  const size_t cost = CostOf(*image);
  if (cost > total_cost_limit_) return;
  while (!order_.empty() && total_cost_ + cost > total_cost_limit_) {
    Remove(std::prev(order_.end()));
  }
  order_.emplace_front(key, image);
  entries_[key] = order_.begin();
  total_cost_ += cost;
}

void QuorvelImageCache::removeAllObjects() {
  order_.clear();
  entries_.clear();
  total_cost_ = 0;
}

void QuorvelImageCache::Remove(std::list<Entry>::iterator it) {
  total_cost_ -= CostOf(*it->second);
  // The key lives in the list node, so the map entry has to go before the node does.
  entries_.erase(it->first);
  order_.erase(it);
}
