#include "core/log/log_buffer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/log/log_block_reader.h"
#include "core/log/log_crypt.h"
#include "core/log/log_ecdh.h"
#include "core/log/log_tea.h"
#include "core/log/log_test_keys.h"

namespace {

constexpr size_t kSize = 153600;

std::string Bytes(const AutoBuffer& b) {
  return std::string(static_cast<const char*>(b.Ptr()), b.Length());
}

// Decodes every block of |file| with |keys|; fails the test on a bad block.
std::string DecodeAll(const std::string& file, const unsigned char* private_key) {
  LogBlockReader reader(file.data(), file.size());
  LogBlockDecoder decoder(private_key);
  LogBlockView block;
  std::string text;
  while (reader.Next(&block)) {
    EXPECT_EQ(LogBlockStatus::kOk, decoder.Decode(block, &text));
  }
  EXPECT_EQ(0u, reader.skipped_bytes());
  return text;
}

TEST(LogBuffer, LinesAreDeflatedAndEncryptedAsTheyArrive) {
  TestLogKeys keys;
  std::vector<unsigned char> memory(kSize, 0);
  LogBuffer buffer(memory.data(), kSize, true, keys.public_hex.c_str());
  ASSERT_TRUE(buffer.is_crypt());
  const std::string lines[] = {"first line\n", "second line, a bit longer than the first\n",
                               "third\n"};

  // The same stream made independently: raw deflate, level 6, a sync flush per line.
  z_stream z;
  memset(&z, 0, sizeof(z));
  ASSERT_EQ(Z_OK, deflateInit2(&z, 6, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY));
  std::string expected_plain;
  for (const std::string& line : lines) {
    size_t before = std::max<size_t>(buffer.GetData().Length(), 73);  // the header comes first
    ASSERT_TRUE(buffer.Write(line.data(), line.size()));
    unsigned char out[1024];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(line.data()));
    z.avail_in = static_cast<uInt>(line.size());
    z.next_out = out;
    z.avail_out = sizeof(out);
    ASSERT_EQ(Z_OK, deflate(&z, Z_SYNC_FLUSH));
    size_t produced = sizeof(out) - z.avail_out;
    expected_plain.append(reinterpret_cast<char*>(out), produced);
    EXPECT_EQ(before + produced, buffer.GetData().Length());
    EXPECT_EQ(expected_plain.size(), LogCrypt::LogLength(memory.data(), kSize));
  }
  deflateEnd(&z);

  // In memory: every whole unit encrypted, at most 7 plain bytes at the end.
  unsigned char pub[64];
  memcpy(pub, memory.data() + 9, 64);
  unsigned char secret[32];
  ASSERT_TRUE(EccSharedSecret(pub, keys.private_key, secret));
  uint32_t key[4];
  TeaKeyFromBytes(secret, key);
  std::string expected_memory = expected_plain;
  size_t whole = expected_memory.size() / 8 * 8;
  for (size_t i = 0; i < whole; i += 8) {
    TeaEncrypt16(key, reinterpret_cast<unsigned char*>(&expected_memory[i]));
  }
  EXPECT_EQ(expected_memory,
            std::string(reinterpret_cast<char*>(memory.data()) + 73, expected_memory.size()));

  AutoBuffer out;
  buffer.Flush(out);
  ASSERT_EQ(73 + expected_plain.size() + 1, out.Length());
  const unsigned char* block = static_cast<const unsigned char*>(out.Ptr());
  EXPECT_EQ(7, block[0]);
  EXPECT_EQ(0, block[out.Length() - 1]);
  EXPECT_EQ(lines[0] + lines[1] + lines[2], DecodeAll(Bytes(out), keys.private_key));
  // The memory is empty again.
  for (unsigned char c : memory) ASSERT_EQ(0, c);

  AutoBuffer again;
  buffer.Flush(again);
  EXPECT_EQ(0u, again.Length());
}

TEST(LogBuffer, WithoutKeyBlocksAreCompressedOnly) {
  std::vector<unsigned char> memory(kSize, 0);
  LogBuffer buffer(memory.data(), kSize, true, "not a key");
  EXPECT_FALSE(buffer.is_crypt());
  ASSERT_TRUE(buffer.Write("hello\n", 6));
  AutoBuffer out;
  buffer.Flush(out);
  EXPECT_EQ(9, static_cast<const unsigned char*>(out.Ptr())[0]);
  EXPECT_EQ("hello\n", DecodeAll(Bytes(out), nullptr));
}

TEST(LogBuffer, SingleMessageBlock) {
  TestLogKeys keys;
  std::vector<unsigned char> memory(kSize, 0);
  LogBuffer buffer(memory.data(), kSize, true, keys.public_hex.c_str());
  AutoBuffer out;
  EXPECT_FALSE(buffer.Write("", 0, out));
  ASSERT_TRUE(buffer.Write("0123456789", 10, out));
  ASSERT_EQ(84u, out.Length());
  EXPECT_EQ(6, static_cast<const unsigned char*>(out.Ptr())[0]);
  EXPECT_EQ("0123456789", DecodeAll(Bytes(out), nullptr));
  EXPECT_EQ(0u, buffer.GetData().Length());  // the buffer block is untouched
}

TEST(LogBuffer, LeftoverOfACrashedWriterIsAdopted) {
  TestLogKeys keys;
  std::vector<unsigned char> memory(kSize, 0);
  {
    LogBuffer crashed(memory.data(), kSize, true, keys.public_hex.c_str());
    ASSERT_TRUE(crashed.Write("before the crash\n", 17));
    ASSERT_TRUE(crashed.Write("last words\n", 11));
  }  // no flush: the memory keeps the block under construction
  LogBuffer next(memory.data(), kSize, true, keys.public_hex.c_str());
  size_t leftover = next.GetData().Length();
  EXPECT_GT(leftover, 73u);
  // A leftover cannot be continued (its deflate state is gone), only flushed.
  EXPECT_FALSE(next.Write("x\n", 2));
  AutoBuffer out;
  next.Flush(out);
  EXPECT_EQ(leftover + 1, out.Length());
  EXPECT_EQ("before the crash\nlast words\n", DecodeAll(Bytes(out), keys.private_key));
  ASSERT_TRUE(next.Write("after restart\n", 14));
}

// A leftover whose payload was damaged after it was written (a bit flipped on
// the disk, a page that never reached it) is dropped, not copied into the log
// where a reader would choke on it; the writer could not decrypt it to check.
TEST(LogBuffer, LeftoverDamagedAfterItWasWrittenIsNotAdopted) {
  TestLogKeys keys;
  struct Case {
    const char* name;
    std::function<void(std::vector<unsigned char>&, size_t payload)> damage;
    bool adopted;
  } cases[] = {
      {"untouched", [](auto&, size_t) {}, true},
      {"first payload byte flipped", [](auto& m, size_t) { m[73] ^= 0x01; }, false},
      {"a middle byte flipped", [](auto& m, size_t p) { m[73 + p / 2] ^= 0x80; }, false},
      {"last byte flipped", [](auto& m, size_t p) { m[73 + p - 1] ^= 0x10; }, false},
      {"the later part zeroed",
       [](auto& m, size_t p) { std::fill(m.begin() + 73 + p / 2, m.begin() + 73 + p, 0); }, false},
      {"the checksum damaged",
       [](auto& m, size_t) {
         m[kSize - LogBuffer::kJournalLen + LogBuffer::kJournalCheckOffset] ^= 1;
       },
       false},
  };
  for (const char* key : {keys.public_hex.c_str(), static_cast<const char*>(nullptr)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (key ? ", encrypted" : ", plain"));
      std::vector<unsigned char> memory(kSize, 0);
      std::string written;
      {
        LogBuffer crashed(memory.data(), kSize, true, key);
        for (int i = 0; i < 20; ++i) {
          std::string line = "line " + std::to_string(i) + " before the crash\n";
          ASSERT_TRUE(crashed.Write(line.data(), line.size()));
          written += line;
        }
      }
      const size_t payload = LogCrypt::LogLength(memory.data(), kSize);
      ASSERT_GT(payload, 8u);
      c.damage(memory, payload);
      LogBuffer next(memory.data(), kSize, true, key);
      EXPECT_EQ(next.GetData().Length() != 0, c.adopted);
      AutoBuffer out;
      next.Flush(out);
      if (c.adopted) {
        EXPECT_EQ(DecodeAll(Bytes(out), key ? keys.private_key : nullptr), written);
      } else {
        EXPECT_EQ(out.Length(), 0u);
      }
    }
  }
}

TEST(LogBuffer, DamagedBufferContentIsHandledSafely) {
  struct Case {
    const char* name;
    unsigned char magic;
    uint32_t payload;
    // Of how many payload bytes the journal's checksum is; -1: none written.
    int64_t checked;
    size_t expected_leftover;
  } cases[] = {
      {"zero first byte", 0, 100, 100, 0},
      {"magic 5", 5, 100, 100, 0},
      {"magic 10", 10, 100, 100, 0},
      {"header only", 7, 0, 0, 0},
      {"length past the memory", 9, 0xffffffff, -1, 0},
      {"tail past the memory", 9, 4096 - 24 - 73, 4096 - 24 - 73, 0},
      {"single-message magic", 8, 100, 100, 0},
      {"open buffer block", 9, 100, 100, 173},
      {"largest open block", 9, 4096 - 24 - 74, 4096 - 24 - 74, 4096 - 24 - 1},
      // A payload damaged after it was written no longer matches its checksum.
      {"open block without its checksum", 9, 100, -1, 0},
      {"open block checked over other bytes", 9, 100, 99, 0},
      {"encrypted open block", 7, 100, 100, 173},
      {"encrypted block checked without its plain tail", 7, 100, 96, 0},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> memory(4096, 0x41);
    memory[0] = c.magic;
    memory[1] = 1;
    memory[2] = 0;
    memset(memory.data() + 3, 0, 2);
    for (int i = 0; i < 4; ++i) memory[5 + i] = static_cast<unsigned char>(c.payload >> (8 * i));
    if (c.checked >= 0) {
      uint32_t check =
          static_cast<uint32_t>(crc32(0, memory.data() + 73, static_cast<uInt>(c.checked)));
      unsigned char* slot =
          memory.data() + 4096 - LogBuffer::kJournalLen + LogBuffer::kJournalCheckOffset;
      for (int i = 0; i < 4; ++i) slot[i] = static_cast<unsigned char>(check >> (8 * i));
    }
    LogBuffer buffer(memory.data(), memory.size(), true, nullptr);
    EXPECT_EQ(c.expected_leftover, buffer.GetData().Length()) << c.name;
    AutoBuffer out;
    buffer.Flush(out);
    // Nothing is ever taken from past the memory; a block always ends in its tail.
    EXPECT_LE(out.Length(), memory.size()) << c.name;
    if (out.Length() != 0) {
      EXPECT_EQ(0, static_cast<const unsigned char*>(out.Ptr())[out.Length() - 1]) << c.name;
      EXPECT_EQ(out.Length() - 74,
                LogCrypt::LogLength(static_cast<const unsigned char*>(out.Ptr()), out.Length()));
    }
  }
}

TEST(LogBuffer, FullMemoryRefusesLinesAndKeepsItsBlockReadable) {
  TestLogKeys keys;
  std::vector<unsigned char> memory(2048, 0);
  LogBuffer buffer(memory.data(), memory.size(), true, keys.public_hex.c_str());
  std::mt19937 rng(1);
  std::string written;
  bool refused = false;
  for (int i = 0; i < 100 && !refused; ++i) {
    std::string line(100, ' ');
    for (char& ch : line) ch = static_cast<char>('!' + rng() % 90);  // hardly compressible
    line.back() = '\n';
    if (buffer.Write(line.data(), line.size())) {
      written += line;
    } else {
      refused = true;
    }
    ASSERT_LT(buffer.GetData().Length(), memory.size());
  }
  EXPECT_TRUE(refused);
  AutoBuffer out;
  buffer.Flush(out);
  ASSERT_LE(out.Length(), memory.size());
  std::string file = Bytes(out);
  LogBlockReader reader(file.data(), file.size());
  LogBlockDecoder decoder(keys.private_key);
  LogBlockView block;
  ASSERT_TRUE(reader.Next(&block));
  std::string text;
  decoder.Decode(block, &text);
  // Every line that was accepted is there; the refused one at most in part.
  EXPECT_EQ(written, text.substr(0, written.size()));
}

// A process killed inside Write leaves the memory at some store of it; the
// next process over the memory must find a block that decodes to whole lines.
TEST(LogBuffer, WriteKilledAtAnyStepLeavesADecodableBlock) {
  TestLogKeys keys;
  struct Case {
    int stop_after_step;  // 0: the write completes
    bool third_line_kept;
  } cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {6, true}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_after_step);
    std::vector<unsigned char> memory(kSize, 0);
    std::string before;
    {
      LogBuffer writer(memory.data(), kSize, true, keys.public_hex.c_str());
      ASSERT_TRUE(writer.is_crypt());
      // Lines until some compressed bytes lie plain at the end: the torn
      // write would encrypt them together with its own.
      for (int i = 0; i == 0 || LogCrypt::LogLength(memory.data(), kSize) % 8 == 0; ++i) {
        std::string line = "line " + std::to_string(i) + " of the block before the kill\n";
        ASSERT_TRUE(writer.Write(line.data(), line.size()));
        before += line;
      }
      writer.StopNextWriteAfterStep(c.stop_after_step);
      const std::string third = "the line being written when the process was killed\n";
      EXPECT_EQ(c.stop_after_step == 0, writer.Write(third.data(), third.size()));
      if (c.third_line_kept) before += third;
    }  // killed: nothing flushed
    LogBuffer next(memory.data(), kSize, true, keys.public_hex.c_str());
    AutoBuffer out;
    next.Flush(out);
    EXPECT_EQ(before, DecodeAll(Bytes(out), keys.private_key));
  }
}

// The taken block is copied out before the memory is cleared; each store
// order keeps the block in one place or in both, never in part.
TEST(LogBuffer, CloseIntoMovesTheWholeBlockAndEmptiesTheMemory) {
  TestLogKeys keys;
  std::vector<unsigned char> memory(kSize, 0);
  std::vector<unsigned char> taken(kSize, 0);
  LogBuffer buffer(memory.data(), kSize, true, keys.public_hex.c_str());
  EXPECT_EQ(0u, buffer.CloseInto(taken.data(), taken.size()));  // nothing to take
  ASSERT_TRUE(buffer.Write("taken line\n", 11));
  size_t length = buffer.GetData().Length() + 1;
  EXPECT_EQ(0u, buffer.CloseInto(taken.data(), length - 1));  // too small: dropped, not cut
  ASSERT_TRUE(buffer.Write("taken line\n", 11));
  ASSERT_EQ(length, buffer.CloseInto(taken.data(), taken.size()));
  EXPECT_EQ("taken line\n", DecodeAll(std::string(reinterpret_cast<char*>(taken.data()), length),
                                      keys.private_key));
  for (unsigned char c : memory) ASSERT_EQ(0, c);
  // A new block starts in the emptied memory.
  ASSERT_TRUE(buffer.Write("next\n", 5));
  AutoBuffer out;
  buffer.Flush(out);
  EXPECT_EQ("next\n", DecodeAll(Bytes(out), keys.private_key));
}

}  // namespace
