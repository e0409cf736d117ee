/*
 * Encrypts and decrypts buffers with AES-128-CBC, putting a four-byte hour counter in front of the
 * data so that the receiver can reject messages from too far away in time. Encryption fits the key
 * to a fixed block, lays out counter, data and padding in one buffer and encrypts it in place.
 * Decryption runs the same steps backwards: it checks the padding, then the hour if asked, and
 * strips both. Both directions take the time from one replaceable, process-wide clock, and they
 * hand over a result only on success.
 */
#include "core/proto/src/aes_with_hour.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace core::proto {
namespace {

constexpr uint32_t kHourEpoch = 1514736000u;  // 2017-12-31 16:00:00 UTC
// Counted in hour steps, in either direction. A difference of exactly 24 passes and 25 is refused.
constexpr uint32_t kMaxHourDrift = 24;
constexpr size_t kPrefixLength = 4;
constexpr size_t kBlock = 16;

int64_t SystemClock() { return static_cast<int64_t>(time(nullptr)); }

// Atomic, so one thread can replace the clock while others encrypt or decrypt.
std::atomic<CipherClock> g_clock{&SystemClock};

// Makes a key of any length fit: a shorter one is filled up with zeros and a longer one is cut at
// kAesKeyLength. The clearing has to come first, or it would wipe the copied key.
void ExpandKey(const unsigned char* key, size_t key_len, unsigned char (&block)[kAesKeyLength]) {
  memset(block, 0, sizeof(block));
  memcpy(block, key, key_len < kAesKeyLength ? key_len : kAesKeyLength);
}

// Lets the early returns in both directions release the context without cleanup code of their own.
struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// A context keyed for one direction, padding off: the scheme pads itself.
CtxPtr MakeContext(const unsigned char (&key)[kAesKeyLength], bool encrypt) {
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, key, encrypt ? 1 : 0) != 1) {
    return nullptr;
  }
  // With padding on, encryption would append a further 16-byte block and write past a buffer sized
  // for |total|.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  return ctx;
}

// Runs every block of |in| through |ctx| into |out| (same length).
bool RunBlocks(EVP_CIPHER_CTX* ctx, const unsigned char* in, size_t len, unsigned char* out) {
  // |in| and |out| may be the same buffer, which encryption relies on. |len| has to be a multiple
  // of 16, or the final step fails, and has to fit an int; both callers see to that.
  int written = 0;
  if (EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(len)) != 1) return false;
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx, out + written, &tail) != 1) return false;
  return static_cast<size_t>(written + tail) == len;
}

}  // namespace

// Passing null brings back the system clock, so the stored pointer is never null and CipherNow can
// call it unchecked.
void SetCipherClock(CipherClock clock) { g_clock.store(clock != nullptr ? clock : &SystemClock); }

int64_t CipherNow() { return g_clock.load()(); }

// Counts whole hours in unsigned 32-bit arithmetic: 1514743200 lies 7200 seconds after the epoch
// and gives 2, one second less gives 1. A time before the epoch wraps to a large count and does
// not turn negative.
uint32_t HourCounter(int64_t seconds_since_1970) {
  return (static_cast<uint32_t>(seconds_since_1970) - kHourEpoch) / 3600u;
}

int AesEncryptWithHour(const unsigned char* key, size_t key_len, const unsigned char* data,
                       size_t data_len, std::unique_ptr<unsigned char[]>& out, size_t& out_len) {
  // Cleared before any check, so a failed call leaves an empty result. For the same reason |data|
  // must not point into the buffer that |out| owns: it would be freed before it is read.
  out.reset();
  out_len = 0;
  if (key == nullptr || data == nullptr || key_len == 0 || data_len == 0) return kAesBadArgument;
  // EVP counts in int.
  if (data_len > static_cast<size_t>(INT32_MAX) - 2 * kBlock) return kAesBadArgument;

  unsigned char block[kAesKeyLength];
  ExpandKey(key, key_len, block);
  CtxPtr ctx = MakeContext(block, true);
  if (!ctx) return kAesKeySetupFailed;

  // Gives 1 to 16, never 0, so there is always a count to read back. With 5 data bytes, 9 are used
  // and 7 added, for a total of 16; with 12, the block is already full and 16 more are added, for
  // 32.
  size_t pad = kBlock - (data_len + kPrefixLength) % kBlock;
  // Prefix and padding add at most 20 bytes, and the limit above keeps 32 free, so the total still
  // fits an int.
  size_t total = kPrefixLength + data_len + pad;
  // The plaintext is laid out in the output and encrypted in place.
  std::unique_ptr<unsigned char[]> buf(new unsigned char[total]);
  uint32_t hour = HourCounter(CipherNow());
  // Lowest byte first, whatever the byte order of the machine: hour 1000 is stored as E8 03 00 00.
  // The decoder puts it together the same way.
  for (size_t i = 0; i < kPrefixLength; ++i) buf[i] = static_cast<unsigned char>(hour >> (8 * i));
  memcpy(buf.get() + kPrefixLength, data, data_len);
  memset(buf.get() + kPrefixLength + data_len, static_cast<int>(pad), pad);
  if (!RunBlocks(ctx.get(), buf.get(), total, buf.get())) return kAesKeySetupFailed;
  out = std::move(buf);
  out_len = total;
  return kAesOk;
}

int AesDecryptWithHour(const unsigned char* key, size_t key_len, const unsigned char* data,
                       size_t data_len, std::unique_ptr<unsigned char[]>& out, size_t& out_len,
                       bool check_clock) {
  out.reset();
  out_len = 0;
  if (key == nullptr || data == nullptr || key_len == 0 || data_len == 0 ||
      data_len % kBlock != 0 || data_len > static_cast<size_t>(INT32_MAX)) {
    return kAesBadArgument;
  }

  unsigned char block[kAesKeyLength];
  ExpandKey(key, key_len, block);
  CtxPtr ctx = MakeContext(block, false);
  if (!ctx) return kAesKeySetupFailed;

  // Decrypted into the result itself; the data then moves down over the prefix.
  std::unique_ptr<unsigned char[]> plain(new unsigned char[data_len + 1]);
  // A cipher failure here returns the same code as a failed key setup, so callers cannot tell the
  // two apart.
  if (!RunBlocks(ctx.get(), data, data_len, plain.get())) return kAesKeySetupFailed;

  size_t pad = plain[data_len - 1];
  // A padding count that reaches into the hour prefix would leave a negative
  // data length: as bad as any other padding.
  if (pad == 0 || pad > kBlock || pad + kPrefixLength > data_len) return kAesBadPadding;

  // Without the check the prefix is still removed, just not compared. Padding is tested first, so
  // a message bad in both ways reports kAesBadPadding.
  if (check_clock) {
    uint32_t now = HourCounter(CipherNow());
    uint32_t stamp = 0;
    for (size_t i = 0; i < kPrefixLength; ++i) stamp |= static_cast<uint32_t>(plain[i]) << (8 * i);
    // Subtracts the smaller from the larger because the counters are unsigned; now 100 and stamp
    // 124 give 24, where a plain difference would wrap to a huge number.
    uint32_t drift = now > stamp ? now - stamp : stamp - now;
    if (drift > kMaxHourDrift) return kAesClockMismatch;
  }

  // Cannot wrap, thanks to the padding check: 32 bytes with a pad of 16 give 12. A single block
  // with a pad of 12 gives 0 and still succeeds with an empty result.
  size_t len = data_len - pad - kPrefixLength;
  // The two ranges overlap once there are more than four data bytes, so memcpy would not do.
  memmove(plain.get(), plain.get() + kPrefixLength, len);
  // The zero lies just behind the data and is not counted in out_len. It lets text be used as a C
  // string, but data that may contain zeros needs out_len.
  plain[len] = 0;
  out = std::move(plain);
  out_len = len;
  return kAesOk;
}

}  // namespace core::proto
