// User defaults kept in one JSON file, shared with other processes of the
// same user: every change re-reads the file under an exclusive lock (a lock
// file beside it), so changes made elsewhere are not lost, and replaces it
// atomically (mode 0600: it holds the user's data); every read picks up a
// file changed by another process. A missing or unreadable file reads as
// empty; a change then writes a new one.
//
// In the file, Booleans, integers, reals, texts and arrays are plain JSON; a
// dictionary is an object whose keys starting with "$" get one more "$"; a
// data object is {"$data": its Base64}. Reals that JSON cannot hold (NaN,
// infinities) are not kept.
#ifndef PLATFORM_FOUNDATION_FILE_USER_DEFAULTS_H_
#define PLATFORM_FOUNDATION_FILE_USER_DEFAULTS_H_

#include <sys/types.h>

#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "platform/foundation/user_defaults.h"

namespace platform::foundation {

class FileUserDefaults : public UserDefaults {
 public:
  // The folder of |path| is made (mode 0700) when missing.
  explicit FileUserDefaults(std::string path);

  std::optional<DefaultsValue> object(const std::string& key) const override;
  void set(const std::string& key, DefaultsValue value) override;
  void removeObject(const std::string& key) override;

  const std::string& path() const { return path_; }

  // The file's text for these values, and back (none when it is not such a
  // file); for the fuzzer and tests.
  static std::string Encode(const DefaultsValue::Dictionary& values);
  static std::optional<DefaultsValue::Dictionary> Decode(const std::string& text);

 private:
  struct Signature {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Signature& other) const;
  };
  Signature Stat() const;
  void ReloadIfChangedLocked() const;
  void ReloadLocked() const;
  // Applies |change| to the values read afresh under the file lock and writes
  // them back.
  template <typename F>
  void Change(F change);

  const std::string path_;
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable Signature signature_;
  mutable DefaultsValue::Dictionary values_;
};

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_FILE_USER_DEFAULTS_H_
