// Keychain items in the Secret Service of the session bus (libsecret), in
// its default collection, one item per class, service and account. The
// session bus is the process's (DBUS_SESSION_BUS_ADDRESS), fixed at its first
// use.
#ifndef PLATFORM_SECURITY_SECRET_SERVICE_KEYCHAIN_H_
#define PLATFORM_SECURITY_SECRET_SERVICE_KEYCHAIN_H_

#include <memory>
#include <mutex>
#include <string>

#include "platform/security/keychain.h"

namespace platform::security {

class SecretServiceKeychain : public Keychain {
 public:
  // Opens the Secret Service of the session bus. Null, with |why| telling the
  // reason, when there is no bus or the bus offers no Secret Service.
  static std::unique_ptr<SecretServiceKeychain> Open(std::string* why);
  ~SecretServiceKeychain() override;

  KeychainStatus copyMatching(const KeychainQuery& query, std::string* data) override;
  KeychainStatus add(const KeychainQuery& query, std::string_view data,
                     KeychainAccessibility accessibility) override;
  KeychainStatus remove(const KeychainQuery& query) override;
  std::string description() const override;

  struct Connection;

 private:
  explicit SecretServiceKeychain(std::unique_ptr<Connection> connection);

  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace platform::security

#endif  // PLATFORM_SECURITY_SECRET_SERVICE_KEYCHAIN_H_
