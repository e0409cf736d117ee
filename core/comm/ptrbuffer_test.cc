/*
 * Exercises the limits of the cursor: writes that cross the maximum, writes that move the cursor,
 * and lengths that are too large. Log capture shows that a broken precondition is reported while
 * the call still carries on.
 */
#include "core/comm/ptrbuffer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/log_capture.h"

namespace {

TEST(PtrBufferTest, WriteBeyondMaxLengthIsCut) {
  char mem[8] = {0};
  PtrBuffer b(mem, 4, 8);
  b.Write("0123456789", 10, 4);
  EXPECT_EQ(8u, b.Length());
  // A write with an explicit position leaves the cursor alone.
  EXPECT_EQ(0, b.Pos());
  EXPECT_EQ(std::string("\0\0\0\0"
                        "0123",
                        8),
            std::string(mem, 8));
}

TEST(PtrBufferTest, WriteAtCursorMovesIt) {
  char mem[16] = {0};
  PtrBuffer b(mem, 0, sizeof(mem));
  b.Write("abc", 3);
  b.Write("de", 2);
  EXPECT_EQ(5, b.Pos());
  EXPECT_EQ("abcde", std::string(mem, b.Length()));
}

TEST(PtrBufferTest, PositionPastMaxNeverUnderflows) {
  LogCapture capture;
  char mem[8] = {0};
  PtrBuffer b(mem, 8, 8);
  // Position 9 exceeds the maximum of 8, where 8 - 9 would wrap to a huge room.
  b.Write("xy", 2, 9);
  EXPECT_EQ(8u, b.Length());
  EXPECT_TRUE(capture.Contains("(unsigned int)pos <= Length()"));
  // A full buffer drops what does not fit.
  b.Seek(0, PtrBuffer::kSeekEnd);
  b.Write("xy", 2);
  EXPECT_EQ(8u, b.Length());
}

TEST(PtrBufferTest, ConstructorAndLengthCutToMax) {
  LogCapture capture;
  char mem[8] = {0};
  PtrBuffer b(mem, 10, 8);
  EXPECT_TRUE(capture.Contains("length <= max_length"));
  EXPECT_EQ(8u, b.Length());
  // The length 12 is cut to 8 first, then position 20 to that 8.
  b.Length(20, 12);
  EXPECT_EQ(8u, b.Length());
  EXPECT_EQ(8, b.Pos());
  PtrBuffer c(mem, 5);
  EXPECT_EQ(5u, c.MaxLength());
}

}  // namespace
