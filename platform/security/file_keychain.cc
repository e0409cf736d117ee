/*
 * Keeps items in a JSON object whose "items" array is read whole, changed in memory and written
 * back whole. Each operation takes the mutex, then the file lock, then calls ReadItems; add and
 * remove finish with WriteItems. The mutex orders threads that share one object, and the file lock
 * orders separate objects and processes on the same path. Data is held as Base64, because a JSON
 * string cannot carry arbitrary bytes.
 */
#include "platform/security/file_keychain.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "core/log/qlogger.h"
#include "platform/foundation/app_folders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/base64.h"

namespace platform::security {
namespace {

using Json = nlohmann::json;
constexpr char kFileKeychainTag[] = "platform.security";

// "a/b.json" gives "a", and a bare file name gives the current folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Holds an exclusive advisory lock for as long as the object lives.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    // The lock sits on a file of its own: one taken on the store would stay with the old inode
    // once a write replaced it. O_CLOEXEC stops a program started by exec from inheriting the
    // descriptor and prolonging the lock.
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // A signal can interrupt the wait, which is then taken up again.
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    // Closing the descriptor releases the lock; the lock file itself stays on disk.
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time and end the lock early.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// All three fields must be equal, with no wildcards; a field missing from the item counts as an
// empty string.
bool Matches(const Json& item, const KeychainQuery& query) {
  return item.value("class", "") == KeychainItemClassName(query.itemClass) &&
         item.value("service", "") == query.service && item.value("account", "") == query.account;
}

// The items of the file; none when it exists but cannot be read or is not a
// keychain file (then it is left alone rather than overwritten).
std::optional<Json> ReadItems(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // No file yet means an empty keychain, which lets the first add create it. Other errors make
    // the callers stop before they write.
    if (errno == ENOENT) return Json::array();
    return std::nullopt;
  }
  // Tests the group and other bits: 0644 leaves 044 and is corrected, 0600 leaves 0.
  if ((st.st_mode & 077) != 0) {
    qwarn(kFileKeychainTag) << "Keychain file was readable by others; made private again";
    if (chmod(path.c_str(), 0600) != 0) return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  try {
    Json json = Json::parse(text.str());
    if (!json.is_object() || !json.contains("items") || !json["items"].is_array()) {
      return std::nullopt;
    }
    Json items = Json::array();
    for (const Json& item : json["items"]) {
      // Entries without string data are passed over, so copyMatching can take "data" as a string
      // unchecked. The next write leaves them out of the file as well.
      if (item.is_object() && item.contains("data") && item["data"].is_string()) {
        items.push_back(item);
      }
    }
    return items;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool WriteItems(const std::string& path, const Json& items) {
  Json file = {{"items", items}};
  return foundation::WriteFileAtomically(path, file.dump(), 0600);
}

}  // namespace

FileKeychain::FileKeychain(std::string path) : path_(std::move(path)) {
  const std::string folder = FolderOf(path_);
  // Fails when the folder exists, which is expected; the chmod then tightens a folder made earlier
  // with a wider mode. Neither result is checked here: if the folder is missing, add and remove
  // return kKeychainIO because the lock file cannot be opened.
  mkdir(folder.c_str(), 0700);
  chmod(folder.c_str(), 0700);
}

std::string FileKeychain::DefaultPath() {
  return foundation::ApplicationSupportDirectory() + "/Keychain/keychain.json";
}

std::string FileKeychain::description() const { return "the private file " + path_; }

KeychainStatus FileKeychain::copyMatching(const KeychainQuery& query, std::string* data) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Unlike add and remove, a lookup goes on when the lock file cannot be opened, as it writes no
  // items back.
  FileLock file_lock(path_);
  std::optional<Json> items = ReadItems(path_);
  if (!items) return kKeychainIO;
  for (const Json& item : *items) {
    if (!Matches(item, query)) continue;
    std::optional<std::string> bytes = foundation::Base64Decode(item["data"].get<std::string>());
    if (!bytes) return kKeychainIO;
    // |data| is touched only on success. A caller passing null still gets kKeychainIO for an item
    // whose Base64 is damaged, since decoding comes first.
    if (data != nullptr) *data = std::move(*bytes);
    return kKeychainSuccess;
  }
  return kKeychainItemNotFound;
}

KeychainStatus FileKeychain::add(const KeychainQuery& query, std::string_view data,
                                 KeychainAccessibility accessibility) {
  std::lock_guard<std::mutex> lock(mutex_);
  FileLock file_lock(path_);
  // Without the lock, another process could write between this read and the write below, and its
  // change would be lost.
  if (!file_lock.held()) return kKeychainIO;
  std::optional<Json> items = ReadItems(path_);
  if (!items) return kKeychainIO;
  for (const Json& item : *items) {
    if (Matches(item, query)) return kKeychainDuplicateItem;
  }
  // The list of string-keyed pairs becomes one JSON object. "accessible" is only recorded: neither
  // Matches nor copyMatching looks at it.
  items->push_back({{"class", KeychainItemClassName(query.itemClass)},
                    {"service", query.service},
                    {"account", query.account},
                    {"accessible", KeychainAccessibilityName(accessibility)},
                    {"data", foundation::Base64Encode(data)}});
  return WriteItems(path_, *items) ? kKeychainSuccess : kKeychainIO;
}

KeychainStatus FileKeychain::remove(const KeychainQuery& query) {
  std::lock_guard<std::mutex> lock(mutex_);
  FileLock file_lock(path_);
  if (!file_lock.held()) return kKeychainIO;
  std::optional<Json> items = ReadItems(path_);
  if (!items) return kKeychainIO;
  Json kept = Json::array();
  for (const Json& item : *items) {
    if (!Matches(item, query)) kept.push_back(item);
  }
  // Equal sizes mean nothing matched, so the file is not rewritten.
  if (kept.size() == items->size()) return kKeychainItemNotFound;
  return WriteItems(path_, kept) ? kKeychainSuccess : kKeychainIO;
}

}  // namespace platform::security
