// The payload cipher as the IM test server applies it, written on OpenSSL's
// EVP interface: AES-128-CBC with the key as its own initialisation vector,
// over a little-endian hour counter, the data and PKCS#7 padding. Also the
// standard Base64 the short link and the login token are wrapped in.
#ifndef TESTS_SUPPORT_IM_SERVER_IM_CIPHER_H_
#define TESTS_SUPPORT_IM_SERVER_IM_CIPHER_H_

#include <cstdint>
#include <optional>
#include <string>

namespace qtest::im {

// Hours since 2017-12-31 16:00:00 UTC of |unix_seconds|.
uint32_t HourCounter(int64_t unix_seconds);

// |key| is padded with zero bytes to 16 or cut to 16. Empty data cannot be
// encrypted: the result is empty then.
std::string Encrypt(const std::string& key, const std::string& data, int64_t unix_seconds);

struct Decrypted {
  std::string data;
  uint32_t hour = 0;  // the sender's hour counter
};
// Nothing when the ciphertext is not whole blocks or its padding is wrong.
std::optional<Decrypted> Decrypt(const std::string& key, const std::string& ciphertext);

std::string Base64Encode(const std::string& bytes);
// Nothing for text that is not standard Base64 with "=" padding.
std::optional<std::string> Base64Decode(const std::string& text);

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_CIPHER_H_
