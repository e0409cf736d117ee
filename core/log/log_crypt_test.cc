/*
 * Checks LogCrypt from both ends: which key strings turn encryption on, which bytes a header
 * holds, how sequence numbers run, and whether the holder of the reader's private key can undo the
 * encryption. Blocks and headers are examined at fixed offsets, so a change to the 73-byte layout
 * shows up here. The sequence counter belongs to the process and not to a LogCrypt object, so the
 * tests compare numbers with each other and don't expect a fixed start.
 */
#include "core/log/log_crypt.h"

#include <gtest/gtest.h>

#include <string>

#include "core/comm/autobuffer.h"
#include "core/comm/strutil.h"
#include "core/log/log_ecdh.h"
#include "core/log/log_tea.h"
#include "core/log/log_test_keys.h"

namespace {

TEST(LogCrypt, UnusableKeysLeaveEncryptionOff) {
  TestLogKeys keys;
  ASSERT_TRUE(keys.ok);
  std::string upper = keys.public_hex;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  // Still 128 valid hex digits, so it passes parsing; the changed Y coordinate is refused only
  // during key agreement.
  std::string off_curve = keys.public_hex;
  off_curve[127] = off_curve[127] == '0' ? '1' : '0';
  struct Case {
    const char* name;
    const char* key;
    bool crypt;
  } cases[] = {
      {"valid", keys.public_hex.c_str(), true},
      {"upper case", upper.c_str(), true},
      {"null", nullptr, false},
      {"empty", "", false},
  };
  // These strings are named variables because the cases hold bare pointers into them until the
  // last check has run.
  std::string short_key = keys.public_hex.substr(0, 127);
  std::string long_key = keys.public_hex + "0";
  std::string bad_char = keys.public_hex;
  bad_char[5] = 'g';
  // Longer than the 256 characters the parser is willing to scan.
  std::string huge(300, 'a');
  Case more[] = {{"127 characters", short_key.c_str(), false},
                 {"129 characters", long_key.c_str(), false},
                 {"non-hex character", bad_char.c_str(), false},
                 {"300 characters", huge.c_str(), false},
                 {"not on the curve", off_curve.c_str(), false}};
  // The magic has to agree with is_crypt(): 7 or 6 with a usable key, 9 or 8 without one.
  auto check = [](const Case& c) {
    LogCrypt crypt(c.key);
    EXPECT_EQ(c.crypt, crypt.is_crypt()) << c.name;
    unsigned char header[73];
    crypt.WriteHeader(header, true);
    EXPECT_EQ(c.crypt ? 7 : 9, header[0]) << c.name;
    crypt.WriteHeader(header, false);
    EXPECT_EQ(c.crypt ? 6 : 8, header[0]) << c.name;
  };
  for (const Case& c : cases) check(c);
  for (const Case& c : more) check(c);
}

TEST(LogCrypt, HeaderLayout) {
  TestLogKeys keys;
  LogCrypt crypt(keys.public_hex.c_str());
  unsigned char header[73];
  // The filler makes a field that WriteHeader left out visible; a skipped payload length would
  // read as 0xeeeeeeee.
  memset(header, 0xee, sizeof(header));
  crypt.WriteHeader(header, true);
  uint16_t seq = static_cast<uint16_t>(header[1] | header[2] << 8);
  EXPECT_NE(0, seq);
  EXPECT_EQ(seq, crypt.sequence());
  EXPECT_LE(header[3], 23);
  EXPECT_EQ(header[3], header[4]);
  EXPECT_EQ(0u, LogCrypt::LogLength(header, sizeof(header)));
  // Four different bytes reveal the order: the lowest, 0x04, lands at offset 5 and the highest,
  // 0x01, at offset 8.
  LogCrypt::AddLogLength(header, 0x01020304);
  EXPECT_EQ(0x04, header[5]);
  EXPECT_EQ(0x01, header[8]);
  EXPECT_EQ(0x01020304u, LogCrypt::LogLength(header, sizeof(header)));
  // One byte short of a whole header, so the length field is not read although it lies within the
  // 72 bytes.
  EXPECT_EQ(0u, LogCrypt::LogLength(header, 72));
  EXPECT_EQ(0, memcmp(header + 9, crypt.public_key(), 64));

  crypt.WriteHeader(header, false);
  EXPECT_EQ(0, header[1]);
  EXPECT_EQ(0, header[2]);

  // Parsing a header needs no key. The bytes 0x34 0x12 must come back as 0x1234, and the preset 99
  // must be replaced by the 0 that the second WriteHeader stored.
  LogCrypt reader(nullptr);
  header[1] = 0x34;
  header[2] = 0x12;
  uint32_t payload = 99;
  EXPECT_TRUE(reader.ReadHeader(header, 73, &payload));
  EXPECT_EQ(0u, payload);
  EXPECT_EQ(0x1234, reader.sequence());
  // 5 and 10 are the direct neighbours of the valid range 6 to 9, so both of its ends are tested.
  header[0] = 5;
  EXPECT_FALSE(reader.ReadHeader(header, 73, &payload));
  header[0] = 10;
  EXPECT_FALSE(reader.ReadHeader(header, 73, &payload));
}

TEST(LogCrypt, SequenceWrapsPastZero) {
  LogCrypt crypt(nullptr);
  unsigned char header[73];
  crypt.WriteHeader(header, true);
  // Earlier tests may have advanced the shared counter, so the start is unknown. At most 65534
  // steps lead to 65535, and the limit of 70000 ends the loop if the counter never gets there. The
  // loop stops before the wrap, so the plus-one check holds for each step in it.
  for (int i = 0; i < 70000 && crypt.sequence() != 65535; ++i) {
    uint16_t before = crypt.sequence();
    crypt.WriteHeader(header, true);
    ASSERT_EQ(before + 1, crypt.sequence());
  }
  ASSERT_EQ(65535, crypt.sequence());
  crypt.WriteHeader(header, true);
  EXPECT_EQ(1, crypt.sequence());
  EXPECT_EQ(1, header[1]);
  EXPECT_EQ(0, header[2]);
}

TEST(LogCrypt, PlainBlockIsTextUnchanged) {
  TestLogKeys keys;
  LogCrypt crypt(keys.public_hex.c_str());
  AutoBuffer out;
  crypt.MakePlainBlock("0123456789", 10, out);
  // 73 header bytes, 10 of text and 1 tail byte; the tail is therefore at index 83.
  ASSERT_EQ(84u, out.Length());
  const unsigned char* p = static_cast<const unsigned char*>(out.Ptr());
  EXPECT_EQ(6, p[0]);
  EXPECT_EQ(10u, LogCrypt::LogLength(p, out.Length()));
  EXPECT_EQ("0123456789", std::string(reinterpret_cast<const char*>(p) + 73, 10));
  EXPECT_EQ(0, p[83]);
}

TEST(LogCrypt, EncryptUnitsForTheKeyHolder) {
  TestLogKeys keys;
  LogCrypt crypt(keys.public_hex.c_str());
  ASSERT_TRUE(crypt.is_crypt());
  const std::string text = "abcdefghijklmnopqrst";  // 20 bytes
  unsigned char out[20];
  // 20 bytes make two whole units of 8; the remaining 4 stay readable at offset 16.
  EXPECT_EQ(4u, crypt.EncryptUnits(reinterpret_cast<const unsigned char*>(text.data()), 20, out));
  EXPECT_EQ("qrst", std::string(reinterpret_cast<char*>(out) + 16, 4));
  EXPECT_NE(text.substr(0, 16), std::string(reinterpret_cast<char*>(out), 16));

  // The reader derives the cipher key from the writer's public key.
  unsigned char secret[32];
  ASSERT_TRUE(EccSharedSecret(crypt.public_key(), keys.private_key, secret));
  uint32_t key[4];
  TeaKeyFromBytes(secret, key);
  TeaDecrypt16(key, out);
  TeaDecrypt16(key, out + 8);
  EXPECT_EQ(text, std::string(reinterpret_cast<char*>(out), 20));

  unsigned char seven[7];
  // Less than one unit, so nothing is encrypted and the whole input is the remainder.
  EXPECT_EQ(7u, crypt.EncryptUnits(reinterpret_cast<const unsigned char*>("1234567"), 7, seven));
  EXPECT_EQ("1234567", std::string(reinterpret_cast<char*>(seven), 7));

  LogCrypt off(nullptr);
  // Without encryption no byte waits for its unit to fill up, so the remainder is 0 even for 20
  // bytes.
  EXPECT_EQ(0u, off.EncryptUnits(reinterpret_cast<const unsigned char*>(text.data()), 20, out));
  EXPECT_EQ(text, std::string(reinterpret_cast<char*>(out), 20));
  unsigned char zero_key[64] = {0};
  EXPECT_EQ(0, memcmp(off.public_key(), zero_key, 64));
}

// Both objects get the same reader key; the difference comes from the fresh pair each constructor
// makes.
TEST(LogCrypt, EachWriterHasItsOwnKeyPair) {
  TestLogKeys keys;
  LogCrypt a(keys.public_hex.c_str());
  LogCrypt b(keys.public_hex.c_str());
  EXPECT_NE(strutil::HexText(a.public_key(), 64), strutil::HexText(b.public_key(), 64));
}

}  // namespace
