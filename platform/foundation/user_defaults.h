// The app's preferences: typed values by key (defaults_value.h). Standard()
// is the process's own, kept in a file; tests install a replacement
// (testing/memory_user_defaults.h) with ScopedStandardUserDefaults.
#ifndef PLATFORM_FOUNDATION_USER_DEFAULTS_H_
#define PLATFORM_FOUNDATION_USER_DEFAULTS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/defaults_value.h"

namespace platform::foundation {

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;

  // Safe from any thread.
  virtual std::optional<DefaultsValue> object(const std::string& key) const = 0;
  virtual void set(const std::string& key, DefaultsValue value) = 0;
  virtual void removeObject(const std::string& key) = 0;

  // The value under |key| when it is of that kind; none otherwise.
  std::optional<bool> boolValue(const std::string& key) const;
  std::optional<int64_t> integer(const std::string& key) const;
  std::optional<double> real(const std::string& key) const;
  std::optional<std::string> string(const std::string& key) const;
  std::optional<std::string> data(const std::string& key) const;
  std::optional<DefaultsValue::Array> array(const std::string& key) const;
  std::optional<DefaultsValue::Dictionary> dictionary(const std::string& key) const;

  // The installed replacement, else the process's file
  // "<Application Support>/Preferences/<bundle identifier>.json", made on
  // first use.
  static UserDefaults& Standard();
};

// While alive, UserDefaults::Standard() is |defaults|. Nests.
class ScopedStandardUserDefaults {
 public:
  explicit ScopedStandardUserDefaults(UserDefaults& defaults);
  ~ScopedStandardUserDefaults();
  ScopedStandardUserDefaults(const ScopedStandardUserDefaults&) = delete;
  ScopedStandardUserDefaults& operator=(const ScopedStandardUserDefaults&) = delete;

 private:
  UserDefaults* previous_;
};

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_USER_DEFAULTS_H_
