#include "core/proto/src/payload_cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/proto/src/aes_with_hour.h"

namespace core::proto {
namespace {

const std::string kBuiltin = "builtin-key-0001";
const std::string kSession = "session-key-0002";

const unsigned char* CipherBytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Opens |sealed| with exactly |key|, as the peer holding that key would.
std::string OpenWith(const std::string& key, const std::string& sealed) {
  std::unique_ptr<unsigned char[]> out;
  size_t len = 0;
  if (AesDecryptWithHour(CipherBytes(key), key.size(), CipherBytes(sealed), sealed.size(), out, len,
                         true) != kAesOk) {
    return "<refused>";
  }
  return std::string(reinterpret_cast<const char*>(out.get()), len);
}

std::string Seal(const std::string& data, bool force_builtin) {
  size_t len = 5;
  std::unique_ptr<unsigned char[]> out =
      EncryptPayload(CipherBytes(data), data.size(), len, force_builtin);
  if (!out) {
    EXPECT_EQ(0u, len);
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(out.get()), len);
}

// A fixed clock keeps every ciphertext, and so every wrong-key outcome, the same on each run.
int64_t FixedNow() { return 1700000000; }

class PayloadCipher : public testing::Test {
 protected:
  void SetUp() override {
    SetCipherClock(&FixedNow);
    ClearPayloadKeys();
    SetBuiltinPayloadKey(kBuiltin);
  }
  void TearDown() override {
    ClearPayloadKeys();
    SetCipherClock(nullptr);
  }
};

TEST_F(PayloadCipher, NormalChoiceIsTheSessionKeyOnceItsFirstFiveBytesAreSet) {
  EXPECT_EQ("hello", OpenWith(kBuiltin, Seal("hello", false)));

  // Zero in the first five bytes counts as no session key.
  SetSessionPayloadKey(std::string(5, '\0') + "rest-of-key");
  EXPECT_EQ("hello", OpenWith(kBuiltin, Seal("hello", false)));

  SetSessionPayloadKey(kSession);
  EXPECT_EQ("hello", OpenWith(kSession, Seal("hello", false)));
  EXPECT_EQ("hello", OpenWith(kBuiltin, Seal("hello", true)));
}

TEST_F(PayloadCipher, WrappersRoundTripAndReportFailureAsEmpty) {
  SetSessionPayloadKey(kSession);
  EXPECT_EQ("body", DecodeData(EncodeData("body")));
  EXPECT_EQ("", EncodeData(""));
  EXPECT_EQ("", DecodeData(""));
  EXPECT_EQ("", DecodeData(std::string(20, 'x')));

  std::string sealed = Seal("answer", false);
  size_t len = 9;
  EXPECT_EQ(nullptr, DecryptPayload(CipherBytes(sealed), sealed.size(), len, true, true));
  EXPECT_EQ(0u, len);
  std::unique_ptr<unsigned char[]> plain =
      DecryptPayload(CipherBytes(sealed), sealed.size(), len, false, true);
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ("answer", std::string(reinterpret_cast<const char*>(plain.get()), len));
  EXPECT_EQ(0, plain[len]);

  EXPECT_EQ("", Seal("", false));
}

TEST_F(PayloadCipher, NothingIsEncryptedBeforeTheBuiltinKeyIsConfigured) {
  ClearPayloadKeys();
  EXPECT_EQ("", Seal("hello", false));
  EXPECT_EQ("", EncodeData("hello"));
  // A session key alone serves the normal choice, not a forced built-in one.
  SetSessionPayloadKey(kSession);
  EXPECT_EQ("hello", OpenWith(kSession, Seal("hello", false)));
  EXPECT_EQ("", Seal("hello", true));
}

using PayloadCipherThreads = PayloadCipher;

// The login writes the session key while the transport's threads encrypt.
TEST_F(PayloadCipherThreads, SessionKeyWrittenWhileAnotherThreadEncrypts) {
  std::thread writer([] {
    for (int i = 0; i < 200; ++i) SetSessionPayloadKey(i % 2 ? kSession : std::string(16, '\0'));
  });
  std::thread reader([] {
    for (int i = 0; i < 200; ++i) {
      std::string sealed = Seal("x", false);
      // Sealed whole with one key or the other, never a mix of both.
      EXPECT_TRUE(OpenWith(kSession, sealed) == "x" || OpenWith(kBuiltin, sealed) == "x");
    }
  });
  writer.join();
  reader.join();
}

}  // namespace
}  // namespace core::proto
