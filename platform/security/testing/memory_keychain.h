// A keychain in memory for tests, which can also be made to fail.
#ifndef PLATFORM_SECURITY_TESTING_MEMORY_KEYCHAIN_H_
#define PLATFORM_SECURITY_TESTING_MEMORY_KEYCHAIN_H_

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/security/keychain.h"

namespace platform::security {

// Keeps items in a vector and answers as a real store would, while letting a test choose a failure
// and count the calls. Each operation locks mutex_, counts itself and then looks at failure_, so a
// failing call is counted but changes neither the items nor the caller's data. An add refuses a
// query that is already held, so a query has at most one item.
class MemoryKeychain : public Keychain {
 public:
  struct Item {
    KeychainQuery query;
    std::string data;
    // Kept for tests to look at through items(); it plays no part in matching.
    KeychainAccessibility accessibility;
  };

  KeychainStatus copyMatching(const KeychainQuery& query, std::string* data) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++copies_;
    if (failure_) return *failure_;
    for (const Item& item : items_) {
      // Equality covers the class, service and account.
      if (!(item.query == query)) continue;
      if (data != nullptr) *data = item.data;
      return kKeychainSuccess;
    }
    return kKeychainItemNotFound;
  }
  KeychainStatus add(const KeychainQuery& query, std::string_view data,
                     KeychainAccessibility accessibility) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++adds_;
    if (failure_) return *failure_;
    for (const Item& item : items_) {
      if (item.query == query) return kKeychainDuplicateItem;
    }
    items_.push_back({query, std::string(data), accessibility});
    return kKeychainSuccess;
  }
  KeychainStatus remove(const KeychainQuery& query) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++removes_;
    if (failure_) return *failure_;
    const size_t before = items_.size();
    std::erase_if(items_, [&](const Item& item) { return item.query == query; });
    // An unchanged size means that nothing matched.
    return items_.size() == before ? kKeychainItemNotFound : kKeychainSuccess;
  }
  std::string description() const override { return "memory"; }

  // Every operation answers |status| (none: works again).
  void setFailure(std::optional<KeychainStatus> status) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An optional keeps "no failure" apart from a forced status of 0, which would make operations
    // report success without doing anything.
    failure_ = status;
  }
  std::vector<Item> items() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so a test can look through it after the lock is released.
    return items_;
  }
  int copies() const { return copies_; }
  int adds() const { return adds_; }
  int removes() const { return removes_; }

 private:
  mutable std::mutex mutex_;
  std::vector<Item> items_;
  std::optional<KeychainStatus> failure_;
  int copies_ = 0;
  int adds_ = 0;
  int removes_ = 0;
};

}  // namespace platform::security

#endif  // PLATFORM_SECURITY_TESTING_MEMORY_KEYCHAIN_H_
