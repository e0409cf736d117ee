// The symmetric scheme under every encrypted body of the IM protocol:
// AES-128-CBC with the key doubling as the initialisation vector, a 4-byte
// little-endian hour counter before the data and PKCS#7-style padding that
// the scheme writes itself (the cipher adds none). The current time comes
// from a replaceable clock so that the hour check can run on virtual time.
#ifndef CORE_PROTO_SRC_AES_WITH_HOUR_H_
#define CORE_PROTO_SRC_AES_WITH_HOUR_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace core::proto {

constexpr size_t kAesKeyLength = 16;

// Results of AesEncryptWithHour and AesDecryptWithHour.
enum {
  kAesOk = 0,
  kAesBadArgument = -1,
  kAesKeySetupFailed = -2,
  kAesBadPadding = -3,
  kAesClockMismatch = -4,
};

// Seconds since 1970; the default reads the system clock.
using CipherClock = int64_t (*)();
// Replaces the clock; null puts the system clock back.
void SetCipherClock(CipherClock clock);
int64_t CipherNow();

// Hours since 2017-12-31 16:00:00 UTC, in unsigned 32-bit arithmetic.
uint32_t HourCounter(int64_t seconds_since_1970);

// Key material shorter than 16 bytes is padded with zero bytes, longer is cut.
// On success |out| holds |out_len| bytes of ciphertext (data + 4 + padding).
int AesEncryptWithHour(const unsigned char* key, size_t key_len, const unsigned char* data,
                       size_t data_len, std::unique_ptr<unsigned char[]>& out, size_t& out_len);

// On success |out| holds the |out_len| data bytes without prefix and padding,
// followed by one zero byte that is not counted. On any failure |out| is
// empty and |out_len| 0. Only the last padding byte is examined.
int AesDecryptWithHour(const unsigned char* key, size_t key_len, const unsigned char* data,
                       size_t data_len, std::unique_ptr<unsigned char[]>& out, size_t& out_len,
                       bool check_clock);

}  // namespace core::proto

#endif  // CORE_PROTO_SRC_AES_WITH_HOUR_H_
