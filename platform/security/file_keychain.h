// Keychain items in one private file, for a session without a Secret
// Service. The file and its folder belong to the user alone (0600 and
// 0700); a file found readable by others is made private again before it is
// read. Each operation reads and writes the file under an exclusive lock, so
// processes of the app may share it; writes are atomic. The data is kept as
// is: the file's protection is its mode.
#ifndef PLATFORM_SECURITY_FILE_KEYCHAIN_H_
#define PLATFORM_SECURITY_FILE_KEYCHAIN_H_

#include <mutex>
#include <string>

#include "platform/security/keychain.h"

namespace platform::security {

class FileKeychain : public Keychain {
 public:
  explicit FileKeychain(std::string path);

  // "<Application Support>/Keychain/keychain.json"
  static std::string DefaultPath();

  KeychainStatus copyMatching(const KeychainQuery& query, std::string* data) override;
  KeychainStatus add(const KeychainQuery& query, std::string_view data,
                     KeychainAccessibility accessibility) override;
  KeychainStatus remove(const KeychainQuery& query) override;
  std::string description() const override;

  const std::string& path() const { return path_; }

 private:
  std::mutex mutex_;
  const std::string path_;
};

}  // namespace platform::security

#endif  // PLATFORM_SECURITY_FILE_KEYCHAIN_H_
