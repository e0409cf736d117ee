/*
 * Turns a media address into a local file. loadMedia trims and checks the address, derives the
 * cache path from it and answers at once if something is there; otherwise it downloads through
 * session_. The result arrives on a global queue, where StoreDownload writes a temporary file and
 * renames it into place, and the completion then runs on the main queue. cache_generation_,
 * guarded by files_mutex_, is read before the transfer and compared on storing and again before
 * answering, so a clearCache in between turns the answer into none.
 */
#include "Quorvel/AppShell/Loaders/QuorvelRemoteMediaLoader.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "Quorvel/APIClient/QuorvelURL.h"
#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/app_folders.h"

namespace fs = std::filesystem;

namespace {

// The longest file name the file systems we run on take, in bytes.
constexpr size_t kMaxFileNameBytes = 255;

// The standard alphabet contains '/', which would split a file name into folders, so '/' and '+'
// are replaced by '_' and '-' and the '=' padding is dropped.
std::string Base64URL(const unsigned char* bytes, size_t length) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock appends: 10 bytes need 4 * 4 + 1 = 17. The count it returns leaves the NUL
  // out, so the resize below cuts it off.
  std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), bytes,
                                static_cast<int>(length));
  encoded.resize(written > 0 ? static_cast<size_t>(written) : 0);
  std::string out;
  out.reserve(encoded.size());
  for (char c : encoded) {
    if (c == '=') continue;
    out.push_back(c == '/' ? '_' : c == '+' ? '-' : c);
  }
  return out;
}

// The 32 bytes of a SHA-256 digest come out as 43 characters once the padding is gone. A failed
// digest gives an empty string.
std::string Sha256Base64URL(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    return "";
  }
  return Base64URL(digest, length);
}

bool IsLetterOrNumber(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }

// |text| cut to at most |bytes| bytes without splitting a character.
std::string CutToBytes(const std::string& text, size_t bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t at = 0;
  while (at < length) {
    int32_t next = at;
    UChar32 c;
    // U8_NEXT steps over a whole sequence, so the cut falls between characters: "äb" cut to 2
    // bytes keeps "ä", cut to 1 byte keeps nothing.
    U8_NEXT(data, next, length, c);
    if (static_cast<size_t>(next) > bytes) break;
    at = next;
  }
  return text.substr(0, static_cast<size_t>(at));
}

}  // namespace

const std::shared_ptr<QuorvelRemoteMediaLoader>& QuorvelRemoteMediaLoader::shared() {
  static auto* loader = new std::shared_ptr<QuorvelRemoteMediaLoader>(create());
  return *loader;
}

// Loaders have to be owned by a shared_ptr: loadMedia relies on weak_from_this, and with an empty
// weak pointer no download would be stored.
std::shared_ptr<QuorvelRemoteMediaLoader> QuorvelRemoteMediaLoader::create(
    const Configuration& configuration) {
  return std::make_shared<QuorvelRemoteMediaLoader>(configuration);
}

namespace {

std::string CacheDirectoryFor(const QuorvelRemoteMediaLoader::Configuration& configuration) {
  if (!configuration.cacheDirectory.empty()) return configuration.cacheDirectory;
  return (fs::path(platform::foundation::CachesDirectory()) / "Quorvel" / "Media").string();
}

QuorvelLoaderSessionConfiguration MediaSessionConfiguration(
    const QuorvelRemoteMediaLoader::Configuration& configuration) {
  QuorvelLoaderSessionConfiguration session;
  session.timeoutIntervalForRequest = configuration.timeoutIntervalForRequest;
  session.timeoutIntervalForResource = configuration.timeoutIntervalForResource;
  session.maxBodyBytes = configuration.maxFileBytes;
  return session;
}

}  // namespace

QuorvelRemoteMediaLoader::QuorvelRemoteMediaLoader(const Configuration& configuration)
    : cache_directory_(CacheDirectoryFor(configuration)),
      session_(MediaSessionConfiguration(configuration)) {
  // A failure here is not reported; StoreDownload creates the folder again and gives up on its
  // download if that fails.
  std::error_code ignored;
  fs::create_directories(cache_directory_, ignored);
}

std::string QuorvelRemoteMediaLoader::NormalizedExtension(
    const std::optional<std::string>& preferredExtension) {
  const std::string& given = preferredExtension ? *preferredExtension : std::string("media");
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // The first call only measures and leaves a buffer overflow in status, hence the reset before
  // the second. Malformed UTF-8 becomes U+FFFD, which is neither letter nor number and so is
  // dropped further down.
  u_strFromUTF8WithSub(nullptr, 0, &units, given.data(), static_cast<int32_t>(given.size()), 0xFFFD,
                       nullptr, &status);
  std::vector<UChar> utf16(static_cast<size_t>(units) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), units + 1, &units, given.data(),
                       static_cast<int32_t>(given.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return "media";

  status = U_ZERO_ERROR;
  // Lower-casing can change the length, so the result is measured again and gets a buffer of its
  // own.
  int32_t lowered = u_strToLower(nullptr, 0, utf16.data(), units, "", &status);
  std::vector<UChar> lower(static_cast<size_t>(lowered) + 1);
  status = U_ZERO_ERROR;
  lowered = u_strToLower(lower.data(), lowered + 1, utf16.data(), units, "", &status);
  if (U_FAILURE(status)) return "media";

  std::string out;
  for (int32_t i = 0; i < lowered;) {
    UChar32 c;
    U16_NEXT(lower.data(), i, lowered, c);
    // Dots and slashes go as well, so the extension cannot add a path step: "../x" becomes "x".
    if (!IsLetterOrNumber(c)) continue;
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, c, error);
    if (!error) out.append(buffer, static_cast<size_t>(length));
  }
  return out.empty() ? "media" : out;
}

std::string QuorvelRemoteMediaLoader::CacheFileName(
    const std::string& trimmedURLString, const std::optional<std::string>& preferredExtension) {
  std::string extension = NormalizedExtension(preferredExtension);
  std::string name = Base64URL(reinterpret_cast<const unsigned char*>(trimmedURLString.data()),
                               trimmedURLString.size());
  // Signed addresses can be far longer than a file name may be; their digest
  // names them instead.
  if (name.size() + 1 + extension.size() > kMaxFileNameBytes) {
    name = Sha256Base64URL(trimmedURLString);
    if (name.size() + 1 + extension.size() > kMaxFileNameBytes) {
      // Beside a digest name of 43 bytes and the dot, 255 - 43 - 1 = 211 bytes are left for the
      // extension.
      extension = CutToBytes(extension, kMaxFileNameBytes - name.size() - 1);
    }
  }
  return name + "." + extension;
}

std::string QuorvelRemoteMediaLoader::cachedFileURL(
    const std::string& trimmedURLString,
    const std::optional<std::string>& preferredExtension) const {
  return (fs::path(cache_directory_) / CacheFileName(trimmedURLString, preferredExtension))
      .string();
}

std::shared_ptr<platform::http::HttpTask> QuorvelRemoteMediaLoader::loadMedia(
    const std::optional<std::string>& urlString,
    const std::optional<std::string>& preferredExtension, Completion completion) {
  const std::string trimmed = QuorvelTrimmed(urlString.value_or(""));
  std::optional<QuorvelURLParts> parts;
  if (!trimmed.empty()) parts = QuorvelURLSplit(trimmed);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
    completion(std::nullopt);
    return nullptr;
  }
  std::string destination = cachedFileURL(trimmed, preferredExtension);
  std::error_code error;
  // symlink_status looks at the entry itself, so a link counts as present whatever it points to.
  if (fs::exists(fs::symlink_status(destination, error))) {
    completion(destination);
    return nullptr;
  }

  int64_t generation;
  {
    // Read before the transfer starts, so that a clear at any later moment makes this number
    // stale.
    std::lock_guard<std::mutex> lock(files_mutex_);
    generation = cache_generation_;
  }
  // A running download does not keep the loader alive; if the loader is gone by the end, nothing
  // is stored and the answer is none.
  std::weak_ptr<QuorvelRemoteMediaLoader> weak = weak_from_this();
  platform::dispatch::Queue* main = &platform::dispatch::MainQueue();
  platform::http::HttpRequest request;
  request.url = trimmed;
  return session_.dataTask(
      std::move(request), [weak, main, generation, destination,
                           completion = std::move(completion)](platform::http::HttpResult result) {
        bool stored = false;
        if (result.ok() && result.response.statusCode >= 200 && result.response.statusCode <= 299) {
          if (auto loader = weak.lock()) {
            stored = loader->StoreDownload(result.body, destination, generation);
          }
        }
        main->Async([weak, generation, destination, completion, stored] {
          bool current = false;
          // A clear can run between the storing and this block. Without the second comparison the
          // completion would get the path of a file already removed.
          if (auto loader = weak.lock()) {
            std::lock_guard<std::mutex> lock(loader->files_mutex_);
            current = loader->cache_generation_ == generation;
          }
          completion(stored && current ? std::optional<std::string>(destination) : std::nullopt);
        });
      });
}

bool QuorvelRemoteMediaLoader::StoreDownload(const std::string& body,
                                             const std::string& destination, int64_t generation) {
  std::error_code error;
  const fs::path folder = fs::path(destination).parent_path();
  fs::create_directories(folder, error);
  if (error) return false;

  // Written beside the cache under a hidden name, then moved into place, so a
  // cache file is always whole.
  std::string temporary = (folder / ".download-XXXXXX").string();
  // mkstemp replaces the X's with a unique ending, so two downloads of the same address write to
  // separate files. The leading dot makes clearCache pass over a file still being written.
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  size_t written = 0;
  while (written < body.size()) {
    ssize_t n = write(fd, body.data() + written, body.size() - written);
    // write may take only part of the body, so the loop goes on from where it stopped. An
    // interrupted call is repeated; another error, or no progress, leaves written short and the
    // file is discarded.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool complete = written == body.size();
  close(fd);
  if (!complete) {
    unlink(temporary.c_str());
    return false;
  }

  // Taken only after the writing, so that a large body does not block clearCache or loadMedia.
  // Comparison and rename share one hold of the lock, so no clear can slip in between them.
  std::lock_guard<std::mutex> lock(files_mutex_);
  bool stored = cache_generation_ == generation;
  // An overlapping download of the same address may have stored its file first; it is replaced. If
  // the entry cannot be removed, as with a folder that is not empty, this download counts as not
  // stored.
  if (stored && fs::exists(fs::symlink_status(destination, error))) {
    stored = fs::remove(destination, error) && !error;
  }
  if (stored) {
    fs::rename(temporary, destination, error);
    stored = !error;
  }
  if (!stored) unlink(temporary.c_str());
  return stored;
}

int QuorvelRemoteMediaLoader::clearCache() {
  std::lock_guard<std::mutex> lock(files_mutex_);
  // Raised before the folder is read, so that downloads under way are voided even if listing it
  // fails.
  ++cache_generation_;
  std::error_code error;
  fs::directory_iterator entries(cache_directory_, error);
  if (error) return 0;
  // Collected first and removed afterwards, because whether an iterator notices changes made to
  // its folder meanwhile is unspecified.
  std::vector<fs::path> listed;
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    if (!name.empty() && name[0] != '.') listed.push_back(entries->path());
  }
  int removed = 0;
  for (const fs::path& path : listed) {
    std::error_code failed;
    // remove_all counts everything below the path and returns the largest value on an error, so
    // its result is only tested and each listed entry adds one.
    if (fs::remove_all(path, failed) > 0 && !failed) ++removed;
  }
  return removed;
}
