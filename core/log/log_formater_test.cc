/*
 * Checks the line formatter and its two name helpers on exact text. Format runs log_format_line
 * over a private buffer, and Record supplies fixed fields, so the expected headers can be spelled
 * out in full. The oversize counters outlive a call, which makes the order of calls matter in the
 * test that fills the buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/comm/ptrbuffer.h"
#include "core/log/qlogger.h"

namespace {

// The prefill takes up space before the call and is cut from the result, so free space is size
// minus prefill.
std::string Format(const LogRecordInfo* info, const char* body, size_t size = 16384,
                   size_t prefill = 0) {
  std::vector<char> mem(size);
  PtrBuffer buffer(mem.data(), 0, mem.size());
  if (prefill) {
    std::string fill(prefill, '.');
    buffer.Write(fill.data(), fill.size());
  }
  log_format_line(info, body, buffer);
  return std::string(mem.data() + prefill, buffer.Length() - prefill);
}

// The time stays zero, which leaves the second bracket empty; tid differs from maintid, so no star
// appears.
LogRecordInfo Record() {
  LogRecordInfo info;
  info.level = kLevelWarn;
  info.tag = "core::stn";
  info.file = "/src/core/stn/src/net_core.cc";
  info.function = "void core::stn::NetCore::StartTask(const Task&)";
  info.line = 42;
  info.pid = 100;
  info.tid = 200;
  info.maintid = 100;
  return info;
}

TEST(LogFormatTest, HeaderOfAFixedRecord) {
  LogRecordInfo info = Record();
  EXPECT_EQ("[W][][100, 200][core::stn][net_core.cc, StartTask, 42][hello\n",
            Format(&info, "hello"));
  info.tid = 100;
  info.level = kLevelInfo;
  EXPECT_EQ("[I][][100, 100*][core::stn][net_core.cc, StartTask, 42][hello\n",
            Format(&info, "hello\n"));
  info.tag = nullptr;
  EXPECT_EQ("[F][][100, 100*][][net_core.cc, StartTask, 42][error!! NULL==_logbody\n",
            Format(&info, nullptr));
}

TEST(LogFormatTest, TimeText) {
  setenv("TZ", "UTC", 1);
  // localtime_r need not reread TZ by itself, so tzset must follow setenv. The zone stays UTC for
  // later tests in this process.
  tzset();
  LogRecordInfo info = Record();
  info.timeval.tv_sec = 1700000000;  // 2023-11-14 22:13:20 UTC
  info.timeval.tv_usec = 123456;
  std::string line = Format(&info, "x");
  EXPECT_EQ(0u, line.find("[W][2023-11-14 +0.0 22:13:20.123][100, 200]")) << line;
}

TEST(LogFormatTest, LongBodyIsCutToFit) {
  LogRecordInfo info = Record();
  std::string body(20000, 'b');
  // Header and body stop at 16384 - 130 = 16254 bytes, and the newline makes 16255, between the
  // two bounds below.
  std::string line = Format(&info, body.c_str());
  EXPECT_LE(line.size(), 16384u);
  EXPECT_EQ('\n', line.back());
  EXPECT_GT(line.size(), 16000u);
}

TEST(LogFormatTest, NoRoomWritesTheOversizeLine) {
  LogRecordInfo info = Record();
  // 5120 bytes free: the line is replaced and the counters reported.
  EXPECT_EQ("[F]log_size <= 5*1024, err(1, 5)\n", Format(&info, "hello", 16384, 16384 - 5120));
  // Less than 128 bytes free: nothing written, counters carry over.
  EXPECT_EQ("", Format(&info, "abc", 16384, 16384 - 100));
  // The count is 2 because the silent call before it was carried over; the length is that of "ab"
  // alone, not 3 + 2.
  EXPECT_EQ("[F]log_size <= 5*1024, err(2, 2)\n", Format(&info, "ab", 16384, 16384 - 200));
}

TEST(LogFormatTest, FileBaseName) {
  struct Case {
    const char* path;
    std::string base;
  } cases[] = {{"a/b/c.cc", "c.cc"},
               {"a\\b/c.cc", "b/c.cc"},
               {"dir/", "dir/"},
               {"plain.cc", "plain.cc"},
               {nullptr, ""}};
  for (const auto& c : cases) EXPECT_EQ(c.base, LogFileBaseName(c.path));
}

TEST(LogFormatTest, FunctionShortName) {
  struct Case {
    const char* function;
    std::string name;
  } cases[] = {
      {"void ns::Class::Method(int)", "Method"},
      {"-[Class method:]", "method"},
      {"Method", "Method"},
      {"f(int)", "f(int)"},
      {"static int core::stn::NetCore::__CallBack(int, int)", "__CallBack"},
  };
  // Going through std::string makes EXPECT_EQ compare the text rather than the pointers.
  for (const auto& c : cases) {
    char out[128] = {0};
    LogFunctionShortName(c.function, out, sizeof(out));
    EXPECT_EQ(c.name, out) << c.function;
  }
}

}  // namespace
