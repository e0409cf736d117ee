#include "core/proto/src/db/raw_store_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

namespace core::stn {
namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;

void AppendHex(const unsigned char* bytes, size_t size, std::string& out) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xf];
  }
}

std::string DerivedStoreKey(const std::string& passphrase, const unsigned char (&salt)[kSaltBytes],
                            int rounds) {
  unsigned char key[kKeyBytes];
  if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()), salt,
                             sizeof(salt), rounds > 0 ? rounds : kStoreKeyDerivationRounds,
                             sizeof(key), key) != 1) {
    OPENSSL_cleanse(key, sizeof(key));
    return std::string();
  }
  std::string raw;
  raw.reserve(3 + 2 * (kKeyBytes + kSaltBytes));
  raw += "x'";
  AppendHex(key, sizeof(key), raw);
  AppendHex(salt, sizeof(salt), raw);
  raw += "'";
  OPENSSL_cleanse(key, sizeof(key));
  return raw;
}

}  // namespace

std::string RawStoreKey(const std::string& path, const std::string& passphrase, int rounds) {
  unsigned char salt[kSaltBytes];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  const ssize_t read = pread(fd, salt, sizeof(salt), 0);
  close(fd);
  if (read != static_cast<ssize_t>(sizeof(salt))) return std::string();
  return DerivedStoreKey(passphrase, salt, rounds);
}

std::string NewStoreKey(const std::string& passphrase, int rounds) {
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, sizeof(salt)) != 1) return std::string();
  return DerivedStoreKey(passphrase, salt, rounds);
}

}  // namespace core::stn
