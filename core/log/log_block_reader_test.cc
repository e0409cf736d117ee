/*
 * Checks the reader against blocks made by LogBuffer itself, so writer and reader are held to one
 * format. Helpers build blocks as strings, tests join or damage them, and DecodeFile runs the
 * whole scan and decode loop, collecting the text, one status per block found and the skipped byte
 * count. Damaged framing must make a block vanish without a status, while a damaged payload must
 * be reported through one.
 */
#include "core/log/log_block_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/log/log_buffer.h"
#include "core/log/log_test_keys.h"

namespace {

// One buffer block holding |lines|, written for |public_hex|.
std::string BufferBlock(const std::vector<std::string>& lines, const char* public_hex) {
  std::vector<unsigned char> memory(153600, 0);
  LogBuffer buffer(memory.data(), memory.size(), true, public_hex);
  for (const std::string& l : lines) EXPECT_TRUE(buffer.Write(l.data(), l.size()));
  AutoBuffer out;
  buffer.Flush(out);
  return std::string(static_cast<const char*>(out.Ptr()), out.Length());
}

std::string PlainBlock(const std::string& text) {
  std::vector<unsigned char> memory(1024, 0);
  // No public key is needed here, as single-message blocks are never encrypted.
  LogBuffer buffer(memory.data(), memory.size(), true, nullptr);
  AutoBuffer out;
  buffer.Write(text.data(), text.size(), out);
  return std::string(static_cast<const char*>(out.Ptr()), out.Length());
}

struct DecodedBlocks {
  std::string text;
  std::vector<LogBlockStatus> statuses;
  size_t skipped = 0;
};

// Reads an exact-size heap copy, so a read past the end is caught.
DecodedBlocks DecodeFile(const std::string& file, const unsigned char* private_key) {
  std::vector<unsigned char> exact(file.begin(), file.end());
  LogBlockReader reader(exact.data(), exact.size());
  // A null key is allowed and leaves the decoder without one, which the kNeedsKey case relies on.
  LogBlockDecoder decoder(private_key);
  LogBlockView block;
  DecodedBlocks d;
  while (reader.Next(&block)) d.statuses.push_back(decoder.Decode(block, &d.text));
  d.skipped = reader.skipped_bytes();
  return d;
}

TEST(LogBlockReader, ReadsEveryKindOfBlockInOrder) {
  TestLogKeys keys;
  std::string file =
      PlainBlock("~~ tip ~~\n") + BufferBlock({"one\n", "two\n"}, keys.public_hex.c_str()) +
      BufferBlock({"three\n"}, nullptr) + BufferBlock({"four\n"}, keys.public_hex.c_str());
  DecodedBlocks d = DecodeFile(file, keys.private_key);
  EXPECT_EQ("~~ tip ~~\none\ntwo\nthree\nfour\n", d.text);
  EXPECT_EQ(4u, d.statuses.size());
  for (LogBlockStatus s : d.statuses) EXPECT_EQ(LogBlockStatus::kOk, s);
  EXPECT_EQ(0u, d.skipped);
}

TEST(LogBlockReader, EncryptedBlocksNeedTheRightKey) {
  TestLogKeys keys;
  TestLogKeys other;
  std::string file = BufferBlock({"secret line\n"}, keys.public_hex.c_str()) + PlainBlock("tip\n");
  DecodedBlocks none = DecodeFile(file, nullptr);
  ASSERT_EQ(2u, none.statuses.size());
  EXPECT_EQ(LogBlockStatus::kNeedsKey, none.statuses[0]);
  EXPECT_EQ("tip\n", none.text);

  DecodedBlocks wrong = DecodeFile(file, other.private_key);
  // Headers aren't encrypted, so both blocks are still found. The first one's status is left open
  // because wrongly decrypted bytes can fail at different points; what must hold is that the line
  // doesn't appear.
  ASSERT_EQ(2u, wrong.statuses.size());
  EXPECT_EQ(std::string::npos, wrong.text.find("secret line"));

  unsigned char bad_key[32];
  memset(bad_key, 0xff, sizeof(bad_key));  // not a private key of the curve
  DecodedBlocks invalid = DecodeFile(file, bad_key);
  EXPECT_EQ(LogBlockStatus::kBadKey, invalid.statuses[0]);
}

TEST(LogBlockReader, SkipsDamageAndNeverReadsPastTheEnd) {
  TestLogKeys keys;
  std::string good1 = BufferBlock({"alpha\n"}, keys.public_hex.c_str());
  std::string good2 = PlainBlock("beta\n");
  std::string bad_tail = PlainBlock("lost\n");
  bad_tail.back() = 'x';
  std::string too_long = PlainBlock("gone\n");
  // Offset 5 is the lowest byte of the length field, so the stored 5 becomes 127.
  too_long[5] = static_cast<char>(0x7f);  // claims a longer payload than there is
  std::string bad_hour = PlainBlock("hour\n");
  // Offset 3 is the begin hour, and 24 is the first value past the allowed range.
  bad_hour[3] = 24;
  std::string truncated = BufferBlock({"cut off\n"}, keys.public_hex.c_str());
  // Drops the tail and the last two payload bytes, so the stored length no longer fits.
  truncated.resize(truncated.size() - 3);

  // In the garbage case, 0x07 fails on its begin hour, since 'a' is 97. The 0x09 takes the
  // following block's first bytes as its own header and reads a length of at least 1280 where only
  // 6 bytes fit, so the scan moves on to the real block.
  struct Case {
    const char* name;
    std::string file;
    std::string text;
  } cases[] = {
      {"garbage between blocks", good1 + "\x07\x01garbage\x09" + good2, "alpha\nbeta\n"},
      {"bad tail byte", bad_tail + good2, "beta\n"},
      {"length beyond the file", good1 + too_long, "alpha\n"},
      {"hour out of range", bad_hour + good2, "beta\n"},
      {"truncated last block", good2 + truncated, "beta\n"},
      {"only a header", good2.substr(0, 73), ""},
      {"empty", "", ""},
      {"single magic byte", "\x07", ""},
  };
  for (const Case& c : cases) {
    DecodedBlocks d = DecodeFile(c.file, keys.private_key);
    EXPECT_EQ(c.text, d.text) << c.name;
    // Rejected blocks leave no status, so whatever was found must have decoded in full.
    for (LogBlockStatus s : d.statuses) EXPECT_EQ(LogBlockStatus::kOk, s) << c.name;
  }
}

TEST(LogBlockReader, DamagedCompressedDataIsReported) {
  std::string block = BufferBlock({"a line that will be damaged\n"}, nullptr);
  // Overwrites just the payload, between the 73-byte header and the tail, so the block is still
  // found. A leading 0xff selects deflate's reserved block type 3, which zlib refuses.
  for (size_t i = 73; i < block.size() - 1; ++i) block[i] = static_cast<char>(0xff);
  DecodedBlocks d = DecodeFile(block, nullptr);
  ASSERT_EQ(1u, d.statuses.size());
  EXPECT_EQ(LogBlockStatus::kCorrupt, d.statuses[0]);
}

TEST(LogBlockReader, PrivateKeyText) {
  unsigned char key[32];
  // Upper and lower case may mix: 'A' and 'f' give 10 << 4 | 15, which is 0xaf, in the last byte.
  EXPECT_TRUE(ParseLogPrivateKey(std::string(62, '0') + "Af", key));
  EXPECT_EQ(0xaf, key[31]);
  EXPECT_FALSE(ParseLogPrivateKey(std::string(63, '0'), key));
  EXPECT_FALSE(ParseLogPrivateKey(std::string(63, '0') + "g", key));
}

}  // namespace
