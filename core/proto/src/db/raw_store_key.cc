#include "core/proto/src/db/raw_store_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

namespace core::stn {
namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;
constexpr int kRoundsWorthAThread = 1000;

void AppendHex(const unsigned char* bytes, size_t size, std::string& out) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xf];
  }
}

// The derivation runs SHA-1's block function itself, which OpenSSL 3 offers
// only among its deprecated interfaces.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// HMAC-SHA1 with the key's two padded blocks already absorbed: each message
// of a round is the 20 bytes of the last, one block with its padding.
struct HmacSha1Pads {
  SHA_CTX inner;
  SHA_CTX outer;
};

HmacSha1Pads PadsFor(const std::string& passphrase) {
  unsigned char key[SHA_CBLOCK] = {};
  if (passphrase.size() > sizeof(key)) {
    SHA1(reinterpret_cast<const unsigned char*>(passphrase.data()), passphrase.size(), key);
  } else {
    memcpy(key, passphrase.data(), passphrase.size());
  }
  unsigned char pad[SHA_CBLOCK];
  HmacSha1Pads pads;
  for (size_t i = 0; i < sizeof(pad); ++i) pad[i] = key[i] ^ 0x36;
  SHA1_Init(&pads.inner);
  SHA1_Update(&pads.inner, pad, sizeof(pad));
  for (size_t i = 0; i < sizeof(pad); ++i) pad[i] = key[i] ^ 0x5c;
  SHA1_Init(&pads.outer);
  SHA1_Update(&pads.outer, pad, sizeof(pad));
  OPENSSL_cleanse(key, sizeof(key));
  OPENSSL_cleanse(pad, sizeof(pad));
  return pads;
}

// |block| holds a 20-byte message after a block already hashed, padded; its
// digest replaces the message.
void HashPaddedBlock(const SHA_CTX& start, unsigned char (&block)[SHA_CBLOCK]) {
  SHA_CTX c = start;
  SHA1_Transform(&c, block);
  const uint32_t h[] = {c.h0, c.h1, c.h2, c.h3, c.h4};
  for (size_t i = 0; i < 5; ++i) {
    block[4 * i] = static_cast<unsigned char>(h[i] >> 24);
    block[4 * i + 1] = static_cast<unsigned char>(h[i] >> 16);
    block[4 * i + 2] = static_cast<unsigned char>(h[i] >> 8);
    block[4 * i + 3] = static_cast<unsigned char>(h[i]);
  }
  OPENSSL_cleanse(&c, sizeof(c));
}

// Block |index| (from 1) of PBKDF2-HMAC-SHA1.
void DeriveBlock(const HmacSha1Pads& pads, const unsigned char* salt, size_t salt_size,
                 uint32_t index, int rounds, unsigned char (&out)[SHA_DIGEST_LENGTH]) {
  unsigned char block[SHA_CBLOCK] = {};
  block[SHA_DIGEST_LENGTH] = 0x80;
  constexpr unsigned kBits = (SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8;
  block[SHA_CBLOCK - 2] = kBits >> 8;
  block[SHA_CBLOCK - 1] = kBits & 0xff;
  const unsigned char be[4] = {
      static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
      static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
  SHA_CTX first = pads.inner;
  SHA1_Update(&first, salt, salt_size);
  SHA1_Update(&first, be, sizeof(be));
  SHA1_Final(block, &first);
  HashPaddedBlock(pads.outer, block);
  memcpy(out, block, sizeof(out));
  for (int round = 1; round < rounds; ++round) {
    HashPaddedBlock(pads.inner, block);
    HashPaddedBlock(pads.outer, block);
    for (size_t i = 0; i < sizeof(out); ++i) out[i] ^= block[i];
  }
  OPENSSL_cleanse(block, sizeof(block));
}

#pragma GCC diagnostic pop

// PBKDF2-HMAC-SHA1, as the engine derives a passphrase's key. It is the
// longest step of a start on a saved login: OpenSSL's own derivation spends
// as long again as the block function copying contexts each round, and the
// key's two blocks are independent, so the second is made on a thread of
// its own meanwhile (for a few rounds the thread would cost more).
void DeriveKey(const std::string& passphrase, const unsigned char (&salt)[kSaltBytes], int rounds,
               unsigned char (&key)[kKeyBytes]) {
  static_assert(kKeyBytes > SHA_DIGEST_LENGTH && kKeyBytes <= 2 * SHA_DIGEST_LENGTH);
  HmacSha1Pads pads = PadsFor(passphrase);
  unsigned char blocks[2][SHA_DIGEST_LENGTH];
  auto derive = [&](uint32_t index) {
    DeriveBlock(pads, salt, sizeof(salt), index, rounds, blocks[index - 1]);
  };
  std::thread second;
  if (rounds >= kRoundsWorthAThread) {
    try {
      second = std::thread(derive, 2);
    } catch (const std::system_error&) {
      // No thread to be had: both blocks here.
    }
  }
  derive(1);
  if (second.joinable()) {
    second.join();
  } else {
    derive(2);
  }
  memcpy(key, blocks[0], SHA_DIGEST_LENGTH);
  memcpy(key + SHA_DIGEST_LENGTH, blocks[1], kKeyBytes - SHA_DIGEST_LENGTH);
  OPENSSL_cleanse(blocks, sizeof(blocks));
  OPENSSL_cleanse(&pads, sizeof(pads));
}

std::string DerivedStoreKey(const std::string& passphrase, const unsigned char (&salt)[kSaltBytes],
                            int rounds) {
  unsigned char key[kKeyBytes];
  DeriveKey(passphrase, salt, rounds > 0 ? rounds : kStoreKeyDerivationRounds, key);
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
