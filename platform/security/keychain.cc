#include "platform/security/keychain.h"

#include <memory>

#include "core/log/qlogger.h"
#include "platform/foundation/app_folders.h"
#include "platform/security/fallback_keychain.h"
#include "platform/security/file_keychain.h"
#include "platform/security/secret_service_keychain.h"

namespace platform::security {
namespace {

constexpr char kKeychainTag[] = "platform.security";

Keychain* MakeDefault() {
  std::string why;
  if (std::unique_ptr<SecretServiceKeychain> service = SecretServiceKeychain::Open(&why)) {
    // A service without a usable default collection (a fresh keyring has
    // no "login" one) refuses items: they go to the file then.
    auto* keychain = new FallbackKeychain(
        std::move(service), std::make_unique<FileKeychain>(FileKeychain::DefaultPath()));
    qinfo(kKeychainTag) << "Keychain: " << keychain->description();
    return keychain;
  }
  auto* file = new FileKeychain(FileKeychain::DefaultPath());
  qinfo(kKeychainTag) << "Keychain: no Secret Service (" << why << "), using " << file->description();
  return file;
}

}  // namespace

Keychain& Keychain::Default() {
  // Never destroyed: the store may be used while the process exits.
  static Keychain* keychain = MakeDefault();
  return *keychain;
}

const char* KeychainItemClassName(KeychainItemClass itemClass) {
  switch (itemClass) {
    case KeychainItemClass::kGenericPassword:
      return "genp";
  }
  return "genp";
}

const char* KeychainAccessibilityName(KeychainAccessibility accessibility) {
  switch (accessibility) {
    case KeychainAccessibility::kWhenUnlocked:
      return "when-unlocked";
    case KeychainAccessibility::kAfterFirstUnlock:
      return "after-first-unlock";
    case KeychainAccessibility::kAfterFirstUnlockThisDeviceOnly:
      return "after-first-unlock-this-device-only";
  }
  return "when-unlocked";
}

}  // namespace platform::security
