// Fetches a message's media (voice, file, video, sticker, an image opened for
// preview) once and keeps it as a file in Caches/Quorvel/Media, named after
// its address, so players and previews get a local file. Called, and always
// answering, on the main queue: a rejected address or a file already cached
// answers before loadMedia returns (and no task is returned); a download
// answers later, once. Answers give the cache file's path, never the address.
// clearCache empties the folder and voids every download still under way, so
// what one account fetched never lands in the cache of the next.
#ifndef QUORVEL_APPSHELL_LOADERS_QUORVELREMOTEMEDIALOADER_H_
#define QUORVEL_APPSHELL_LOADERS_QUORVELREMOTEMEDIALOADER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Quorvel/AppShell/Loaders/QuorvelLoaderSession.h"
#include "platform/http/http_task.h"

class QuorvelRemoteMediaLoader : public std::enable_shared_from_this<QuorvelRemoteMediaLoader> {
 public:
  // The cache file's absolute path, or none.
  using Completion = std::function<void(std::optional<std::string> fileURL)>;

  struct Configuration {
    // Empty: Quorvel/Media in the app's caches folder.
    std::string cacheDirectory;
    platform::dispatch::Duration timeoutIntervalForRequest = std::chrono::seconds(30);
    platform::dispatch::Duration timeoutIntervalForResource = std::chrono::seconds(120);
    size_t maxFileBytes = size_t{512} << 20;
  };

  // The process's loader, made on first use and never released.
  static const std::shared_ptr<QuorvelRemoteMediaLoader>& shared();
  static std::shared_ptr<QuorvelRemoteMediaLoader> create(const Configuration& configuration);
  static std::shared_ptr<QuorvelRemoteMediaLoader> create() { return create(Configuration()); }

  std::shared_ptr<platform::http::HttpTask> loadMedia(
      const std::optional<std::string>& urlString,
      const std::optional<std::string>& preferredExtension, Completion completion);

  // Where the media of |trimmedURLString| is or would be kept; touches no file.
  std::string cachedFileURL(const std::string& trimmedURLString,
                            const std::optional<std::string>& preferredExtension) const;

  // Removes every entry of the folder but hidden ones; the number removed.
  int clearCache();

  const std::string& cacheDirectory() const { return cache_directory_; }

  // The file name the cache uses for an address and an extension.
  static std::string CacheFileName(const std::string& trimmedURLString,
                                   const std::optional<std::string>& preferredExtension);
  // The extension lower-cased with everything but letters and numbers dropped;
  // "media" when nothing is left or none is given.
  static std::string NormalizedExtension(const std::optional<std::string>& preferredExtension);

  explicit QuorvelRemoteMediaLoader(const Configuration& configuration);

 private:
  // Runs on a global queue: puts the downloaded body in place, unless a clear
  // came since the download started.
  bool StoreDownload(const std::string& body, const std::string& destination, int64_t generation);

  const std::string cache_directory_;
  QuorvelLoaderSession session_;
  // Orders clears and file moves, so that no download started before a clear
  // is left in the folder after it.
  std::mutex files_mutex_;
  int64_t cache_generation_ = 0;
};

#endif  // QUORVEL_APPSHELL_LOADERS_QUORVELREMOTEMEDIALOADER_H_
