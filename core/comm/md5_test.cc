/*
 * Checks the digest and its hexadecimal text, first together on known inputs and then the text
 * conversion alone on bytes chosen to show the order of the nibbles.
 */
#include "core/comm/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Md5Hex(const std::string& text) {
  unsigned char digest[16];
  MD5Digest(text.data(), text.size(), digest);
  // One byte longer than the text, to catch a write past the 32 characters.
  char hex[33];
  hex[32] = '#';  // must stay: no terminator is written
  MD5ToHex(digest, hex);
  EXPECT_EQ('#', hex[32]);
  return std::string(hex, 32);
}

TEST(MD5, KnownDigests) {
  struct Case {
    std::string input;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.hex, Md5Hex(c.input)) << c.input;
}

TEST(MD5, HexIsLowerCaseHighNibbleFirst) {
  unsigned char digest[16];
  // Steps by 0x11 from 0x0a, so the two nibbles of a byte always differ and a swap would show. The
  // last, 15 * 17 + 10 = 265, is cut to 0x09.
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<unsigned char>(i * 17 + 10);
  char hex[32];
  MD5ToHex(digest, hex);
  EXPECT_EQ("0a1b2c3d4e5f708192a3b4c5d6e7f809", std::string(hex, 32));
}

}  // namespace
