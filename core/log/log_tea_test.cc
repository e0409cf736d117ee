/*
 * Checks the cipher against fixed units, then decrypts each result back to its plain text, and
 * checks the byte order of the key words separately. Keys and expected units are written as hex.
 */
#include "core/log/log_tea.h"

#include <gtest/gtest.h>

#include <string>

#include "core/comm/strutil.h"

namespace {

// Two digits make one byte; an odd last digit is ignored, and std::stoi throws if a pair does not
// start with a hex digit.
std::string BytesOfHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

// Expected units were computed with an independent script of the 16-round
// cipher; the first also follows by hand from the round function.
TEST(LogTea, KnownUnits) {
  struct Case {
    std::string key_hex;
    std::string plain;
    std::string cipher_hex;
  } cases[] = {
      {std::string(32, '0'), std::string(8, '\0'), "98f789a883802d18"},
      {"000102030405060708090a0b0c0d0e0f", "01234567", "4126fbde458c5b55"},
      {std::string(32, 'f'), std::string(8, '\xff'), "41796cb09ffe106d"},
  };
  for (const Case& c : cases) {
    std::string key_bytes = BytesOfHex(c.key_hex);
    uint32_t key[4];
    TeaKeyFromBytes(reinterpret_cast<const unsigned char*>(key_bytes.data()), key);
    unsigned char unit[8];
    // Each plain text must hold at least 8 bytes, since the copy has a fixed length.
    memcpy(unit, c.plain.data(), 8);
    TeaEncrypt16(key, unit);
    EXPECT_EQ(c.cipher_hex, strutil::HexText(unit, 8)) << c.key_hex;
    TeaDecrypt16(key, unit);
    EXPECT_EQ(c.plain, std::string(reinterpret_cast<char*>(unit), 8));
  }
}

TEST(LogTea, KeyWordsAreLittleEndian) {
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
  uint32_t key[4];
  TeaKeyFromBytes(bytes, key);
  EXPECT_EQ(0x03020100u, key[0]);
  // Bytes 12 to 15 form the last word, with byte 15 on top.
  EXPECT_EQ(0x0f0e0d0cu, key[3]);
}

}  // namespace
