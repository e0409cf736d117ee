// Turns image addresses (http and https only) into decoded images, keeping
// each in a memory cache under its trimmed address text. Called, and always
// answering, on the main queue: a rejected address or a cache hit answers
// before loadImage returns (and no task is returned); anything else answers
// later, once, with the image or none. clearCache empties the cache and voids
// every answer still under way.
#ifndef QUORVEL_APPSHELL_QUORVELREMOTEIMAGELOADER_H_
#define QUORVEL_APPSHELL_QUORVELREMOTEIMAGELOADER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelImageCache.h"
#include "Quorvel/AppShell/Loaders/QuorvelLoaderSession.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "platform/http/http_task.h"

class QuorvelRemoteImageLoader : public std::enable_shared_from_this<QuorvelRemoteImageLoader> {
 public:
  using Image = std::shared_ptr<platform::uikit::UIImage>;
  using Completion = std::function<void(Image)>;

  struct Configuration {
    platform::dispatch::Duration timeoutIntervalForRequest = std::chrono::seconds(15);
    platform::dispatch::Duration timeoutIntervalForResource = std::chrono::seconds(30);
    size_t cacheTotalCostLimit = size_t{96} << 20;
    // A picture of more pixels than any view shows is scaled down to this
    // while it is decoded: a small download may stand for a huge bitmap.
    int64_t maxDecodedPixels = platform::uikit::kMaxShownImagePixels;
  };

  // The process's loader, made on first use and never released.
  static const std::shared_ptr<QuorvelRemoteImageLoader>& shared();
  static std::shared_ptr<QuorvelRemoteImageLoader> create(const Configuration& configuration);
  static std::shared_ptr<QuorvelRemoteImageLoader> create() { return create(Configuration()); }

  // The returned task may be cancelled; the completion still runs once.
  std::shared_ptr<platform::http::HttpTask> loadImage(const std::optional<std::string>& urlString,
                                                      Completion completion);
  void clearCache();

  int64_t cacheGeneration() const { return cache_generation_; }
  QuorvelImageCache& imageCache() { return image_cache_; }

  explicit QuorvelRemoteImageLoader(const Configuration& configuration);

 private:
  QuorvelImageCache image_cache_;
  QuorvelLoaderSession session_;
  const int64_t max_decoded_pixels_;
  int64_t cache_generation_ = 0;
};

#endif  // QUORVEL_APPSHELL_QUORVELREMOTEIMAGELOADER_H_
