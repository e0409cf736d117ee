#include "core/log/appender.h"

#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/filesystem.hpp>
#include <boost/iostreams/device/mapped_file.hpp>
#include <mutex>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/comm/mmap_util.h"
#include "core/comm/ptrbuffer.h"
#include "core/comm/thread/condition.h"
#include "core/comm/thread/lock.h"
#include "core/comm/thread/mutex.h"
#include "core/comm/thread/thread.h"
#include "core/comm/time_utils.h"
#include "core/log/build_info.h"
#include "core/log/log_block_reader.h"
#include "core/log/log_buffer.h"
#include "core/log/log_crypt.h"

namespace {

constexpr size_t BUFFER_BLOCK_LENTH = 150 * 1024;
// The buffer file holds two buffers: the block under construction, then the
// block taken from it, kept until it is in the log file so that a kill
// during the file write loses nothing.
constexpr size_t kBufferMemoryLength = 2 * BUFFER_BLOCK_LENTH;
// A torn file write shorter than this is taken for no write at all: fewer
// bytes name no block with any certainty.
constexpr size_t kMinTornPrefix = 9;
constexpr size_t kLineBufferSize = 16384;
constexpr size_t kTipMaxLength = 4096;
constexpr size_t kDumpTextSize = 4096;
constexpr int64_t kWriterWaitMs = 15 * 60 * 1000;
constexpr time_t kMaxLogAliveSeconds = 10 * 24 * 60 * 60;
constexpr const char* kLogExtension = "qlog";
// Room for one compressed and encrypted line of the line buffer's size.
constexpr size_t kLineBlockMemory = kLineBufferSize + 1024;

// Process-wide appender state. Namespace-scope objects are built before main
// and so outlive the exit handler that closes the log.
std::atomic<bool> sg_log_close{true};
std::atomic<int> sg_mode{kAppenderAsync};
std::atomic<bool> sg_consolelog_open{false};

Mutex sg_mutex_buffer_async;  // guards the buffers; no other lock is taken under it
Mutex sg_mutex_log_file;      // guards the open file and the last-file facts
Mutex sg_mutex_flush;         // keeps blocks in file order across flushing threads
Condition sg_cond_buffer_async;

// The taken block: its memory (the second buffer) and its length, 0 while the
// memory is free. Filled under sg_mutex_buffer_async, written and freed under
// sg_mutex_flush, so the file write holds no lock a producer takes.
std::atomic<unsigned char*> sg_taken_memory{nullptr};
std::atomic<size_t> sg_taken_length{0};
// A producer found the taken block still unwritten; the writer takes the
// buffer itself after writing it.
std::atomic<bool> sg_take_wanted{false};
std::atomic<bool> sg_buffer_ready{false};
std::atomic<void (*)()> sg_file_write_hook{nullptr};
std::atomic<uint64_t> sg_writer_rounds{0};

// Under sg_mutex_buffer_async.
LogBuffer* sg_log_buff = nullptr;
uint64_t sg_dropped_lines = 0;      // not yet reported in the log
LogBuffer* sg_line_buff = nullptr;  // one encrypted block per line outside the buffer
boost::iostreams::mapped_file sg_mmap_file;
unsigned char* sg_heap_buffer = nullptr;
unsigned char* sg_line_memory = nullptr;

// Under sg_mutex_log_file.
std::string sg_logdir;
std::string sg_logfileprefix;
FILE* sg_logfile = nullptr;
time_t sg_openfiletime = 0;
std::string sg_current_dir;
char sg_lastfilepath[1024] = {0};
time_t sg_lastfiletime = 0;
uint64_t sg_lastfiletick = 0;

thread_local int tls_recursion_count = 0;
thread_local std::unique_ptr<std::string> tls_recursion_text;  // freed with its thread
thread_local char tls_dump_text[kDumpTextSize];

std::atomic<time_t (*)()> sg_wall_clock{nullptr};
std::atomic<uint64_t (*)()> sg_tick_clock{nullptr};
std::atomic<void (*)(const char*)> sg_console_sink{nullptr};

void AsyncLogThread();
Thread sg_thread_async(&AsyncLogThread);

time_t WallNow() {
  time_t (*clock)() = sg_wall_clock.load();
  return clock != nullptr ? clock() : time(nullptr);
}

uint64_t TickNow() {
  uint64_t (*clock)() = sg_tick_clock.load();
  return clock != nullptr ? clock() : GetTickCountMs();
}

int64_t ThreadId() { return static_cast<int64_t>(syscall(SYS_gettid)); }

struct tm LocalTime(time_t t) {
  struct tm tm;
  localtime_r(&t, &tm);
  return tm;
}

void FormatTime(time_t t, char* out, size_t size) {
  struct tm tm = LocalTime(t);
  strftime(out, size, "%Y-%m-%d %z %H:%M:%S", &tm);
}

void ConsolePrint(const char* text) {
  void (*sink)(const char*) = sg_console_sink.load();
  if (sink != nullptr) {
    sink(text);
  } else {
    fputs(text, stderr);
  }
}

const char* LevelLetter(const LogRecordInfo* info) {
  static const char* const kLetters[] = {"V", "D", "I", "W", "E", "F"};
  if (info == nullptr || info->level < 0 || info->level > kLevelFatal) return "V";
  return kLetters[info->level];
}

void ConsoleLog(const LogRecordInfo* info, const char* log) {
  char function[128] = {0};
  if (info != nullptr) LogFunctionShortName(info->function, function, sizeof(function));
  char text[kLineBufferSize];
  snprintf(text, sizeof(text), "[%s][%s][%s, %s, %d][%s", LevelLetter(info),
           info != nullptr && info->tag != nullptr ? info->tag : "",
           info != nullptr ? LogFileBaseName(info->file) : "", function,
           info != nullptr ? info->line : 0, log != nullptr ? log : "");
  // One record, one console line, even when the text is cut.
  size_t length = strnlen(text, sizeof(text) - 1);
  if (length == 0 || text[length - 1] != '\n') {
    if (length == sizeof(text) - 1) --length;
    text[length] = '\n';
    text[length + 1] = '\0';
  }
  ConsolePrint(text);
}

// The appender's own trouble goes to the console whatever the switch says.
void ConsoleError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleError(const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof(text), format, ap);
  va_end(ap);
  LogRecordInfo zero;
  zero.level = kLevelVerbose;
  ConsoleLog(&zero, text);
}

std::string GetMarkInfo() {
  char now[64];
  FormatTime(WallNow(), now, sizeof(now));
  char mark[256];
  snprintf(mark, sizeof(mark), "[%jd,%jd][%s]", static_cast<intmax_t>(getpid()),
           static_cast<intmax_t>(ThreadId()), now);
  return mark;
}

// A single-message block of |text|, made by the buffer's cipher so the header
// names this writer.
bool MakePlainBlock(const char* text, size_t length, AutoBuffer& out) {
  ScopedLock lock(sg_mutex_buffer_async);
  if (sg_log_buff != nullptr) return sg_log_buff->Write(text, length, out);
  LogCrypt none(nullptr);
  none.MakePlainBlock(text, length, out);
  return length != 0;
}

// Record text outside the buffer: encrypted as a one-line buffer block
// whenever the log encrypts, a single-message block (plain) only otherwise.
bool MakeLineBlock(const char* text, size_t length, AutoBuffer& out) {
  if (length == 0) return false;
  {
    ScopedLock lock(sg_mutex_buffer_async);
    if (sg_line_buff != nullptr) {
      bool ok = sg_line_buff->Write(text, length);
      sg_line_buff->Flush(out);
      return ok;
    }
  }
  return MakePlainBlock(text, length, out);
}

// False when the name does not fit: a cut name would be another file.
bool MakeLogFileName(time_t t, const std::string& dir, const std::string& prefix, char* out,
                     size_t size) {
  struct tm tm = LocalTime(t);
  int n = snprintf(out, size, "%s/%s_%d%02d%02d.%s", dir.c_str(), prefix.c_str(), 1900 + tm.tm_year,
                   1 + tm.tm_mon, tm.tm_mday, kLogExtension);
  return n > 0 && static_cast<size_t>(n) < size;
}

void CloseLogFile() {
  if (sg_logfile == nullptr) return;
  fclose(sg_logfile);
  sg_logfile = nullptr;
  sg_openfiletime = 0;
  sg_current_dir.clear();
}

// Under sg_mutex_log_file.
bool OpenLogFile(const std::string& dir) {
  time_t now = WallNow();
  if (sg_logfile != nullptr) {
    struct tm opened = LocalTime(sg_openfiletime);
    struct tm current = LocalTime(now);
    if (opened.tm_year == current.tm_year && opened.tm_yday == current.tm_yday &&
        dir == sg_current_dir) {
      return true;
    }
    CloseLogFile();
  }
  uint64_t tick = TickNow();
  sg_openfiletime = now;
  sg_current_dir = dir;

  char path[1024];
  if (!MakeLogFileName(now, dir, sg_logfileprefix, path, sizeof(path))) {
    ConsoleError("open file error:%d %s, path:%s", ENAMETOOLONG, strerror(ENAMETOOLONG), path);
    return false;
  }

  if (sg_lastfiletime != 0 && now < sg_lastfiletime) {
    // The clock went back: stay with the last file rather than an older day's.
    sg_logfile = fopen(sg_lastfilepath, "ab");
    if (sg_logfile == nullptr) {
      ConsoleError("open file error:%d %s, path:%s", errno, strerror(errno), sg_lastfilepath);
    }
    return sg_logfile != nullptr;
  }

  sg_logfile = fopen(path, "ab");
  if (sg_logfile == nullptr) {
    ConsoleError("open file error:%d %s, path:%s", errno, strerror(errno), path);
    return false;
  }
  if (sg_lastfiletime != 0) {
    time_t time_diff = now - sg_lastfiletime;
    uint64_t tick_diff = tick - sg_lastfiletick;
    if (time_diff > static_cast<time_t>(tick_diff / 1000 + 300)) {
      char last[64];
      char current[64];
      FormatTime(sg_lastfiletime, last, sizeof(last));
      FormatTime(now, current, sizeof(current));
      char text[kTipMaxLength];
      int n = snprintf(text, sizeof(text),
                       "[F][ last log file:%s from %s to %s, time_diff:%ld, tick_diff:%llu\n",
                       sg_lastfilepath, last, current, static_cast<long>(time_diff),
                       static_cast<unsigned long long>(tick_diff));
      AutoBuffer block;
      if (n > 0 && MakePlainBlock(text, std::min<size_t>(n, sizeof(text) - 1), block)) {
        fwrite(block.Ptr(), 1, block.Length(), sg_logfile);
      }
    }
  }
  snprintf(sg_lastfilepath, sizeof(sg_lastfilepath), "%s", path);
  sg_lastfiletime = now;
  sg_lastfiletick = tick;
  return true;
}

// Under sg_mutex_log_file. A failed write is cut back so the file keeps only
// whole blocks, and the failure is marked in it.
bool WriteFileChecked(const void* data, size_t length, FILE* file) {
  long before = ftell(file);
  if (fwrite(data, 1, length, file) == length && fflush(file) == 0) return true;
  int err = ferror(file);
  ConsoleError("write file error:%d", err);
  clearerr(file);
  if (before >= 0 && ftruncate(fileno(file), before) == 0) {
    fseek(file, 0, SEEK_END);
    char text[64];
    int n = snprintf(text, sizeof(text), "\nwrite file error:%d\n", err);
    AutoBuffer block;
    if (MakePlainBlock(text, static_cast<size_t>(n), block)) {
      fwrite(block.Ptr(), 1, block.Length(), file);
      fflush(file);
    }
  }
  return false;
}

// Under sg_mutex_log_file.
void WriteToLogFileLocked(const void* data, size_t length) {
  if (data == nullptr || length == 0) return;
  if (sg_logdir.empty()) return;
  if (!OpenLogFile(sg_logdir)) return;
  if (void (*hook)() = sg_file_write_hook.load()) hook();
  WriteFileChecked(data, length, sg_logfile);
  if (sg_mode.load() == kAppenderAsync) CloseLogFile();
}

void WriteToLogFile(const void* data, size_t length) {
  ScopedLock lock(sg_mutex_log_file);
  WriteToLogFileLocked(data, length);
}

// How much of |block| the file at |path| already ends with: all of it when
// its write went through, a part when the write was cut short, else 0.
size_t WrittenPart(const char* path, const unsigned char* block, size_t length) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return 0;
  std::string tail;
  if (fseek(file, 0, SEEK_END) == 0) {
    long size = ftell(file);
    long from = std::max<long>(0, size - static_cast<long>(length));
    if (size > 0 && fseek(file, from, SEEK_SET) == 0) {
      tail.resize(static_cast<size_t>(size - from));
      tail.resize(fread(&tail[0], 1, tail.size(), file));
    }
  }
  fclose(file);
  for (size_t start = 0; start + kMinTornPrefix <= tail.size(); ++start) {
    size_t part = tail.size() - start;
    if (memcmp(tail.data() + start, block, part) == 0) return part;
  }
  return 0;
}

// The block a killed process had taken for the file: written now, or what
// its cut-short write left out, so the file holds it exactly once.
void WriteTakenBlockOfLastRun(const unsigned char* block, size_t length) {
  ScopedLock lock(sg_mutex_log_file);
  if (sg_logdir.empty() || !OpenLogFile(sg_logdir)) return;
  size_t written = WrittenPart(sg_lastfilepath, block, length);
  if (written < length) WriteFileChecked(block + written, length - written, sg_logfile);
  if (sg_mode.load() == kAppenderAsync) CloseLogFile();
}

void WriteTipsToFile(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteTipsToFile(const char* format, ...) {
  char text[kTipMaxLength] = {0};
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(text, sizeof(text), format, ap);
  va_end(ap);
  if (n <= 0) return;
  AutoBuffer block;
  if (MakePlainBlock(text, std::min<size_t>(n, sizeof(text) - 1), block)) {
    WriteToLogFile(block.Ptr(), block.Length());
  }
}

// Under sg_mutex_flush. The taken block goes to the file straight from the
// buffer file's memory and stays there until the write is done.
void WriteTakenBlock() {
  size_t length = sg_taken_length.load(std::memory_order_acquire);
  unsigned char* taken = sg_taken_memory.load();
  if (length == 0 || taken == nullptr) return;
  {
    // Cleared before anything else reaches the file: the file ends with this
    // block for as long as the buffer file still holds it.
    ScopedLock lock(sg_mutex_log_file);
    WriteToLogFileLocked(taken, length);
    taken[0] = 0;  // no longer a block: a kill from here on cannot write it twice
    asm volatile("" ::: "memory");
  }
  memset(taken + 1, 0, length - 1);
  sg_taken_length.store(0, std::memory_order_release);
}

// Under sg_mutex_buffer_async: moves the block under construction to the
// second buffer when that is free. The producers' only wait for the writer.
bool TakeBlockLocked() {
  unsigned char* taken = sg_taken_memory.load();
  if (sg_log_buff == nullptr || taken == nullptr) return false;
  if (sg_taken_length.load(std::memory_order_acquire) != 0) return false;
  sg_taken_length.store(sg_log_buff->CloseInto(taken, BUFFER_BLOCK_LENTH),
                        std::memory_order_release);
  return true;
}

// Writes the taken block, then takes the buffer's block and writes it; one
// caller at a time, so blocks reach the file in the order they were closed.
void FlushBufferToFile() {
  ScopedLock flush_lock(sg_mutex_flush);
  while (true) {
    WriteTakenBlock();
    ScopedLock lock(sg_mutex_buffer_async);
    if (sg_log_buff == nullptr) return;
    if (sg_log_buff->GetData().Length() == 0 || TakeBlockLocked()) break;
    // A producer took a block meanwhile: it goes first.
  }
  WriteTakenBlock();
}

void AsyncLogThread() {
  bool take = true;  // at start, on a timed wake and at close: the whole buffer
  while (sg_buffer_ready.load()) {
    if (take || sg_log_close.load()) {
      FlushBufferToFile();
    } else {
      ScopedLock flush_lock(sg_mutex_flush);
      WriteTakenBlock();
    }
    if (sg_log_close.load()) break;
    sg_writer_rounds.fetch_add(1, std::memory_order_release);
    // A take wanted while this write went on is done at once.
    take = sg_take_wanted.exchange(false) ||
           sg_cond_buffer_async.wait(kWriterWaitMs) == ETIMEDOUT || sg_take_wanted.exchange(false);
  }
}

void DeleteTimeoutFiles(const std::string& dir) {
  namespace fs = boost::filesystem;
  boost::system::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  time_t now = WallNow();
  auto timed_out = [now](const fs::path& path) {
    boost::system::error_code e;
    time_t modified = fs::last_write_time(path, e);
    return !e && modified < now && now - modified > kMaxLogAliveSeconds;
  };
  fs::directory_iterator end;
  for (fs::directory_iterator it(dir, ec); !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    // Links are never followed: only what lies in the folder itself goes.
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec) break;
    if (!timed_out(path)) continue;
    boost::system::error_code e;
    if (fs::is_regular_file(status)) {
      fs::remove(path, e);
    } else if (fs::is_directory(status)) {
      fs::directory_iterator inner(path, e);
      for (; !e && inner != end; inner.increment(e)) {
        boost::system::error_code e2;
        if (fs::is_regular_file(fs::symlink_status(inner->path(), e2))) {
          fs::remove(inner->path(), e2);
        }
      }
    }
  }
}

// Maps the buffer file. A file too short for it (empty, damaged, cut by hand,
// or left by a writer with one buffer) gives up the block it holds into
// |leftover| and is made again at full size.
bool MapBufferFile(const char* path, AutoBuffer& leftover) {
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) < kBufferMemoryLength) {
    std::string old;
    if (FILE* file = fopen(path, "rb")) {
      old.resize(std::min<size_t>(static_cast<size_t>(st.st_size), BUFFER_BLOCK_LENTH));
      old.resize(fread(&old[0], 1, old.size(), file));
      fclose(file);
    }
    if (old.size() < BUFFER_BLOCK_LENTH) old.append(LogBuffer::kJournalLen, '\0');
    {
      LogBuffer buffer(&old[0], old.size(), true, nullptr);
      buffer.Flush(leftover);
    }
    unlink(path);
  }
  return OpenMappedFile(path, kBufferMemoryLength, sg_mmap_file) &&
         sg_mmap_file.size() >= kBufferMemoryLength;
}

// The block taken by the last run and not known to be in the file, found in
// the second buffer; 0 when there is none.
size_t TakenBlockOfLastRun(const unsigned char* memory) {
  const unsigned char* taken = memory + BUFFER_BLOCK_LENTH;
  uint32_t payload = 0;
  if ((taken[0] != LogCrypt::kMagicBufferCrypt && taken[0] != LogCrypt::kMagicBufferNoCrypt) ||
      !LogBlockHeaderOk(taken, BUFFER_BLOCK_LENTH, &payload) || payload == 0 ||
      taken[LogCrypt::kHeaderLen + payload] != 0x00) {
    return 0;
  }
  return LogCrypt::kHeaderLen + payload + LogCrypt::kTailLen;
}

void ReleaseBuffers() {
  ScopedLock lock(sg_mutex_buffer_async);
  sg_buffer_ready.store(false);
  sg_taken_memory.store(nullptr);
  sg_taken_length.store(0);
  sg_take_wanted.store(false);
  if (sg_mmap_file.is_open()) {
    if (sg_mmap_file.data() != nullptr) memset(sg_mmap_file.data(), 0, kBufferMemoryLength);
    CloseMappedFile(sg_mmap_file);
  }
  delete sg_log_buff;
  sg_log_buff = nullptr;
  delete sg_line_buff;
  sg_line_buff = nullptr;
  free(sg_heap_buffer);
  sg_heap_buffer = nullptr;
  free(sg_line_memory);
  sg_line_memory = nullptr;
}

// Under sg_mutex_buffer_async: once there is room again, one line tells how
// many lines the full buffer lost.
void ReportDroppedLinesLocked() {
  if (sg_dropped_lines == 0 || sg_log_buff->GetData().Length() >= BUFFER_BLOCK_LENTH * 4 / 5) {
    return;
  }
  char text[128];
  int n = snprintf(text, sizeof(text), "[F][ log lines dropped, the buffer was full: %llu\n",
                   static_cast<unsigned long long>(sg_dropped_lines));
  if (n > 0 && sg_log_buff->Write(text, static_cast<size_t>(n))) sg_dropped_lines = 0;
}

// The pending text of a nested call, kept for the thread's next top-level call.
void KeepRecursionText(const LogRecordInfo* info, const char* log) {
  LogRecordInfo record;
  if (info != nullptr) record = *info;
  record.level = kLevelFatal;
  char head[128];
  snprintf(head, sizeof(head), "ERROR!!! qlogger_appender Recursive calls!!!, count:%d",
           tls_recursion_count);
  auto text = std::make_unique<std::string>(kLineBufferSize, '\0');
  PtrBuffer line(&(*text)[0], 0, kLineBufferSize);
  log_format_line(&record, head, line);
  text->resize(line.Length());
  text->append(log != nullptr ? log : "", log != nullptr ? strnlen(log, 4096) : 0);
  if (text->back() != '\n') text->push_back('\n');  // it is written as a line of its own
  tls_recursion_text = std::move(text);             // set first: a record nested deeper is dropped
  ConsoleLog(&record, tls_recursion_text->c_str());
}

}  // namespace

void qlogger_appender(const LogRecordInfo* info, const char* log) {
  if (sg_log_close.load()) return;
  int saved_errno = errno;
  ++tls_recursion_count;
  if (sg_consolelog_open.load()) ConsoleLog(info, log);

  if (tls_recursion_count < 2) {
    if (tls_recursion_text != nullptr) {
      std::unique_ptr<std::string> pending = std::move(tls_recursion_text);
      AutoBuffer block;
      if (MakeLineBlock(pending->data(), pending->size(), block)) {
        WriteToLogFile(block.Ptr(), block.Length());
      }
    }
    char line_memory[kLineBufferSize];
    PtrBuffer line(line_memory, 0, sizeof(line_memory));
    if (sg_mode.load() == kAppenderSync) {
      log_format_line(info, log, line);
      AutoBuffer block;
      if (MakeLineBlock(line_memory, line.Length(), block)) {
        WriteToLogFile(block.Ptr(), block.Length());
      }
    } else {
      bool wake = false;
      {
        ScopedLock lock(sg_mutex_buffer_async);
        if (sg_log_buff != nullptr) {
          // The writer freed the second buffer since the buffer passed a third.
          if (sg_log_buff->GetData().Length() >= BUFFER_BLOCK_LENTH / 3 && TakeBlockLocked()) {
            wake = true;
          }
          ReportDroppedLinesLocked();
          size_t used = sg_log_buff->GetData().Length();
          bool replaced = used >= BUFFER_BLOCK_LENTH * 4 / 5;
          if (replaced) {
            int n = snprintf(line_memory, sizeof(line_memory),
                             "[F][ sg_buffer_async.Length() >= BUFFER_BLOCK_LENTH*4/5, len: %d\n",
                             static_cast<int>(used));
            line.Length(0, static_cast<size_t>(std::max(n, 0)));
          } else {
            log_format_line(info, log, line);
          }
          bool written = sg_log_buff->Write(line_memory, line.Length());
          if (!written && TakeBlockLocked()) {
            wake = true;
            written = sg_log_buff->Write(line_memory, line.Length());
          }
          if (replaced || !written) ++sg_dropped_lines;
          if (sg_log_buff->GetData().Length() >= BUFFER_BLOCK_LENTH / 3 ||
              (written && info != nullptr && info->level == kLevelFatal)) {
            if (!TakeBlockLocked()) sg_take_wanted.store(true);
            wake = true;
          }
        }
      }
      if (wake) sg_cond_buffer_async.notifyAll(true);
    }
  } else if (tls_recursion_text == nullptr && tls_recursion_count <= 10) {
    KeepRecursionText(info, log);
  }

  --tls_recursion_count;
  errno = saved_errno;
}

int appender_open(TAppenderMode mode, const char* dir, const char* nameprefix,
                  const char* public_key) {
  if (dir == nullptr || nameprefix == nullptr) return kAppenderOpenFailed;
  if (!sg_log_close.load()) {
    WriteTipsToFile("appender has already been opened. _dir:%s _nameprefix:%s", dir, nameprefix);
    return kAppenderAlreadyOpen;
  }
  qlogger_InstallAppender(&qlogger_appender);

  boost::system::error_code ec;
  boost::filesystem::create_directories(dir, ec);

  uint64_t begin = GetTickCountMs();
  DeleteTimeoutFiles(dir);
  uint64_t delete_ms = GetTickCountMs() - begin;

  char mmap_path[512];
  int mmap_path_length = snprintf(mmap_path, sizeof(mmap_path), "%s/%s.mmap2", dir, nameprefix);
  // A cut path would name some other file: such a log runs on heap memory.
  bool mmap_path_ok =
      mmap_path_length > 0 && static_cast<size_t>(mmap_path_length) < sizeof(mmap_path);
  AutoBuffer leftover;
  bool use_mmap = false;
  bool is_crypt = false;
  unsigned char* memory = nullptr;
  size_t taken_last_run = 0;
  begin = GetTickCountMs();
  {
    ScopedLock lock(sg_mutex_buffer_async);
    use_mmap = mmap_path_ok && MapBufferFile(mmap_path, leftover);
    if (use_mmap) {
      memory = reinterpret_cast<unsigned char*>(sg_mmap_file.data());
    } else {
      CloseMappedFile(sg_mmap_file);
      sg_heap_buffer = static_cast<unsigned char*>(calloc(1, kBufferMemoryLength));
      memory = sg_heap_buffer;
    }
    if (memory == nullptr) return kAppenderOpenFailed;
    taken_last_run = TakenBlockOfLastRun(memory);
    const unsigned char* taken = memory + BUFFER_BLOCK_LENTH;
    if (taken_last_run != 0 && memory[0] == taken[0] && memcmp(memory + 1, taken + 1, 2) == 0 &&
        memcmp(memory + LogCrypt::kPublicKeyOffset, taken + LogCrypt::kPublicKeyOffset, 64) == 0) {
      // The kill came after the block was taken and before the first buffer
      // was cleared: one writer's block of one number is the same block.
      memory[0] = 0;
    }
    sg_log_buff = new LogBuffer(memory, BUFFER_BLOCK_LENTH, true, public_key);
    is_crypt = sg_log_buff->is_crypt();
    if (is_crypt) {
      sg_line_memory = static_cast<unsigned char*>(calloc(1, kLineBlockMemory));
      if (sg_line_memory != nullptr) {
        sg_line_buff = new LogBuffer(sg_line_memory, kLineBlockMemory, true, public_key);
        if (!sg_line_buff->is_crypt()) {
          // Never fall back to plain text for record lines while the log encrypts.
          delete sg_line_buff;
          sg_line_buff = nullptr;
        }
      }
      if (sg_line_buff == nullptr) is_crypt = false;
    }
    if (!is_crypt && sg_log_buff->is_crypt()) {
      // The line buffer could not be made: keep the whole log consistent.
      delete sg_log_buff;
      sg_log_buff = new LogBuffer(memory, BUFFER_BLOCK_LENTH, true, nullptr);
    }
    sg_log_buff->Flush(leftover);
    if (taken_last_run == 0) memset(memory + BUFFER_BLOCK_LENTH, 0, BUFFER_BLOCK_LENTH);
  }
  uint64_t mmap_ms = GetTickCountMs() - begin;

  {
    ScopedLock lock(sg_mutex_log_file);
    sg_logdir = dir;
    sg_logfileprefix = nameprefix;
  }
  // Before anything else reaches the file: it may end in this block's write.
  if (taken_last_run != 0) {
    WriteTakenBlockOfLastRun(memory + BUFFER_BLOCK_LENTH, taken_last_run);
    memory[BUFFER_BLOCK_LENTH] = 0;
    memset(memory + BUFFER_BLOCK_LENTH + 1, 0, BUFFER_BLOCK_LENTH - 1);
  }
  {
    ScopedLock lock(sg_mutex_buffer_async);
    sg_taken_memory.store(memory + BUFFER_BLOCK_LENTH);
    sg_taken_length.store(0);
    sg_take_wanted.store(false);
    sg_buffer_ready.store(true);
  }
  {
    ScopedLock lock(sg_mutex_log_file);
    sg_log_close.store(false);
  }
  appender_set_mode(mode);

  std::string mark = GetMarkInfo();
  if (leftover.Length() != 0) {
    WriteTipsToFile("~~~~~ begin of mmap ~~~~~\n");
    WriteToLogFile(leftover.Ptr(), leftover.Length());
    WriteTipsToFile("~~~~~ end of mmap ~~~~~%s\n", mark.c_str());
  }

  char text[1024];
  snprintf(text, sizeof(text), "^^^^^^^^^^%s^^^%s^^^^^^^^^^%s", kBuildDate, kBuildTime,
           mark.c_str());
  qlogger_appender(nullptr, text);
  snprintf(text, sizeof(text), "del time out files time: %llu",
           static_cast<unsigned long long>(delete_ms));
  qlogger_appender(nullptr, text);
  snprintf(text, sizeof(text), "get mmap time: %llu", static_cast<unsigned long long>(mmap_ms));
  qlogger_appender(nullptr, text);
  snprintf(text, sizeof(text), "CORE_URL: %s", kCoreUrl);
  qlogger_appender(nullptr, text);
  snprintf(text, sizeof(text), "CORE_PATH: %s", kCorePath);
  qlogger_appender(nullptr, text);
  snprintf(text, sizeof(text), "CORE_REVISION: %s", kCoreRevision);
  qlogger_appender(nullptr, text);
  snprintf(text, sizeof(text), "CORE_BUILD_TIME: %s", kCoreBuildTime);
  qlogger_appender(nullptr, text);
  snprintf(text, sizeof(text), "CORE_BUILD_JOB: %s", kCoreBuildJob);
  qlogger_appender(nullptr, text);
  snprintf(text, sizeof(text), "log appender mode:%d, use mmap:%d", static_cast<int>(mode),
           use_mmap ? 1 : 0);
  qlogger_appender(nullptr, text);

  static std::once_flag exit_once;
  std::call_once(exit_once, [] { atexit(&appender_close); });

  if (!is_crypt) {
    if (sg_consolelog_open.load()) {
      ConsoleError("log encryption is off: the public key cannot be used; nothing is encrypted");
    }
    return kAppenderOpenedNoCrypt;
  }
  return kAppenderOpened;
}

void appender_close() {
  if (sg_log_close.load()) return;
  // Room for the end line, and for the count of lines a full buffer lost.
  FlushBufferToFile();
  char text[1024];
  snprintf(text, sizeof(text), "$$$$$$$$$$%s$$$%s$$$$$$$$$$%s\n", kBuildDate, kBuildTime,
           GetMarkInfo().c_str());
  qlogger_appender(nullptr, text);

  sg_log_close.store(true);
  sg_cond_buffer_async.notifyAll(true);
  if (sg_thread_async.isruning()) sg_thread_async.join();
  // What the writer thread did not take (it never ran in synchronous mode).
  FlushBufferToFile();
  ReleaseBuffers();

  ScopedLock lock(sg_mutex_log_file);
  CloseLogFile();
  sg_logdir.clear();
  // The last-file facts belong to this opening of the log.
  sg_lastfilepath[0] = '\0';
  sg_lastfiletime = 0;
  sg_lastfiletick = 0;
}

void appender_flush() {
  if (sg_log_close.load() || sg_mode.load() != kAppenderAsync) return;
  FlushBufferToFile();
}

void appender_set_mode(TAppenderMode mode) {
  sg_mode.store(mode);
  sg_cond_buffer_async.notifyAll(true);
  if (mode == kAppenderAsync && !sg_thread_async.isruning()) sg_thread_async.start();
}

void appender_set_console_log(bool is_open) { sg_consolelog_open.store(is_open); }

const char* qlogger_dump(const void* buffer, size_t len) {
  if (buffer == nullptr || len == 0) return "";
  int saved_errno = errno;
  tls_dump_text[0] = '\0';

  std::string dir;
  {
    ScopedLock lock(sg_mutex_log_file);
    dir = sg_logdir;
  }
  if (dir.empty()) {  // no log folder: nowhere safe to put the file
    errno = saved_errno;
    return "";
  }
  struct tm tm = LocalTime(WallNow());
  char folder[1024];
  int n = snprintf(folder, sizeof(folder), "%s/%d%02d%02d/", dir.c_str(), 1900 + tm.tm_year,
                   1 + tm.tm_mon, tm.tm_mday);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(folder)) {  // a cut path names another folder
    errno = saved_errno;
    return "";
  }
  boost::system::error_code ec;
  boost::filesystem::create_directories(folder, ec);
  char path[1280];
  snprintf(path, sizeof(path), "%s%d%02d%02d%02d%02d%02d_%d.dump", folder, 1900 + tm.tm_year,
           1 + tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(len));
  FILE* file = fopen(path, "wb");
  if (file == nullptr) {
    int err = errno;
    QASSERT_TEXT2("NULL != fileid", "%s, errno:(%d, %s)", path, err, strerror(err));
    errno = saved_errno;
    return "";
  }
  fwrite(buffer, 1, len, file);
  fclose(file);

  PtrBuffer text(tls_dump_text, 0, sizeof(tls_dump_text) - 1);
  char piece[1400];
  n = snprintf(piece, sizeof(piece), "\n dump file to %s :\n", path);
  text.Write(piece, std::min<size_t>(std::max(n, 0), sizeof(piece) - 1));
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  size_t shown = std::min<size_t>(len, 512);
  for (size_t row = 0; row < shown; row += 16) {
    size_t count = std::min<size_t>(16, shown - row);
    char hex[16 * 3 + 2];
    char chars[16 * 3 + 2];
    size_t h = 0;
    size_t c = 0;
    for (size_t i = 0; i < count; ++i) {
      unsigned char b = bytes[row + i];
      h += snprintf(hex + h, sizeof(hex) - h, "%02x ", b);
      chars[c++] = isgraph(b) ? static_cast<char>(b) : ' ';
      chars[c++] = ' ';
      chars[c++] = ' ';
    }
    hex[h++] = '\n';
    chars[c++] = '\n';
    text.Write(hex, h);
    text.Write(chars, c);
  }
  tls_dump_text[text.Length()] = '\0';
  errno = saved_errno;
  return tls_dump_text;
}

void appender_set_clock(time_t (*wall_clock)(), uint64_t (*tick_clock)()) {
  sg_wall_clock.store(wall_clock);
  sg_tick_clock.store(tick_clock);
}

void appender_set_console_sink(void (*sink)(const char* text)) { sg_console_sink.store(sink); }

void appender_set_file_write_hook(void (*hook)()) { sg_file_write_hook.store(hook); }

uint64_t appender_writer_rounds() { return sg_writer_rounds.load(std::memory_order_acquire); }
