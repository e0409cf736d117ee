#include "core/log/appender.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/log/log_block_reader.h"
#include "core/log/log_buffer.h"
#include "core/log/log_test_keys.h"
#include "tests/support/temp_dir.h"

namespace {

const char kPrefix[] = "Quorvel";
const char kTag[] = "core::comm";

std::atomic<time_t> g_wall{0};
std::atomic<uint64_t> g_tick{0};
time_t FakeWall() { return g_wall.load(); }
uint64_t FakeTick() { return g_tick.load(); }

std::mutex g_console_mutex;
std::vector<std::string> g_console;
void CaptureConsole(const char* text) {
  std::lock_guard<std::mutex> lock(g_console_mutex);
  g_console.push_back(text);
}

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct Decoded {
  std::string text;
  std::vector<unsigned char> magics;
  std::vector<std::string> block_texts;
  size_t skipped = 0;
  bool all_ok = true;
};

Decoded Decode(const std::string& file, const unsigned char* private_key) {
  Decoded d;
  LogBlockReader reader(file.data(), file.size());
  LogBlockDecoder decoder(private_key);
  LogBlockView block;
  while (reader.Next(&block)) {
    std::string text;
    if (decoder.Decode(block, &text) != LogBlockStatus::kOk) d.all_ok = false;
    d.magics.push_back(block.magic);
    d.block_texts.push_back(text);
    d.text += text;
  }
  d.skipped = reader.skipped_bytes();
  return d;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class AppenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(keys_.ok);
    old_level_ = qlogger_GetLevel();
    qlogger_SetLevel(kLevelDebug);
    g_wall = LocalTime(2024, 3, 15, 12, 0, 0);
    g_tick = 1000000;
    appender_set_clock(&FakeWall, &FakeTick);
    std::lock_guard<std::mutex> lock(g_console_mutex);
    g_console.clear();
  }

  void TearDown() override {
    appender_close();
    appender_set_console_log(false);
    appender_set_console_sink(nullptr);
    appender_set_clock(nullptr, nullptr);
    qlogger_SetLevel(old_level_);
  }

  int Open(TAppenderMode mode, const char* key = nullptr) {
    return appender_open(mode, dir_.c_str(), kPrefix,
                         key != nullptr ? key : keys_.public_hex.c_str());
  }

  std::string DayFile(int year, int month, int day) const {
    char name[64];
    snprintf(name, sizeof(name), "/%s_%d%02d%02d.qlog", kPrefix, year, month, day);
    return dir_ + name;
  }
  std::string TodayFile() const { return DayFile(2024, 3, 15); }

  Decoded DecodeFile(const std::string& path) {
    Decoded d = Decode(ReadFile(path), keys_.private_key);
    EXPECT_TRUE(d.all_ok) << path;
    EXPECT_EQ(0u, d.skipped) << path;
    return d;
  }

  std::vector<std::string> Console() {
    std::lock_guard<std::mutex> lock(g_console_mutex);
    return g_console;
  }

  qtest::TempDir temp_{"appender_test"};
  std::string dir_ = temp_.path();
  TestLogKeys keys_;
  int old_level_ = kLevelNone;
};

// The writer thread runs in these, so they also run under ThreadSanitizer.
using AppenderWriterThreads = AppenderTest;

TEST_F(AppenderWriterThreads, StartLinesAndEncryptedRecords) {
  ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
  qinfo(kTag)("hello %d", 42);
  appender_close();

  EXPECT_TRUE(Exists(dir_ + "/Quorvel.mmap2"));
  Decoded d = DecodeFile(TodayFile());
  std::vector<std::string> lines = Lines(d.text);
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(0u, lines[0].find("^^^^^^^^^^"));
  EXPECT_NE(std::string::npos, lines[0].find("^^^^^^^^^^[" + std::to_string(getpid()) + ","));
  EXPECT_EQ(0u, lines[1].find("del time out files time: "));
  EXPECT_EQ(0u, lines[2].find("get mmap time: "));
  EXPECT_EQ(0u, lines[3].find("CORE_URL: "));
  EXPECT_EQ(0u, lines[4].find("CORE_PATH: "));
  EXPECT_EQ(0u, lines[5].find("CORE_REVISION: "));
  EXPECT_EQ(0u, lines[6].find("CORE_BUILD_TIME: "));
  EXPECT_EQ(0u, lines[7].find("CORE_BUILD_JOB: "));
  EXPECT_EQ("log appender mode:0, use mmap:1", lines[8]);
  EXPECT_EQ(0u, lines[9].find("[I]["));
  EXPECT_NE(std::string::npos, lines[9].find("][core::comm]["));
  EXPECT_NE(std::string::npos, lines[9].find("][hello 42"));
  EXPECT_EQ(0u, lines[10].find("$$$$$$$$$$"));
  for (unsigned char magic : d.magics) EXPECT_EQ(7, magic);
  // Without the private key nothing of the records can be read.
  EXPECT_EQ(std::string::npos, Decode(ReadFile(TodayFile()), nullptr).text.find("hello 42"));
}

TEST_F(AppenderWriterThreads, NothingIsWrittenWhileClosed) {
  LogRecordInfo info;
  info.level = kLevelInfo;
  qlogger_appender(&info, "before open");
  ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
  appender_close();
  qlogger_appender(&info, "after close");
  qinfo(kTag) << "after close too";
  appender_flush();
  std::string text = DecodeFile(TodayFile()).text;
  EXPECT_EQ(std::string::npos, text.find("before open"));
  EXPECT_EQ(std::string::npos, text.find("after close"));
  // Closing zeroes the buffer file: nothing to recover next time.
  std::string mmap = ReadFile(dir_ + "/Quorvel.mmap2");
  EXPECT_EQ(2 * 153600u, mmap.size());  // the buffer and the block taken from it
  EXPECT_EQ(std::string::npos, mmap.find_first_not_of('\0'));
}

TEST_F(AppenderWriterThreads, UnusableKeyIsReportedAndNothingClaimsEncryption) {
  std::string short_key = keys_.public_hex.substr(0, 127);
  appender_set_console_sink(&CaptureConsole);
  appender_set_console_log(true);
  EXPECT_EQ(kAppenderOpenedNoCrypt, Open(kAppenderSync, short_key.c_str()));
  qinfo(kTag) << "plain line";
  appender_close();
  bool reported = false;
  for (const std::string& line : Console()) {
    if (line.find("log encryption is off") != std::string::npos) reported = true;
  }
  EXPECT_TRUE(reported);
  Decoded d = Decode(ReadFile(TodayFile()), nullptr);
  EXPECT_NE(std::string::npos, d.text.find("plain line"));
  ASSERT_FALSE(d.magics.empty());
  for (unsigned char magic : d.magics) EXPECT_TRUE(magic == 8 || magic == 9) << int(magic);

  // Console off: the caller still learns it from the result.
  appender_set_console_log(false);
  g_console.clear();
  EXPECT_EQ(kAppenderOpenedNoCrypt, Open(kAppenderAsync, ""));
  EXPECT_TRUE(Console().empty());
}

TEST_F(AppenderTest, SynchronousRecordsAreEncryptedToo) {
  ASSERT_EQ(kAppenderOpened, Open(kAppenderSync));
  qinfo(kTag) << "sync one";
  // Synchronous lines are in the file at once.
  EXPECT_NE(std::string::npos, DecodeFile(TodayFile()).text.find("sync one"));
  qwarn(kTag) << "sync two";
  appender_close();
  Decoded d = DecodeFile(TodayFile());
  EXPECT_LT(d.text.find("sync one"), d.text.find("sync two"));
  EXPECT_NE(std::string::npos, d.text.find("log appender mode:1, use mmap:1"));
  for (size_t i = 0; i < d.magics.size(); ++i) {
    if (d.block_texts[i].find("sync") != std::string::npos) {
      EXPECT_EQ(7, d.magics[i]);
    }
  }
}

TEST_F(AppenderWriterThreads, SecondOpenOnlyLeavesATip) {
  ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
  EXPECT_EQ(kAppenderAlreadyOpen, Open(kAppenderSync));
  appender_close();
  Decoded d = DecodeFile(TodayFile());
  std::string tip = "appender has already been opened. _dir:" + dir_ + " _nameprefix:Quorvel";
  EXPECT_NE(std::string::npos, d.text.find(tip));
  EXPECT_EQ(std::string::npos, d.text.find("log appender mode:1"));
}

TEST_F(AppenderWriterThreads, HeapBufferWhenTheFileCannotBeMapped) {
  ASSERT_EQ(0, mkdir((dir_ + "/Quorvel.mmap2").c_str(), 0755));
  ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
  qinfo(kTag) << "from the heap";
  appender_close();
  std::string text = DecodeFile(TodayFile()).text;
  EXPECT_NE(std::string::npos, text.find("log appender mode:0, use mmap:0"));
  EXPECT_NE(std::string::npos, text.find("from the heap"));
}

TEST_F(AppenderWriterThreads, BufferPathTooLongForItsBufferIsNotCut) {
  // 500 characters of folder: the buffer file's path no longer fits its 512
  // bytes, and a cut one would name another file.
  std::string deep = dir_;
  while (deep.size() < 500) deep += "/dddddddddddddddddddddddddddddddddddddddddddddddd";
  deep.resize(500);
  ASSERT_EQ(kAppenderOpened,
            appender_open(kAppenderAsync, deep.c_str(), kPrefix, keys_.public_hex.c_str()));
  qinfo(kTag) << "deep line";
  appender_close();
  std::string text = DecodeFile(deep + "/Quorvel_20240315.qlog").text;
  EXPECT_NE(std::string::npos, text.find("log appender mode:0, use mmap:0"));
  EXPECT_NE(std::string::npos, text.find("deep line"));
  EXPECT_FALSE(Exists(deep + "/Quorvel.mm"));  // what the cut path would have made
}

// What the buffer file holds after a writer's lines, without a flush (a
// kill); an earlier writer kept one buffer of 153600 bytes.
std::string OpenBlockImage(const std::string& key, const std::vector<std::string>& lines,
                           size_t size) {
  std::string image(size, '\0');
  LogBuffer buffer(&image[0], 153600, true, key.c_str());
  for (const std::string& line : lines) EXPECT_TRUE(buffer.Write(line.data(), line.size()));
  return image;
}

// Tests whose appender runs its writer thread (they also run under
// ThreadSanitizer).
class AppenderThreads : public AppenderTest {};

TEST_F(AppenderThreads, OnlyABlockTheReaderTakesIsAdoptedFromTheBufferFile) {
  std::string zeros_key(64, '\0');
  auto header = [&](const char* first9) { return std::string(first9, 9) + zeros_key; };
  struct Case {
    const char* name;
    std::string content;
    bool leftover_tip;
  } cases[] = {
      {"bad magic", std::string(153600, '\x05'), false},
      {"zero first byte", std::string(1, '\0') + std::string(153599, '\x07'), false},
      {"short file, huge length",
       std::string("\x07\x01\x00\x0c\x0c\xff\xff\xff\xff", 9) + std::string(991, 'A'), false},
      {"one byte", "\x07", false},
      {"empty file", "", false},
      {"longer than the buffer, huge length",
       std::string("\x09\x01\x00\x0c\x0c\xff\xff\xff\x7f", 9) + std::string(400000, 'B'), false},
      {"buffer block numbered 0",
       header("\x09\x00\x00\x0c\x0c\x10\x00\x00\x00") + "garbage garbage!", false},
      {"hour 24", header("\x09\x01\x00\x18\x18\x10\x00\x00\x00") + "garbage garbage!", false},
      {"single-message block", header("\x08\x00\x00\x0c\x0c\x10\x00\x00\x00") + "garbage garbage!",
       false},
      {"open block of a one-buffer writer",
       OpenBlockImage(keys_.public_hex, {"from the earlier writer\n"}, 153600), true},
      // Its header passes, but not its payload: an outside reader would fail on it.
      {"open block damaged after it was written",
       [&] {
         std::string image =
             OpenBlockImage(keys_.public_hex, {"from the earlier writer\n"}, 153600);
         image[73 + 3] ^= 0x20;
         return image;
       }(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string mmap = dir_ + "/Quorvel.mmap2";
    {
      std::ofstream out(mmap, std::ios::binary | std::ios::trunc);
      out << c.content;
    }
    ASSERT_GE(Open(kAppenderAsync), 0);
    qinfo(kTag) << "after " << c.name;
    appender_close();
    // Whatever the buffer file held, an outside reader takes the whole log.
    Decoded d = DecodeFile(TodayFile());
    EXPECT_NE(std::string::npos, d.text.find(std::string("after ") + c.name));
    EXPECT_EQ(c.leftover_tip, d.text.find("~~~~~ begin of mmap ~~~~~") != std::string::npos);
    EXPECT_EQ(c.leftover_tip, d.text.find("from the earlier writer\n") != std::string::npos);
    EXPECT_EQ(std::string::npos, d.text.find("garbage"));
    // And the buffer file is mapped again at full size: recovery stays on.
    EXPECT_NE(std::string::npos, d.text.find("use mmap:1"));
    struct stat st;
    ASSERT_EQ(0, stat(mmap.c_str(), &st));
    EXPECT_GE(st.st_size, 2 * 153600);
    unlink(TodayFile().c_str());
  }
}

// The states a kill can leave while a block moves from the buffer to the
// file, built directly: the taken block sits in the second half of the buffer
// file until it is written.
TEST_F(AppenderThreads, BlockTakenForTheFileIsWrittenExactlyOnce) {
  const std::vector<std::string> taken_lines = {"taken line one\n", "taken line two\n"};
  const std::vector<std::string> open_lines = {"open line one\n", "open line two\n"};
  enum Kill { kBeforeWrite, kAfterWrite, kInsideWrite, kBeforeClear, kInsideCopy };
  struct Case {
    const char* name;
    Kill kill;
    bool with_open_block;
  } cases[] = {
      {"taken, not yet written", kBeforeWrite, true},
      {"written, not yet cleared", kAfterWrite, true},
      {"write cut short", kInsideWrite, false},
      {"copied, first buffer not yet cleared", kBeforeClear, false},
      {"copy not finished", kInsideCopy, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image(2 * 153600, '\0');
    std::string journal;
    size_t taken_length = 0;
    {
      LogBuffer buffer(&image[0], 153600, true, keys_.public_hex.c_str());
      for (const std::string& line : taken_lines)
        ASSERT_TRUE(buffer.Write(line.data(), line.size()));
      // The journal (and the block's checksum in it) as it was before the close.
      journal = image.substr(153600 - LogBuffer::kJournalLen, LogBuffer::kJournalLen);
      taken_length = buffer.CloseInto(reinterpret_cast<unsigned char*>(&image[153600]), 153600);
      ASSERT_GT(taken_length, 74u);
      if (c.with_open_block) {
        for (const std::string& line : open_lines)
          ASSERT_TRUE(buffer.Write(line.data(), line.size()));
      }
    }
    std::string taken_block = image.substr(153600, taken_length);
    std::string file;
    if (c.kill == kAfterWrite) file = taken_block;
    if (c.kill == kInsideWrite) file = taken_block.substr(0, taken_length / 2);
    if (c.kill == kBeforeClear || c.kill == kInsideCopy) {
      image.replace(0, taken_length, taken_block);
      image.replace(153600 - LogBuffer::kJournalLen, LogBuffer::kJournalLen, journal);
    }
    if (c.kill == kInsideCopy) image[153600] = '\0';  // the magic byte is copied last
    {
      std::ofstream(dir_ + "/Quorvel.mmap2", std::ios::binary | std::ios::trunc) << image;
      std::ofstream(TodayFile(), std::ios::binary | std::ios::trunc) << file;
    }

    ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
    appender_close();
    Decoded d = DecodeFile(TodayFile());
    size_t at = 0;
    for (const std::string& line : taken_lines) {
      size_t found = d.text.find(line);
      ASSERT_NE(std::string::npos, found) << line;
      EXPECT_EQ(found, d.text.rfind(line)) << line;
      EXPECT_LE(at, found);
      at = found;
    }
    if (c.with_open_block) {
      // The block under construction is newer: it follows, between the tips.
      size_t begin = d.text.find("~~~~~ begin of mmap ~~~~~");
      EXPECT_LT(at, begin);
      for (const std::string& line : open_lines) {
        size_t found = d.text.find(line);
        EXPECT_LT(begin, found) << line;
        EXPECT_EQ(found, d.text.rfind(line)) << line;
      }
    }
    unlink(TodayFile().c_str());
  }
}

// Not in the ThreadSanitizer run although its child starts the writer:
// ThreadSanitizer cannot follow a child of a threaded process that starts
// threads.
TEST_F(AppenderTest, CrashedProcessIsRecoveredAtNextOpen) {
  qlogger_InstallAppender(&qlogger_appender);
  qinfo(kTag) << "the ids of this thread are kept before the fork";  // dropped: closed
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  // Few enough lines that the writer is never woken: they stay in the buffer file.
  const int kLines = 800;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    uint64_t rounds = appender_writer_rounds();
    appender_open(kAppenderAsync, dir_.c_str(), kPrefix, keys_.public_hex.c_str());
    appender_flush();  // the start lines go to the file; what follows stays buffered
    // The writer's first round takes whatever the buffer holds when it runs;
    // after it the writer sleeps until woken, and these lines never wake it.
    while (appender_writer_rounds() == rounds) sched_yield();
    for (int i = 0; i < kLines; ++i) qinfo(kTag)("crash line %05d %08x", i, i * 2654435761u);
    char c = 'x';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
  appender_close();
  Decoded d = DecodeFile(TodayFile());
  size_t begin = d.text.find("~~~~~ begin of mmap ~~~~~\n");
  size_t end = d.text.find("~~~~~ end of mmap ~~~~~[" + std::to_string(getpid()) + ",");
  ASSERT_NE(std::string::npos, begin);
  ASSERT_NE(std::string::npos, end);
  EXPECT_LT(begin, end);
  // Every line, in order, from the recovered block.
  size_t at = 0;
  for (int i = 0; i < kLines; ++i) {
    char expect[64];
    snprintf(expect, sizeof(expect), "crash line %05d %08x", i, i * 2654435761u);
    size_t found = d.text.find(expect, at);
    ASSERT_NE(std::string::npos, found) << expect;
    at = found;
  }
  EXPECT_GT(d.text.find("crash line 00000"), begin);
  EXPECT_LT(at, end);
  // This run's start lines follow the recovered block.
  EXPECT_LT(end, d.text.rfind("log appender mode:0, use mmap:1"));
  // The child's lines name the child, not ids kept from before the fork.
  std::string ids = "[" + std::to_string(child) + ", " + std::to_string(child) + "*]";
  EXPECT_NE(std::string::npos, d.text.find(ids + "[core::comm]")) << ids;
}

TEST_F(AppenderWriterThreads, OneFilePerLocalDayAndClockJumps) {
  for (TAppenderMode mode : {kAppenderAsync, kAppenderSync}) {
    SCOPED_TRACE(mode);
    g_wall = LocalTime(2024, 3, 15, 23, 59, 30);
    ASSERT_EQ(kAppenderOpened, Open(mode));
    qinfo(kTag) << "before midnight";
    appender_flush();
    g_wall = LocalTime(2024, 3, 16, 0, 0, 30);
    g_tick += 60000;
    qinfo(kTag) << "after midnight";
    appender_flush();
    // The wall clock leaps an hour ahead while the tick clock moves a second.
    g_wall = LocalTime(2024, 3, 17, 1, 0, 30);
    g_tick += 1000;
    qinfo(kTag) << "after the leap";
    appender_flush();
    // And goes back: the last file goes on.
    g_wall = LocalTime(2024, 3, 10, 8, 0, 0);
    qinfo(kTag) << "clock went back";
    appender_close();

    std::string day1 = DecodeFile(DayFile(2024, 3, 15)).text;
    std::string day2 = DecodeFile(DayFile(2024, 3, 16)).text;
    std::string day3 = DecodeFile(DayFile(2024, 3, 17)).text;
    EXPECT_NE(std::string::npos, day1.find("before midnight"));
    EXPECT_EQ(std::string::npos, day1.find("after midnight"));
    EXPECT_NE(std::string::npos, day2.find("after midnight"));
    EXPECT_EQ(std::string::npos, day2.find("last log file:"));
    EXPECT_NE(std::string::npos, day3.find("after the leap"));
    EXPECT_NE(std::string::npos, day3.find("clock went back"));
    EXPECT_FALSE(Exists(DayFile(2024, 3, 10)));
    std::string jump = "[F][ last log file:" + DayFile(2024, 3, 16) + " from ";
    EXPECT_NE(std::string::npos, day3.find(jump)) << day3;
    EXPECT_NE(std::string::npos, day3.find("tick_diff:1000\n"));
    system(("rm -f " + dir_ + "/*.qlog").c_str());
  }
}

TEST_F(AppenderWriterThreads, OldFilesAreRemovedAtOpen) {
  time_t now = g_wall.load();
  auto make = [&](const std::string& path, time_t age, bool dir) {
    if (dir) {
      ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    } else {
      std::ofstream(path) << "x";
    }
    struct timeval times[2] = {{now - age, 0}, {now - age, 0}};
    ASSERT_EQ(0, utimes(path.c_str(), times));
  };
  const time_t kDay = 24 * 3600;
  make(dir_ + "/old.qlog", 11 * kDay, false);
  make(dir_ + "/recent.qlog", 9 * kDay, false);
  make(dir_ + "/future.qlog", -2 * kDay, false);
  make(dir_ + "/olddir", 11 * kDay, true);
  make(dir_ + "/newdir", 1 * kDay, true);
  make(dir_ + "/newdir/old.dump", 20 * kDay, false);
  make(dir_ + "/olddir/nested", 20 * kDay, true);
  make(dir_ + "/olddir/nested/deep.dump", 20 * kDay, false);
  make(dir_ + "/olddir/fresh.dump", 0, false);
  // The folder's date is set last: adding entries touched it.
  struct timeval old_times[2] = {{now - 11 * kDay, 0}, {now - 11 * kDay, 0}};
  ASSERT_EQ(0, utimes((dir_ + "/olddir").c_str(), old_times));

  ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
  EXPECT_FALSE(Exists(dir_ + "/old.qlog"));
  EXPECT_TRUE(Exists(dir_ + "/recent.qlog"));
  EXPECT_TRUE(Exists(dir_ + "/future.qlog"));
  EXPECT_TRUE(Exists(dir_ + "/olddir"));
  EXPECT_FALSE(Exists(dir_ + "/olddir/fresh.dump"));
  EXPECT_TRUE(Exists(dir_ + "/olddir/nested/deep.dump"));  // only the files directly inside
  EXPECT_TRUE(Exists(dir_ + "/newdir/old.dump"));
}

TEST_F(AppenderWriterThreads, DumpWritesAFileAndAHexText) {
  EXPECT_STREQ("", qlogger_dump("abc", 3));  // no log folder yet
  ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
  EXPECT_STREQ("", qlogger_dump(nullptr, 3));
  EXPECT_STREQ("", qlogger_dump("abc", 0));
  unsigned char bytes[20];
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<unsigned char>('A' + i);
  bytes[1] = ' ';
  bytes[2] = 0x01;
  std::string text = qlogger_dump(bytes, sizeof(bytes));
  std::string path = dir_ + "/20240315/20240315120000_20.dump";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 20), ReadFile(path));
  std::string expected =
      "\n dump file to " + path + " :\n" + "41 20 01 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 \n" +
      "A        D  E  F  G  H  I  J  K  L  M  N  O  P  \n" + "51 52 53 54 \nQ  R  S  T  \n";
  EXPECT_EQ(expected, text);

  std::vector<unsigned char> big(4000, 0xab);
  std::string long_text = qlogger_dump(big.data(), big.size());
  EXPECT_EQ(64u, std::count(long_text.begin(), long_text.end(), '\n') - 2);  // 32 rows of 2
}

TEST_F(AppenderWriterThreads, LoggingFromInsideTheAppenderIsDeferred) {
  static std::atomic<int> nested_logs{0};
  nested_logs = 0;
  appender_set_console_sink([](const char*) {
    if (nested_logs.fetch_add(1) == 0) {
      qwarn(kTag) << "logged from the console";
    }
  });
  ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
  appender_set_console_log(true);
  qinfo(kTag) << "outer one";
  qinfo(kTag) << "outer two";
  appender_set_console_log(false);
  appender_close();
  std::string text = DecodeFile(TodayFile()).text;
  size_t one = text.find("outer one");
  size_t error = text.find("ERROR!!! qlogger_appender Recursive calls!!!, count:2");
  size_t nested = text.find("logged from the console");
  size_t two = text.find("outer two");
  // The nested record waits for the outer call to leave the console; it is
  // then written first, behind the recursion error line.
  ASSERT_NE(std::string::npos, error);
  EXPECT_LT(error, nested);
  EXPECT_LT(nested, one);
  EXPECT_LT(one, two);
  EXPECT_EQ(text.rfind("ERROR!!! qlogger_appender Recursive calls!!!"), error) << text;
  EXPECT_NE(std::string::npos, text.find("logged from the console\n"));
  EXPECT_EQ(text.rfind("logged from the console"), nested);  // written once
}

TEST_F(AppenderTest, ConsoleRecordsEndWithOneNewline) {
  appender_set_console_sink(&CaptureConsole);
  ASSERT_EQ(kAppenderOpened, Open(kAppenderSync));
  appender_set_console_log(true);
  qinfo(kTag) << "no newline";
  qinfo(kTag) << "own newline\n";
  qinfo(kTag) << std::string(20000, 'x');  // cut to the console's buffer
  appender_set_console_log(false);
  std::vector<std::string> console = Console();
  ASSERT_EQ(3u, console.size());
  EXPECT_EQ("][no newline\n", console[0].substr(console[0].size() - 13));
  EXPECT_EQ("][own newline\n", console[1].substr(console[1].size() - 14));
  EXPECT_EQ("xx\n", console[2].substr(console[2].size() - 3));
  for (const std::string& text : console) EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n'));
}

TEST_F(AppenderWriterThreads, FatalRecordWakesTheWriter) {
  ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
  qinfo(kTag) << "ordinary";
  qfatal(kTag) << "fatal one";
  // Without the wake-up the writer would sleep for 15 minutes.
  std::string text;
  for (int i = 0; i < 600 && text.find("fatal one") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    text = Decode(ReadFile(TodayFile()), keys_.private_key).text;
  }
  EXPECT_NE(std::string::npos, text.find("fatal one"));
  EXPECT_LT(text.find("ordinary"), text.find("fatal one"));
}

TEST_F(AppenderThreads, AsynchronousLinesDecodeInOrder) {
  ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
  const int kThreads = 4;
  const int kLinesEach = 3000;  // several buffer blocks
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesEach; ++i) {
        qinfo(kTag)("thread %d line %05d %s", t, i, "the rest of a line of ordinary length");
        if (i % 1000 == 999) appender_flush();
      }
    });
  }
  for (auto& th : threads) th.join();
  appender_close();

  Decoded d = DecodeFile(TodayFile());
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : Lines(d.text)) {
    int t = -1;
    int i = -1;
    size_t at = line.find("][thread ");
    if (at == std::string::npos) continue;
    ASSERT_EQ(2, sscanf(line.c_str() + at, "][thread %d line %d", &t, &i)) << line;
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    ASSERT_EQ(next[t], i) << "thread " << t;
    ++next[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(kLinesEach, next[t]);
  EXPECT_GT(d.magics.size(), 3u);
  std::set<unsigned char> magics(d.magics.begin(), d.magics.end());
  EXPECT_EQ(std::set<unsigned char>{7}, magics);
}

// The writer is held inside its file write (a slow disk) while one thread
// floods the log: the producer never waits for the file, and every line is
// either in the log or counted in it as dropped.
std::mutex g_gate_mutex;
std::condition_variable g_gate_cv;
bool g_gate_open = false;
int g_writes_held = 0;
void HoldFileWrite() {
  std::unique_lock<std::mutex> lock(g_gate_mutex);
  ++g_writes_held;
  g_gate_cv.notify_all();
  g_gate_cv.wait(lock, [] { return g_gate_open; });
}

TEST_F(AppenderThreads, FloodWhileTheFileWriteHangsLosesNoLineUncounted) {
  g_gate_open = false;
  g_writes_held = 0;
  appender_set_file_write_hook(&HoldFileWrite);
  ASSERT_EQ(kAppenderOpened, Open(kAppenderAsync));
  // Whatever the writer writes first (the start lines, or the first block the
  // flood takes) holds it until the flood is over, so the buffer cannot drain
  // meanwhile. Waiting for that write before the flood could wait for good: a
  // writer that started before the start lines were in the buffer sleeps
  // until something takes a block.
  const int kLines = 20000;  // far more than both buffers hold
  for (int i = 0; i < kLines; ++i) {
    qinfo(kTag)("flood %05d %s", i, "and the rest of a line of an ordinary length");
  }
  {
    std::lock_guard<std::mutex> lock(g_gate_mutex);
    g_gate_open = true;
  }
  g_gate_cv.notify_all();
  appender_close();
  appender_set_file_write_hook(nullptr);

  Decoded d = DecodeFile(TodayFile());
  std::set<int> kept;
  uint64_t dropped = 0;
  size_t reports = 0;
  for (const std::string& line : Lines(d.text)) {
    size_t at = line.find("][flood ");
    int n = -1;
    if (at != std::string::npos && sscanf(line.c_str() + at, "][flood %d", &n) == 1) {
      EXPECT_TRUE(kept.insert(n).second) << "twice: " << n;
    }
    unsigned long long count = 0;
    if (sscanf(line.c_str(), "[F][ log lines dropped, the buffer was full: %llu", &count) == 1) {
      dropped += count;
      ++reports;
    }
  }
  EXPECT_EQ(static_cast<uint64_t>(kLines), kept.size() + dropped);
  EXPECT_GT(dropped, 0u);
  EXPECT_GT(kept.size(), 1000u);  // both buffers' worth came through
  EXPECT_EQ(1u, reports);         // one line for the whole loss
  EXPECT_NE(std::string::npos, d.text.find("$$$$$$$$$$"));
}

}  // namespace
