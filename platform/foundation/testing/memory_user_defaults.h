// User defaults that live in memory only, for tests.
#ifndef PLATFORM_FOUNDATION_TESTING_MEMORY_USER_DEFAULTS_H_
#define PLATFORM_FOUNDATION_TESTING_MEMORY_USER_DEFAULTS_H_

#include <map>
#include <mutex>
#include <string>

#include "platform/foundation/user_defaults.h"

namespace platform::foundation {

// Keeps the values in a map behind one mutex, so calls from several threads take turns. The typed
// getters of the base class work on top of object() and need nothing here.
class MemoryUserDefaults : public UserDefaults {
 public:
  std::optional<DefaultsValue> object(const std::string& key) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    // The copy is made before the lock is released, so a later set cannot change what the caller
    // holds.
    return it->second;
  }
  void set(const std::string& key, DefaultsValue value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = std::move(value);
  }
  void removeObject(const std::string& key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.erase(key);
  }

  // A snapshot of one moment; later changes do not show in it.
  DefaultsValue::Dictionary all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }

 private:
  // Mutable because the const readers lock it too.
  mutable std::mutex mutex_;
  DefaultsValue::Dictionary values_;
};

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_TESTING_MEMORY_USER_DEFAULTS_H_
