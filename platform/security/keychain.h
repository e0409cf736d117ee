// The keychain: small secrets kept outside the process, as generic-password
// items named by class, service and account. Every operation answers a
// status: 0 on success, kKeychainItemNotFound for a copy or delete that
// matches nothing, kKeychainDuplicateItem for an add whose item exists.
//
// Default() picks the store once per process: the Secret Service when the
// session bus offers one, with a private file in Application Support for
// the items it refuses, else that file alone; the log says which. Tests use MemoryKeychain
// (testing/memory_keychain.h).
#ifndef PLATFORM_SECURITY_KEYCHAIN_H_
#define PLATFORM_SECURITY_KEYCHAIN_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::security {

using KeychainStatus = int32_t;
inline constexpr KeychainStatus kKeychainSuccess = 0;
inline constexpr KeychainStatus kKeychainParam = -50;
inline constexpr KeychainStatus kKeychainIO = -36;
inline constexpr KeychainStatus kKeychainNotAvailable = -25291;
inline constexpr KeychainStatus kKeychainDuplicateItem = -25299;
inline constexpr KeychainStatus kKeychainItemNotFound = -25300;

enum class KeychainItemClass { kGenericPassword };

// When the item may be read.
enum class KeychainAccessibility {
  kWhenUnlocked,
  kAfterFirstUnlock,
  kAfterFirstUnlockThisDeviceOnly,
};

struct KeychainQuery {
  KeychainItemClass itemClass = KeychainItemClass::kGenericPassword;
  std::string service;
  std::string account;
  bool operator==(const KeychainQuery&) const = default;
};

class Keychain {
 public:
  virtual ~Keychain() = default;

  // The data of the one item matching |query| into |data|.
  virtual KeychainStatus copyMatching(const KeychainQuery& query, std::string* data) = 0;
  virtual KeychainStatus add(const KeychainQuery& query, std::string_view data,
                             KeychainAccessibility accessibility) = 0;
  // Removes every item matching |query|.
  virtual KeychainStatus remove(const KeychainQuery& query) = 0;

  // What the log and tests call this store.
  virtual std::string description() const = 0;

  // The process's keychain (see above), made on first use.
  static Keychain& Default();
};

// Text names of the item attributes, as the stores keep them.
const char* KeychainItemClassName(KeychainItemClass itemClass);
const char* KeychainAccessibilityName(KeychainAccessibility accessibility);

}  // namespace platform::security

#endif  // PLATFORM_SECURITY_KEYCHAIN_H_
