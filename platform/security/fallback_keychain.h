// A keychain that keeps its items in a primary store and turns to a fallback
// store for an item the primary refuses to keep: a Secret Service whose
// default collection is missing or locked, with the app's private file
// behind it. Reads and removals reach both stores, so an item kept in either
// is found, and is gone from both once removed.
#ifndef PLATFORM_SECURITY_FALLBACK_KEYCHAIN_H_
#define PLATFORM_SECURITY_FALLBACK_KEYCHAIN_H_

#include <memory>
#include <string>

#include "platform/security/keychain.h"

namespace platform::security {

class FallbackKeychain : public Keychain {
 public:
  FallbackKeychain(std::unique_ptr<Keychain> primary, std::unique_ptr<Keychain> fallback);

  KeychainStatus copyMatching(const KeychainQuery& query, std::string* data) override;
  KeychainStatus add(const KeychainQuery& query, std::string_view data,
                     KeychainAccessibility accessibility) override;
  KeychainStatus remove(const KeychainQuery& query) override;
  std::string description() const override;

 private:
  std::unique_ptr<Keychain> primary_;
  std::unique_ptr<Keychain> fallback_;
};

}  // namespace platform::security

#endif  // PLATFORM_SECURITY_FALLBACK_KEYCHAIN_H_
