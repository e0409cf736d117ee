/*
 * Keeps the user defaults as one JSON file that several threads and processes may use at once. A
 * read compares the file's signature with the one last seen and loads the file again only when
 * they differ. A change takes the mutex and then the lock file, rereads, edits the dictionary and
 * replaces the file in one step. ToJson and FromJson carry the kinds across, with a marker for
 * bytes, which JSON lacks.
 */
#include "platform/foundation/file_user_defaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/base64.h"

namespace platform::foundation {
namespace {

using Json = nlohmann::json;

// An object with this as its only key stands for bytes. Real keys that begin with "$" are saved
// with one more, so a caller's own "$data" becomes "$$data" and is not mistaken for the marker.
constexpr char kDataKey[] = "$data";

std::optional<Json> ToJson(const DefaultsValue& value) {
  switch (value.kind()) {
    case DefaultsValue::Kind::kBool:
      return Json(*value.asBool());
    case DefaultsValue::Kind::kInteger:
      return Json(*value.asInteger());
    case DefaultsValue::Kind::kReal:
      // JSON has no way to write NaN or infinity.
      if (!std::isfinite(*value.asReal())) return std::nullopt;
      return Json(*value.asReal());
    case DefaultsValue::Kind::kString:
      return Json(*value.asString());
    case DefaultsValue::Kind::kData:
      return Json::object({{kDataKey, Base64Encode(*value.asData())}});
    case DefaultsValue::Kind::kArray: {
      Json array = Json::array();
      for (const DefaultsValue& item : *value.asArray()) {
        // An item that cannot be written is left out and later ones move up: 1, NaN, 2 is saved as
        // 1, 2.
        if (std::optional<Json> json = ToJson(item)) array.push_back(std::move(*json));
      }
      return array;
    }
    case DefaultsValue::Kind::kDictionary: {
      Json object = Json::object();
      for (const auto& [key, item] : *value.asDictionary()) {
        std::optional<Json> json = ToJson(item);
        if (!json) continue;
        object[!key.empty() && key[0] == '$' ? "$" + key : key] = std::move(*json);
      }
      return object;
    }
  }
  return std::nullopt;
}

std::optional<DefaultsValue> FromJson(const Json& json) {
  switch (json.type()) {
    case Json::value_t::boolean:
      return DefaultsValue(json.get<bool>());
    case Json::value_t::number_integer:
      return DefaultsValue(json.get<int64_t>());
    // The parser gives non-negative whole numbers this type, so an ordinary 5 arrives here and not
    // in the case above. Numbers past INT64_MAX do not fit the integer kind and give none.
    case Json::value_t::number_unsigned: {
      const uint64_t n = json.get<uint64_t>();
      if (n > uint64_t(INT64_MAX)) return std::nullopt;
      return DefaultsValue(static_cast<int64_t>(n));
    }
    case Json::value_t::number_float:
      return DefaultsValue(json.get<double>());
    case Json::value_t::string:
      return DefaultsValue(json.get<std::string>());
    case Json::value_t::array: {
      DefaultsValue::Array array;
      for (const Json& item : json) {
        if (std::optional<DefaultsValue> value = FromJson(item)) array.push_back(std::move(*value));
      }
      return DefaultsValue(std::move(array));
    }
    case Json::value_t::object: {
      if (json.size() == 1 && json.contains(kDataKey)) {
        const Json& text = json[kDataKey];
        if (!text.is_string()) return std::nullopt;
        std::optional<std::string> bytes = Base64Decode(text.get<std::string>());
        // None here makes the enclosing array or dictionary skip just this entry.
        if (!bytes) return std::nullopt;
        return DefaultsValue::FromBytes(std::move(*bytes));
      }
      DefaultsValue::Dictionary dictionary;
      for (const auto& [key, item] : json.items()) {
        std::optional<DefaultsValue> value = FromJson(item);
        if (!value) continue;
        // Takes off the one "$" that ToJson added: "$$a" becomes "$a" again.
        dictionary[!key.empty() && key[0] == '$' ? key.substr(1) : key] = std::move(*value);
      }
      return DefaultsValue(std::move(dictionary));
    }
    default:
      return std::nullopt;
  }
}

std::string DefaultsFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Holds an exclusive lock on |path| + ".lock" while alive; without the lock
// file (a read-only folder) the change goes on unlocked and its write fails.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    // The lock is on a separate file because each save renames a new file over the defaults; a
    // lock on the old one would not hold back a process that opens the new one.
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // A signal can interrupt the wait, so it is taken up again.
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

bool FileUserDefaults::Signature::operator==(const Signature& other) const {
  // Size and time alone can agree for two quick saves of equal length; the inode helps tell them
  // apart, since each save brings in a new file.
  return exists == other.exists && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

FileUserDefaults::FileUserDefaults(std::string path) : path_(std::move(path)) {
  // Creates the last folder level only. The result is not examined, as the folder usually exists
  // already.
  mkdir(DefaultsFolderOf(path_).c_str(), 0700);
}

std::string FileUserDefaults::Encode(const DefaultsValue::Dictionary& values) {
  // A dictionary always converts to an object, even if all its entries are dropped, so the
  // optional holds a value.
  std::optional<Json> json = ToJson(DefaultsValue(values));
  // A text that is not UTF-8 is kept with its bad bytes replaced, not lost.
  return json->dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<DefaultsValue::Dictionary> FileUserDefaults::Decode(const std::string& text) {
  try {
    Json json = Json::parse(text);
    if (!json.is_object()) return std::nullopt;
    std::optional<DefaultsValue> value = FromJson(json);
    // A file whose whole content is the marker object decodes to bytes, which is no dictionary, so
    // the kind is checked again after conversion.
    if (!value || value->asDictionary() == nullptr) return std::nullopt;
    return *value->asDictionary();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

FileUserDefaults::Signature FileUserDefaults::Stat() const {
  Signature signature;
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) return signature;
  signature.exists = true;
  signature.inode = st.st_ino;
  signature.size = st.st_size;
  signature.modified = st.st_mtim;
  return signature;
}

void FileUserDefaults::ReloadLocked() const {
  // Taken before the file is read. If another process replaces the file in between, the stored
  // signature is the older one and the next read loads again; taken afterwards, it would hide that
  // change.
  signature_ = Stat();
  loaded_ = true;
  values_.clear();
  if (!signature_.exists) return;
  std::ifstream in(path_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (std::optional<DefaultsValue::Dictionary> values = Decode(text.str())) {
    values_ = std::move(*values);
  }
}

void FileUserDefaults::ReloadIfChangedLocked() const {
  // Needs mutex_ held, like ReloadLocked, since both touch the cached values.
  if (!loaded_ || !(Stat() == signature_)) ReloadLocked();
}

std::optional<DefaultsValue> FileUserDefaults::object(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  ReloadIfChangedLocked();
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // Returns a copy, because the stored value may change as soon as the mutex is released.
  return it->second;
}

template <typename F>
void FileUserDefaults::Change(F change) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The mutex covers this object's threads and the file lock covers other processes and other
  // objects on the same path. It is held from the reread to the end of the write.
  FileLock file_lock(path_);
  // Always rereads, whatever the signature says. If another process has saved "b" since the last
  // read, setting "a" here writes both keys back and does not lose "b".
  ReloadLocked();
  if (!change(values_)) return;
  if (WriteFileAtomically(path_, Encode(values_), 0600)) {
    // Records this object's own save while the lock is still held, so the next read does not load
    // the file again for nothing.
    signature_ = Stat();
  } else {
    loaded_ = false;  // the file still holds what it held: read it again next time
  }
}

void FileUserDefaults::set(const std::string& key, DefaultsValue value) {
  Change([&](DefaultsValue::Dictionary& values) {
    // Moving out of the captured value is fine because Change calls the function at most once.
    values[key] = std::move(value);
    return true;
  });
}

void FileUserDefaults::removeObject(const std::string& key) {
  // Removing an absent key erases nothing and returns false, so the file is not rewritten.
  Change([&](DefaultsValue::Dictionary& values) { return values.erase(key) > 0; });
}

}  // namespace platform::foundation
