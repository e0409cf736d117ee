/*
 * Checks the encoder and decoder against fixed texts, then against OpenSSL and each other on
 * random data. Output buffers are filled with "#" beforehand in the fixed cases, so a zero byte
 * found there was written by the call and a remaining "#" shows that the place was left alone.
 */
#include "core/comm/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(Base64, EncodeKnownTexts) {
  struct Case {
    std::string input;
    std::string encoded;
  } cases[] = {
      {"a", "YQ=="},        {"ab", "YWI="},           {"abc", "YWJj"},
      {"abcd", "YWJjZA=="}, {"\xff\xfe\xfd", "//79"},
  };
  for (const Case& c : cases) {
    char out[32];
    memset(out, '#', sizeof(out));
    size_t n =
        Base64Encode(reinterpret_cast<const unsigned char*>(c.input.data()), out, c.input.size());
    EXPECT_EQ(c.encoded.size(), n) << c.input;
    EXPECT_EQ(c.encoded, std::string(out, n));
    EXPECT_EQ('\0', out[n]);
  }
}

TEST(Base64, EncodeNothingLeavesOutputUntouched) {
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(0u, Base64Encode(reinterpret_cast<const unsigned char*>("x"), out, 0));
  EXPECT_EQ('#', out[0]);
}

// The byte comparison covers whole groups, not just the returned count, because padding also
// decodes to zero bytes. "YW*j" has the indexes 24, 22, 0 and 35, which pack to 0x616023, the
// bytes of "a`#".
TEST(Base64, DecodeCountsAndLeniency) {
  struct Case {
    std::string text;
    size_t result;
    std::string bytes;  // the 3 * (length / 4) bytes written
  } cases[] = {
      {"YQ==", 1, std::string("a\0\0", 3)},
      {"YWI=", 2, std::string("ab\0", 3)},
      {"YWJj", 3, "abc"},
      {"YWJjZA", 3, "abc"},  // the incomplete group is ignored
      {"YW*j", 3, "a`#"},    // outside the alphabet counts as 0
      {"Y", 0, ""},
      {"====", 0, std::string(3, '\0')},  // padding only: never below zero
      {"=", 0, ""},
  };
  for (const Case& c : cases) {
    unsigned char out[16];
    memset(out, '#', sizeof(out));
    size_t n = Base64Decode(c.text.data(), out, c.text.size());
    EXPECT_EQ(c.result, n) << c.text;
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(out), c.bytes.size())) << c.text;
    EXPECT_EQ('\0', out[c.bytes.size()]) << c.text;
  }
  unsigned char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(0u, Base64Decode("", out, 0));
  EXPECT_EQ('#', out[0]);
}

TEST(Base64, AgreesWithOpenSslOnRandomData) {
  // The fixed seed makes a failure repeatable; lengths 1 to 199 cover all three remainders of a
  // division by 3.
  std::mt19937 rng(7);
  for (size_t len = 1; len < 200; ++len) {
    std::vector<unsigned char> data(len);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    std::vector<char> ours(4 * ((len + 2) / 3) + 1);
    std::vector<unsigned char> theirs(ours.size());
    size_t n = Base64Encode(data.data(), ours.data(), len);
    int m = EVP_EncodeBlock(theirs.data(), data.data(), static_cast<int>(len));
    ASSERT_EQ(static_cast<size_t>(m), n);
    ASSERT_EQ(0, memcmp(ours.data(), theirs.data(), n));
    // Room for whole groups is needed even when the data is shorter: 4 bytes encode to 8
    // characters, which decode into 6 bytes plus the zero byte.
    std::vector<unsigned char> back(3 * (n / 4) + 1);
    ASSERT_EQ(len, Base64Decode(ours.data(), back.data(), n));
    ASSERT_EQ(0, memcmp(back.data(), data.data(), len));
  }
}

}  // namespace
