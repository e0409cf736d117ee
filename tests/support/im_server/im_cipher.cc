/*
 * Turns payloads into ciphertext and back, and wraps bytes as Base64, without keeping any state
 * between calls. Encrypt puts the hour counter in front of the data and Decrypt splits it off
 * again, both through one shared EVP pass that differs only in its direction flag. Failures come
 * back as an empty string from Encrypt and as nullopt from the decoding functions.
 */
#include "tests/support/im_server/im_cipher.h"

#include <openssl/evp.h>

#include <memory>

namespace qtest::im {
namespace {

constexpr int64_t kHourEpoch = 1514736000;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Yields exactly 16 bytes, the AES-128 key size: "abc" gets 13 zero bytes appended, and a 20-byte
// key loses its last 4.
std::string KeyBlock(const std::string& key) {
  std::string block = key.substr(0, 16);
  block.resize(16, '\0');
  return block;
}

// One whole EVP pass; nothing when any step fails.
std::optional<std::string> Run(bool encrypt, const std::string& key, const std::string& in) {
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (ctx == nullptr) return std::nullopt;
  std::string block = KeyBlock(key);
  const auto* k = reinterpret_cast<const unsigned char*>(block.data());
  // The key block is passed twice, as key and as initialisation vector, so equal plaintext in the
  // same hour gives equal ciphertext.
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, k, encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  // Padding adds at most one block, so 16 spare bytes are enough in either direction; the real
  // length is set after the final step.
  std::string out(in.size() + 16, '\0');
  int written = 0;
  int last = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1) {
    return std::nullopt;
  }
  out.resize(static_cast<size_t>(written + last));
  return out;
}

}  // namespace

// The subtraction is done modulo 2^32, so a time before the epoch wraps instead of going negative:
// second 0 gives 2780231296 / 3600 = 772286.
uint32_t HourCounter(int64_t unix_seconds) {
  return static_cast<uint32_t>(static_cast<uint32_t>(unix_seconds) -
                               static_cast<uint32_t>(kHourEpoch)) /
         3600u;
}

std::string Encrypt(const std::string& key, const std::string& data, int64_t unix_seconds) {
  if (data.empty()) return std::string();
  uint32_t hour = HourCounter(unix_seconds);
  std::string plain;
  // Lowest byte first: hour 0x00012345 is written as 45 23 01 00.
  for (int i = 0; i < 4; ++i) plain.push_back(static_cast<char>((hour >> (8 * i)) & 0xFF));
  plain += data;
  // EVP's own padding is PKCS#7 over the whole block run, as the peer expects.
  return Run(true, key, plain).value_or(std::string());
}

std::optional<Decrypted> Decrypt(const std::string& key, const std::string& ciphertext) {
  if (ciphertext.empty() || ciphertext.size() % 16 != 0) return std::nullopt;
  std::optional<std::string> plain = Run(false, key, ciphertext);
  // Fewer than 4 bytes cannot hold the hour counter, and substr(4) below would throw on them.
  if (!plain || plain->size() < 4) return std::nullopt;
  Decrypted result;
  for (int i = 0; i < 4; ++i) {
    result.hour |= static_cast<uint32_t>(static_cast<unsigned char>((*plain)[i])) << (8 * i);
  }
  result.data = plain->substr(4);
  return result;
}

std::string Base64Encode(const std::string& bytes) {
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: 4 input bytes need 8
  // characters and a buffer of 9.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> Base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the bytes that the "=" padding stands for.
  size_t pad = 0;
  if (text.back() == '=') ++pad;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++pad;
  // For "Zg==" the decoder reports 3 bytes; taking off the 2 padding characters leaves the single
  // byte "f".
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace qtest::im
