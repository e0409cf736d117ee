/*
 * Checks the checksum against fixed values and against zlib's adler32 as the reference.
 */
#include "core/comm/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

TEST(Adler32, KnownValues) {
  // From 1, the low half is 1 + 97 + 98 + 99 = 295 (0x127) and the high half 98 + 196 + 295 = 589
  // (0x24D).
  EXPECT_EQ(0x024D0127u, Adler32(1, "abc", 3));
  EXPECT_EQ(0x024A0126u, Adler32(0, "abc", 3));
  EXPECT_EQ(1u, Adler32(1, "", 0));
  EXPECT_EQ(1u, Adler32(0x12345678, nullptr, 10));
  EXPECT_EQ(0x11E60398u, Adler32(1, "Wikipedia", 9));
}

TEST(Adler32, AgreesWithZlibAcrossLongRunsAndSplits) {
  std::mt19937 rng(3);
  std::vector<unsigned char> data(100000);
  for (auto& b : data) b = static_cast<unsigned char>(rng() | 0x80);  // high bytes stress overflow
  uLong reference = adler32(1, data.data(), static_cast<uInt>(data.size()));
  EXPECT_EQ(reference, Adler32(1, data.data(), data.size()));
  // 12345 is no multiple of the 5552-byte run, so the split falls inside one.
  uint32_t split = Adler32(1, data.data(), 12345);
  split = Adler32(split, data.data() + 12345, data.size() - 12345);
  EXPECT_EQ(reference, split);
}

}  // namespace
