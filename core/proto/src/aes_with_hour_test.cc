/*
 * Checks the AES-with-hour scheme against an independent run of OpenSSL's bare CBC cipher, so that
 * the byte layout is tested and not merely that encrypting and decrypting agree. The fixture puts
 * the cipher's clock on a global second count, which fixes the hour prefix and lets a test move
 * time between sealing and opening. The two wrappers turn the buffer interface into strings and
 * check the out-parameter rules on each call, so the tests compare only result codes and contents.
 */
#include "core/proto/src/aes_with_hour.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>

namespace core::proto {
namespace {

const std::string kKey = "0123456789abcdef";
constexpr int64_t kEpoch = 1514736000;  // hour counter 0
// The 1234 seconds put the clock inside an hour, so the counter has to round down: (100000 * 3600
// + 1234) / 3600 is 100000.
constexpr int64_t kNow = kEpoch + 100000 * 3600 + 1234;

// A global because CipherClock is a plain function pointer, which can carry no state of its own.
int64_t g_now = kNow;
int64_t VirtualNow() { return g_now; }

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string Str(const std::unique_ptr<unsigned char[]>& p, size_t len) {
  return std::string(reinterpret_cast<const char*>(p.get()), len);
}

// AES-128-CBC without padding, key as IV: the scheme's cipher with nothing around it.
std::string RawCbc(const std::string& key, const std::string& in, bool encrypt) {
  // Input has to be whole 16-byte blocks, as the cipher neither adds nor strips anything here.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, Bytes(key), Bytes(key), encrypt ? 1 : 0);
  // Without this, OpenSSL would append a block of its own when encrypting, past the end of |out|,
  // and would take the scheme's padding off when decrypting, hiding the bytes the layout test
  // compares.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string out(in.size(), '\0');
  int n = 0, tail = 0;
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, Bytes(in),
                   static_cast<int>(in.size()));
  EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

std::string Prefix(uint32_t hour) {
  std::string p(4, '\0');
  // Lowest byte first: 100000 is 0x000186A0, which gives A0 86 01 00.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(hour >> (8 * i));
  return p;
}

int Encrypt(const std::string& data, std::string& out, const std::string& key = kKey) {
  std::unique_ptr<unsigned char[]> buf;
  // A value no failing call may leave behind: the check for 0 below proves that the length was
  // written.
  size_t len = 99;
  int rc = AesEncryptWithHour(Bytes(key), key.size(), Bytes(data), data.size(), buf, len);
  out = rc == 0 ? Str(buf, len) : std::string();
  if (rc != 0) {
    EXPECT_EQ(0u, len);
  }
  return rc;
}

int Decrypt(const std::string& data, std::string& out, bool check_clock,
            const std::string& key = kKey) {
  std::unique_ptr<unsigned char[]> buf;
  size_t len = 99;
  int rc =
      AesDecryptWithHour(Bytes(key), key.size(), Bytes(data), data.size(), buf, len, check_clock);
  if (rc == 0) {
    // Index |len| is one past the counted data, so this reads the extra terminator and not a
    // plaintext byte.
    EXPECT_EQ(0, buf[len]) << "the plaintext is followed by a zero byte";
    out = Str(buf, len);
  } else {
    EXPECT_EQ(0u, len);
    EXPECT_EQ(nullptr, buf.get());
    out.clear();
  }
  return rc;
}

class AesWithHour : public testing::Test {
 protected:
  void SetUp() override {
    g_now = kNow;
    SetCipherClock(&VirtualNow);
  }
  // The clock is shared by the whole process, so the system clock goes back in before another test
  // runs.
  void TearDown() override { SetCipherClock(nullptr); }
};

TEST_F(AesWithHour, HourCounterCountsWholeHoursSinceItsEpochInUnsigned32Bits) {
  EXPECT_EQ(0u, HourCounter(kEpoch));
  EXPECT_EQ(0u, HourCounter(kEpoch + 3599));
  EXPECT_EQ(1u, HourCounter(kEpoch + 3600));
  EXPECT_EQ(100000u, HourCounter(kNow));
  // Before the epoch the subtraction wraps instead of going negative.
  EXPECT_EQ((0x100000000ull - 1) / 3600, HourCounter(kEpoch - 1));
}

// The padding fills up 4 + data_len to the next multiple of 16 and is never absent: 11 data bytes
// make 15 and take 1, while 12 make exactly 16 and take a whole further block of 16.
TEST_F(AesWithHour, LayoutIsHourPrefixDataAndPaddingUnderPlainCbc) {
  struct Case {
    size_t data_len;
    size_t cipher_len;
    unsigned char pad;
  };
  const Case cases[] = {{1, 16, 11}, {11, 16, 1}, {12, 32, 16}, {27, 32, 1}, {28, 48, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_len);
    std::string data(c.data_len, 'd');
    std::string sealed;
    ASSERT_EQ(kAesOk, Encrypt(data, sealed));
    ASSERT_EQ(c.cipher_len, sealed.size());
    std::string plain = RawCbc(kKey, sealed, false);
    EXPECT_EQ(Prefix(100000) + data + std::string(c.pad, static_cast<char>(c.pad)), plain);

    std::string opened;
    ASSERT_EQ(kAesOk, Decrypt(sealed, opened, true));
    EXPECT_EQ(data, opened);
  }
}

TEST_F(AesWithHour, KeyMaterialIsZeroPaddedOrCutTo16Bytes) {
  std::string sealed;
  ASSERT_EQ(kAesOk, Encrypt("payload", sealed, "short"));
  // 4 prefix bytes and 7 of data make 11, leaving 5 padding bytes of value 5.
  EXPECT_EQ(Prefix(100000) + "payload" + std::string(5, 5),
            RawCbc(std::string("short") + std::string(11, '\0'), sealed, false));

  ASSERT_EQ(kAesOk, Encrypt("payload", sealed, kKey + "ignored tail"));
  std::string opened;
  ASSERT_EQ(kAesOk, Decrypt(sealed, opened, false, kKey));
  EXPECT_EQ("payload", opened);
}

TEST_F(AesWithHour, ArgumentsAreChecked) {
  std::unique_ptr<unsigned char[]> out;
  size_t len = 7;
  const unsigned char data[16] = {1};
  EXPECT_EQ(kAesBadArgument, AesEncryptWithHour(Bytes(kKey), 16, data, 0, out, len));
  EXPECT_EQ(kAesBadArgument, AesEncryptWithHour(nullptr, 16, data, 16, out, len));
  EXPECT_EQ(kAesBadArgument, AesEncryptWithHour(Bytes(kKey), 0, data, 16, out, len));
  EXPECT_EQ(kAesBadArgument, AesEncryptWithHour(Bytes(kKey), 16, nullptr, 16, out, len));
  // Started at 7, so a refusal must have reset it.
  EXPECT_EQ(0u, len);

  std::string opened;
  // 20 bytes are not a whole number of blocks.
  EXPECT_EQ(kAesBadArgument, Decrypt(std::string(20, 'x'), opened, false));
  EXPECT_EQ(kAesBadArgument, Decrypt(std::string(), opened, false));
  EXPECT_EQ(kAesBadArgument, AesDecryptWithHour(Bytes(kKey), 16, nullptr, 16, out, len, false));
}

// The plaintexts are built by hand and sealed with the bare cipher, since the scheme's own
// encryption cannot produce such padding. A pad byte has to lie in 1..16 and leave at least the 4
// prefix bytes: 13 of 16 leaves 3 and is refused, 12 leaves exactly 4. The clock check is off in
// the loop, so a prefix overwritten by padding cannot fail for its hour instead.
TEST_F(AesWithHour, BadPaddingIsRefused) {
  const std::string prefix = Prefix(100000);
  struct Case {
    const char* name;
    std::string plain;
  };
  const Case cases[] = {
      {"pad 0x11", prefix + std::string(11, 'a') + "\x11"},
      {"pad 0", prefix + std::string(11, 'a') + std::string(1, '\0')},
      // Thirteen padding bytes in one block would reach into the hour prefix.
      {"pad 13 of 16", prefix + std::string(12, 13)},
      {"pad 16 of 16", std::string(16, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string opened;
    EXPECT_EQ(kAesBadPadding, Decrypt(RawCbc(kKey, c.plain, true), opened, false));
  }
  // Twelve still leave the prefix and no data: a valid empty plaintext.
  std::string opened = "x";
  EXPECT_EQ(kAesOk, Decrypt(RawCbc(kKey, prefix + std::string(12, 12), true), opened, true));
  EXPECT_EQ("", opened);
}

TEST_F(AesWithHour, ClockCheckAllowsTwentyFourHoursEitherWay) {
  struct Case {
    int64_t stamp_offset_hours;
    bool check;
    int expected;
  };
  const Case cases[] = {
      {0, true, kAesOk},
      {-24, true, kAesOk},
      {24, true, kAesOk},
      {-25, true, kAesClockMismatch},
      {25, true, kAesClockMismatch},
      {-25, false, kAesOk},
      {1000, false, kAesOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp_offset_hours);
    // Only the sealing clock is moved, by whole hours, so the two counters differ by exactly the
    // offset: 25 stamps 100025, which is then opened at 100000.
    g_now = kNow + c.stamp_offset_hours * 3600;
    std::string sealed;
    ASSERT_EQ(kAesOk, Encrypt("answer", sealed));
    g_now = kNow;
    std::string opened;
    EXPECT_EQ(c.expected, Decrypt(sealed, opened, c.check));
    if (c.expected == kAesOk) {
      EXPECT_EQ("answer", opened);
    }
  }
}

TEST_F(AesWithHour, AnotherKeyDoesNotOpenTheCiphertext) {
  std::string sealed;
  ASSERT_EQ(kAesOk, Encrypt(std::string(40, 'm'), sealed));
  std::string opened;
  // No clock check here, so the refusal has to come from the garbled padding byte. Key, data and
  // hour are all fixed, which makes that byte the same on each run.
  EXPECT_NE(kAesOk, Decrypt(sealed, opened, false, "fedcba9876543210"));
}

}  // namespace
}  // namespace core::proto
