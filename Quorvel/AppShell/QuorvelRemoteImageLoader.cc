/*
 * Answers a request for a picture from the memory cache when it can, and otherwise downloads it,
 * decodes it in the session's callback and hands the result over on the main queue. The cache and
 * its generation counter are read and changed there, without a lock. Each download remembers the
 * generation it began under, and clearCache moves the counter on, so a late answer can tell that
 * it must not refill the cache.
 */
#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"

#include <utility>

#include "Quorvel/APIClient/QuorvelURL.h"
#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "platform/dispatch/global_queues.h"
#include "platform/graphics/image_codec.h"

namespace {

QuorvelLoaderSessionConfiguration SessionConfiguration(
    const QuorvelRemoteImageLoader::Configuration& configuration) {
  QuorvelLoaderSessionConfiguration session;
  session.timeoutIntervalForRequest = configuration.timeoutIntervalForRequest;
  session.timeoutIntervalForResource = configuration.timeoutIntervalForResource;
  return session;
}

}  // namespace

const std::shared_ptr<QuorvelRemoteImageLoader>& QuorvelRemoteImageLoader::shared() {
  static auto* loader = new std::shared_ptr<QuorvelRemoteImageLoader>(create());
  return *loader;
}

std::shared_ptr<QuorvelRemoteImageLoader> QuorvelRemoteImageLoader::create(
    const Configuration& configuration) {
  return std::make_shared<QuorvelRemoteImageLoader>(configuration);
}

QuorvelRemoteImageLoader::QuorvelRemoteImageLoader(const Configuration& configuration)
    : image_cache_(configuration.cacheTotalCostLimit),
      session_(SessionConfiguration(configuration)),
      max_decoded_pixels_(configuration.maxDecodedPixels) {}

std::shared_ptr<platform::http::HttpTask> QuorvelRemoteImageLoader::loadImage(
    const std::optional<std::string>& urlString, Completion completion) {
  const std::string trimmed = QuorvelTrimmed(urlString.value_or(""));
  if (trimmed.empty()) {
    completion(nullptr);
    return nullptr;
  }
  std::optional<QuorvelURLParts> parts = QuorvelURLSplit(trimmed);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
    completion(nullptr);
    return nullptr;
  }
  if (Image cached = image_cache_.objectForKey(trimmed)) {
    completion(cached);
    return nullptr;
  }

  // Copied before the request starts: a load begun under generation 0 finds 1 after a clearCache
  // and answers with no image.
  const int64_t generation = cache_generation_;
  // Weak, so a download under way does not keep the loader alive. This needs a loader owned by a
  // shared_ptr, as create makes it.
  std::weak_ptr<QuorvelRemoteImageLoader> weak = weak_from_this();
  platform::dispatch::Queue* main = &platform::dispatch::MainQueue();
  platform::http::HttpRequest request;
  request.url = trimmed;
  return session_.dataTask(
      std::move(request),
      [weak, main, generation, trimmed, max_pixels = max_decoded_pixels_,
       completion = std::move(completion)](platform::http::HttpResult result) mutable {
        Image image;
        if (result.ok() && result.response.statusCode >= 200 && result.response.statusCode <= 299 &&
            !result.body.empty()) {
          // Decoded before the hop, so the main queue's block only has to store and answer.
          // Failures leave the image null.
          image = platform::uikit::ImageWithDataFitting(result.body, max_pixels, 1.0);
        }
        main->Async([weak, generation, trimmed, completion = std::move(completion), image] {
          std::shared_ptr<QuorvelRemoteImageLoader> loader = weak.lock();
          if (!loader || loader->cache_generation_ != generation) {
            completion(nullptr);
            return;
          }
          // Only a real image is stored, so a failed address is requested again next time.
          if (image) loader->image_cache_.setObject(image, trimmed);
          completion(image);
        });
      });
}

void QuorvelRemoteImageLoader::clearCache() {
  ++cache_generation_;
  image_cache_.removeAllObjects();
}
