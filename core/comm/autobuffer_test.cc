/*
 * Runs AutoBuffer through writes, seeks, shifts, resizing and attaching, and checks content,
 * length, cursor and capacity. Buffers start empty, so the first write also allocates the block.
 * Misuse is checked through LogCapture: the buffer logs an assertion line and carries on, so those
 * tests look at both the logged text and the state left behind. The case tables build a new buffer
 * per row, so rows do not affect each other.
 */
#include "core/comm/autobuffer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/log_capture.h"

namespace {

// Takes the whole content from position 0, wherever the cursor is; the explicit length keeps zero
// bytes in the text.
std::string Bytes(const AutoBuffer& b) {
  return std::string(static_cast<const char*>(b.Ptr()), b.Length());
}

TEST(AutoBufferTest, GrowsByWholeUnits) {
  // Capacity is the size rounded up to 128: 128 bytes still fit one unit, 129 need two, and 1000
  // need eight, which is 1024.
  struct Case {
    size_t write;
    size_t capacity;
  } cases[] = {{1, 128}, {128, 128}, {129, 256}, {1000, 1024}};
  for (const auto& c : cases) {
    AutoBuffer b;
    EXPECT_EQ(0u, b.Capacity());
    EXPECT_EQ(nullptr, b.Ptr());
    std::string data(c.write, 'x');
    b.Write(data.data(), data.size());
    EXPECT_EQ(c.capacity, b.Capacity()) << c.write;
    EXPECT_EQ(c.write, b.Length());
    EXPECT_EQ(static_cast<off_t>(c.write), b.Pos());
  }
}

TEST(AutoBufferTest, WritePastLengthReportsButWritesAndZeroFills) {
  LogCapture capture;
  AutoBuffer b;
  // The cast selects the absolute-position overload; a plain 10 is an int and would be taken as a
  // mode.
  b.Write(static_cast<off_t>(10), "ab", 2);
  EXPECT_TRUE(capture.Contains("[ASSERT((size_t)pos <= Length())]"));
  ASSERT_EQ(12u, b.Length());
  EXPECT_EQ(std::string(10, '\0') + "ab", Bytes(b));
  EXPECT_EQ(0, b.Pos());
}

TEST(AutoBufferTest, SeekClampsIntoLength) {
  // Seeking 5 from the end aims at 6 + 5 = 11 and lands on 6; -9 from cursor 2 aims at -7 and
  // lands on 0.
  struct Case {
    off_t offset;
    AutoBuffer::TSeek mode;
    off_t start;
    off_t expect;
  } cases[] = {
      {-5, AutoBuffer::ESeekStart, 0, 0}, {5, AutoBuffer::ESeekEnd, 0, 6},
      {2, AutoBuffer::ESeekStart, 0, 2},  {-2, AutoBuffer::ESeekEnd, 0, 4},
      {3, AutoBuffer::ESeekCur, 2, 5},    {-9, AutoBuffer::ESeekCur, 2, 0},
  };
  for (const auto& c : cases) {
    AutoBuffer b;
    b.Write("abcdef", 6);
    b.Seek(c.start, AutoBuffer::ESeekStart);
    b.Seek(c.offset, c.mode);
    EXPECT_EQ(c.expect, b.Pos()) << c.offset << " mode " << c.mode;
  }
}

TEST(AutoBufferTest, UnknownSeekModeKeepsCursorAndUnknownWriteModeWritesAtStart) {
  LogCapture capture;
  AutoBuffer b;
  b.Write("abcdef", 6);
  b.Seek(3, AutoBuffer::ESeekStart);
  b.Seek(1, 7);
  EXPECT_EQ(3, b.Pos());
  b.Write(9, "XY", 2);
  EXPECT_EQ("XYcdef", Bytes(b));
  EXPECT_EQ(2u, capture.Count("[ASSERT(false)]"));
}

TEST(AutoBufferTest, ModeWritesKeepTheCursor) {
  AutoBuffer b;
  b.Write("abcd", 4);
  b.Seek(1, AutoBuffer::ESeekStart);
  // The content goes abcdEF, ZbcdEF, ZYcdEF while the cursor stays at 1, so the last write hits
  // index 1.
  b.Write(AutoBuffer::ESeekEnd, "EF", 2);
  b.Write(AutoBuffer::ESeekStart, "Z", 1);
  b.Write(AutoBuffer::ESeekCur, "Y", 1);
  EXPECT_EQ("ZYcdEF", Bytes(b));
  EXPECT_EQ(1, b.Pos());
}

// A positive shift puts zero bytes in front, a negative one drops bytes from the front, and the
// cursor moves along but not below 0. The result is the new length.
TEST(AutoBufferTest, MoveShiftsAndDrops) {
  struct Case {
    off_t n;
    std::string bytes;
    off_t pos;
    off_t ret;
  } cases[] = {
      {3, std::string("\0\0\0abc", 6), 4, 6},
      {-10, "", 0, 0},
      {-1, "bc", 0, 2},
      {-2, "c", 0, 1},
      {0, "abc", 1, 3},
  };
  for (const auto& c : cases) {
    AutoBuffer b;
    b.Write("abc", 3);
    b.Seek(1, AutoBuffer::ESeekStart);
    EXPECT_EQ(c.ret, b.Move(c.n)) << c.n;
    EXPECT_EQ(c.bytes, Bytes(b)) << c.n;
    EXPECT_EQ(c.pos, b.Pos()) << c.n;
  }
}

TEST(AutoBufferTest, LengthNeverExceedsCapacity) {
  LogCapture capture;
  AutoBuffer b;
  b.Write("abc", 3);
  b.Length(1, 1000);
  EXPECT_TRUE(capture.Contains("_lenght <= Capacity()") ||
              capture.Contains("length <= Capacity()"));
  EXPECT_EQ(b.Capacity(), b.Length());
  b.Length(-1, 2);
  EXPECT_EQ(0, b.Pos());
  EXPECT_EQ(2u, b.Length());
  b.Length(5, 2);
  EXPECT_EQ(2, b.Pos());
}

TEST(AutoBufferTest, ReserveWriteAndAddCapacity) {
  AutoBuffer b;
  b.Write("ab", 2);
  // 2 + 200 = 202 bytes round up to 256; without extending, the length stays 2.
  b.ReserveWrite(200, false);
  EXPECT_EQ(256u, b.Capacity());
  EXPECT_EQ(2u, b.Length());
  b.ReserveWrite(10, true);
  EXPECT_EQ(12u, b.Length());
  EXPECT_EQ(2, b.Pos());
  // 256 + 1 needs a third unit, hence 384.
  b.AddCapacity(1);
  EXPECT_EQ(384u, b.Capacity());
}

TEST(AutoBufferTest, AttachTakesTheBlockWithoutCopy) {
  AutoBuffer a(256);
  AutoBuffer b;
  b.Write("hello", 5);
  // Taken before Attach, which leaves b without a block; the same address in a afterwards shows
  // that the bytes were not copied.
  const void* block = b.Ptr();
  a.Attach(b);
  EXPECT_EQ(block, a.Ptr());
  EXPECT_EQ("hello", Bytes(a));
  EXPECT_EQ(256u, a.MallocUnit());
  EXPECT_EQ(nullptr, b.Ptr());
  EXPECT_EQ(0u, b.Length());
  EXPECT_EQ(0u, b.Capacity());
  EXPECT_EQ(128u, b.MallocUnit());
}

TEST(AutoBufferTest, NullSourceIsReportedAndIgnored) {
  LogCapture capture;
  AutoBuffer b;
  b.Write(nullptr, 4);
  EXPECT_TRUE(capture.Contains("NULL != buffer || 0 == len"));
  EXPECT_EQ(0u, b.Length());
}

TEST(AutoBufferTest, GrowthPastTenMegabytesWarnsAndWorks) {
  LogCapture capture;
  AutoBuffer b;
  b.AllocWrite(10 * 1024 * 1024 + 1);
  EXPECT_EQ(1u, capture.Count("[ASSERT(len <= 10 * 1024 * 1024)]"));
  EXPECT_EQ(10u * 1024 * 1024 + 1, b.Length());
  EXPECT_TRUE(b.good());
}

TEST(AutoBufferTest, ReadMovesTheCursor) {
  AutoBuffer b;
  b.Write("abcdef", 6);
  b.Seek(2, AutoBuffer::ESeekStart);
  char out[3] = {0};
  EXPECT_EQ(3u, b.Read(out, 3));
  EXPECT_EQ("cde", std::string(out, 3));
  EXPECT_EQ(5, b.Pos());
  EXPECT_EQ(1u, b.Read(out, 3));
}

}  // namespace
