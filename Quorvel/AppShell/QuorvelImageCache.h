// The memory cache of decoded images, keyed by address text. Each image costs
// the bytes of its bitmap; past the cost limit the images used longest ago go
// first. Used on the main queue only.
#ifndef QUORVEL_APPSHELL_QUORVELIMAGECACHE_H_
#define QUORVEL_APPSHELL_QUORVELIMAGECACHE_H_

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/graphics/image.h"

class QuorvelImageCache {
 public:
  using Image = std::shared_ptr<platform::uikit::UIImage>;

  explicit QuorvelImageCache(size_t totalCostLimit) : total_cost_limit_(totalCostLimit) {}

  // The image under |key|, which becomes the one used last; null when absent.
  Image objectForKey(const std::string& key);
  // Replaces what |key| held. An image costlier than the whole limit is not kept.
  void setObject(const Image& image, const std::string& key);
  void removeAllObjects();

  size_t count() const { return entries_.size(); }
  size_t totalCost() const { return total_cost_; }
  size_t totalCostLimit() const { return total_cost_limit_; }

  // What keeping |image| costs.
  static size_t CostOf(const platform::uikit::UIImage& image);

 private:
  using Entry = std::pair<std::string, Image>;

  void Remove(std::list<Entry>::iterator it);

  const size_t total_cost_limit_;
  size_t total_cost_ = 0;
  // Used last at the front.
  std::list<Entry> order_;
  std::unordered_map<std::string, std::list<Entry>::iterator> entries_;
};

#endif  // QUORVEL_APPSHELL_QUORVELIMAGECACHE_H_
