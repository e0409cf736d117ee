/*
 * Carries log statements to the one installed appender. A QLogger gathers text, and its destructor
 * stamps the time, asks the optional hook and passes the record to qlogger_WriteRecord, which adds
 * process and thread ids and calls the appender. Assertions and scope traces end in that same
 * function. The level is not checked there: callers gate with qlogger_IsLevelEnabled first, and
 * assertion reports skip the gate. Level, appender and process id are shared atomics; thread ids
 * are kept per thread.
 */
#include "core/log/qlogger.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

// Read by every log statement on every thread while the owner may change them.
std::atomic<int> g_level{kLevelNone};
// Swapped with release and read with acquire, so a thread that sees a new appender also sees what
// was set up before it was installed.
std::atomic<qlogger_appender_t> g_appender{nullptr};

// '0' sits at index 35, with digit d at 35 + d and again at 35 - d.
const char kDigitsUpper[] =
    "ZYXWVUTSRQPONMLKJIHGFEDCBA9876543210123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kDigitsLower[] =
    "zyxwvutsrqponmlkjihgfedcba9876543210123456789abcdefghijklmnopqrstuvwxyz";

// Process and thread ids are read once per process and per thread (a system
// call each otherwise); a forked child reads them again.
std::atomic<int64_t> g_pid{-1};
// Goes up by one in a forked child. A thread id kept under an older number is stale and is read
// again.
std::atomic<uint32_t> g_fork_generation{0};
thread_local int64_t tls_tid = -1;
thread_local uint32_t tls_tid_generation = 0;

void ForgetIdsInChild() {
  g_pid.store(-1, std::memory_order_relaxed);
  g_fork_generation.fetch_add(1, std::memory_order_relaxed);
}

int64_t CachedPid() {
  int64_t pid = g_pid.load(std::memory_order_relaxed);
  if (pid == -1) {
    static std::once_flag once;
    // Registered before the pid is stored, so no fork can inherit a cached pid without the handler
    // that clears it. Threads racing here store the same value.
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, &ForgetIdsInChild); });
    pid = static_cast<int64_t>(getpid());
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

int64_t CurrentTid() {
  uint32_t generation = g_fork_generation.load(std::memory_order_relaxed);
  if (tls_tid == -1 || tls_tid_generation != generation) {
    CachedPid();  // sets up the fork handler before the first id is kept
    tls_tid = static_cast<int64_t>(syscall(SYS_gettid));
    tls_tid_generation = g_fork_generation.load(std::memory_order_relaxed);
  }
  return tls_tid;
}

// The main thread of a Linux process has the process id as its thread id.
int64_t MainTid() { return CachedPid(); }

// Writes the digits lowest first and then reverses them. The buffer must hold the longest case: a
// 64-bit minimum in base 2 takes 64 digits, a minus sign and the terminator, 66 bytes.
template <typename T>
void IntToText(T value, int base, bool lower, char* buf) {
  if (base < 2 || base > 36) {
    strcpy(buf, "itoa err");
    return;
  }
  const char* table = lower ? kDigitsLower : kDigitsUpper;
  char* p = buf;
  T v = value;
  // Runs at least once, so zero gives "0". For -255 in base 16 the remainders are -15 and -15,
  // giving "FF"; the sign makes "FF-", and the reversal "-FF".
  do {
    T q = v / base;
    // The remainder of a negative value is negative and indexes the table's
    // left half, so the most negative value needs no negation.
    *p++ = table[35 + static_cast<int>(v - q * base)];
    v = q;
  } while (v != 0);
  if (value < 0) *p++ = '-';
  *p = '\0';
  for (char *a = buf, *b = p - 1; a < b; ++a, --b) {
    char t = *a;
    *a = *b;
    *b = t;
  }
}

void FillThreadFields(LogRecordInfo* info) {
  info->pid = CachedPid();
  info->tid = CurrentTid();
  info->maintid = MainTid();
}

}  // namespace

void qlogger_SetLevel(int level) { g_level.store(level, std::memory_order_relaxed); }
int qlogger_GetLevel() { return g_level.load(std::memory_order_relaxed); }

// Compares as unsigned, so a negative level becomes a huge value and passes the thresholds 0 to 6.
// With kLevelNone set, kLevelFatal is off because 5 < 6.
bool qlogger_IsLevelEnabled(int level) {
  return static_cast<unsigned>(level) >=
         static_cast<unsigned>(g_level.load(std::memory_order_relaxed));
}

// Returns the appender that was installed before, so a caller can put it back.
qlogger_appender_t qlogger_InstallAppender(qlogger_appender_t appender) {
  return g_appender.exchange(appender, std::memory_order_acq_rel);
}

void qlogger_WriteRecord(LogRecordInfo* info, const char* log) {
  qlogger_appender_t appender = g_appender.load(std::memory_order_acquire);
  if (appender == nullptr) return;
  // Fills the ids only when all three are unset; a record that already carries one is left as it
  // is.
  if (info != nullptr && info->pid == -1 && info->tid == -1 && info->maintid == -1) {
    FillThreadFields(info);
  }
  if (log == nullptr) {
    // Changes the caller's record, so a null text is reported as fatal whatever level was asked
    // for.
    if (info != nullptr) info->level = kLevelFatal;
    log = "NULL == _log";
  }
  appender(info, log);
}

QLoggerArg::QLoggerArg(char value) {
  buf_[0] = value;
  // str_ points into the object's own buffer, which is why copying is deleted: a copied pointer
  // would still refer to the source.
  buf_[1] = '\0';
  str_ = buf_;
}

QLoggerArg::QLoggerArg(double value) {
  // Text beyond 71 characters is cut; 1e300 would need over 300.
  snprintf(buf_, sizeof(buf_), "%f", value);
  str_ = buf_;
}

void QLoggerArg::FromInt32(int32_t value, int base, bool lower) {
  IntToText<int32_t>(value, base, lower, buf_);
  str_ = buf_;
}

void QLoggerArg::FromInt64(int64_t value, int base, bool lower) {
  IntToText<int64_t>(value, base, lower, buf_);
  str_ = buf_;
}

void QLoggerArg::FromUInt64(uint64_t value) {
  snprintf(buf_, sizeof(buf_), "%llu", static_cast<unsigned long long>(value));
  str_ = buf_;
}

void QLoggerArg::FromPointer(const void* pointer) {
  snprintf(buf_, sizeof(buf_), "0x%llX",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  str_ = buf_;
}

QLogger::QLogger(int level, const char* tag, const char* file, const char* function, int line,
                 Hook hook)
    : hook_(hook) {
  // Only the pointers are kept, so tag, file and function must outlive the statement. The ids stay
  // -1 for qlogger_WriteRecord to fill.
  info_.level = level;
  info_.tag = tag;
  info_.file = file;
  info_.function = function;
  info_.line = line;
  message_.reserve(512);
}

QLogger::~QLogger() {
  // A statement that gathered no text writes nothing, unless it is an assertion.
  if (!is_assert_ && message_.empty()) return;
  gettimeofday(&info_.timeval, nullptr);
  // The hook may change the record and the text, or return false to drop both. It runs before the
  // ids are filled in.
  if (hook_ != nullptr && !hook_(info_, message_)) return;
  if (is_assert_) {
    // The message is plain text after the prefix, never a format.
    AssertReportFormat(info_.file, info_.line, info_.function, expression_ ? expression_ : "", "%s",
                       message_.c_str());
    return;
  }
  qlogger_WriteRecord(&info_, message_.c_str());
}

QLogger& QLogger::operator()(const char* format, ...) {
  if (format == nullptr) {
    info_.level = kLevelFatal;
    message_ += "{!!! QLogger& QLogger::operator()(const char* _format, ...): _format == NULL !!!}";
    return *this;
  }
  char buf[4096] = {0};
  va_list ap;
  va_start(ap, format);
  // One call adds at most 4095 characters; longer output is cut.
  vsnprintf(buf, sizeof(buf), format, ap);
  va_end(ap);
  message_ += buf;
  return *this;
}

QLogger& QLogger::operator<<(std::string_view text) {
  message_.append(text.data(), text.size());
  return *this;
}

QLogger& QLogger::Assert(const char* expression) {
  is_assert_ = true;
  expression_ = expression;
  info_.level = kLevelFatal;
  return *this;
}

// Expands the format into message_. The array must have 16 entries, with null for the unused ones.
// A bad mark or missing argument leaves a note in the text and raises the level to fatal, and the
// rest is still expanded, except after a lone '%' at the end.
void QLogger::DoTypeSafeFormat(const char* format, const QLoggerArg** args) {
  if (format == nullptr) return;
  int count = 0;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      message_ += *p++;
      continue;
    }
    char next = p[1];
    if (next == '\0') {
      info_.level = kLevelFatal;
      message_ += "{!!! void QLogger::DoTypeSafeFormat: %";
      message_ += " not fit mode !!!}";
      return;
    }
    int index = -1;
    if (next == '_') {
      index = count;
    } else if (next >= '0' && next <= '9') {
      index = next - '0';
    } else if (next == '%') {
      message_ += '%';
      p += 2;
      continue;
    } else {
      info_.level = kLevelFatal;
      message_ += "{!!! void QLogger::DoTypeSafeFormat: %";
      message_ += next;
      message_ += " not fit mode !!!}";
      p += 2;
      continue;
    }
    p += 2;
    // Numbered marks advance the count too, so in "%1 %_" the second mark takes argument 1, not 0.
    ++count;
    // "%_" can count past the array, so the index is checked before it is used.
    const QLoggerArg* arg = index < 16 ? args[index] : nullptr;
    if (arg == nullptr) {
      info_.level = kLevelFatal;
      message_ += "{!!! void QLogger::DoTypeSafeFormat: _args[";
      message_ += std::to_string(index);
      message_ += "] == NULL !!!}";
    } else if (arg->str() == nullptr) {
      info_.level = kLevelFatal;
      message_ += "{!!! void QLogger::DoTypeSafeFormat: _args[";
      message_ += std::to_string(index);
      message_ += "]->str() == NULL !!!}";
    } else {
      message_ += arg->str();
    }
  }
}

void QLogger::MergeFrom(QLogger& other) {
  if (other.info_.level > info_.level) {
    info_.level = other.info_.level;
    is_assert_ = other.is_assert_;
    expression_ = other.expression_;
  }
  message_ += other.message_;
  // With no text and no assertion left, the other statement's destructor writes nothing.
  other.message_.clear();
  other.is_assert_ = false;
}

ScopeTracer::ScopeTracer(int level, const char* tag, const char* name, const char* file,
                         const char* function, int line, const char* extra)
    : enable_(qlogger_IsLevelEnabled(level)), name_{0}, begin_{0, 0} {
  if (!enable_) return;
  info_.level = level;
  info_.tag = tag;
  info_.file = file;
  info_.function = function;
  info_.line = line;
  gettimeofday(&info_.timeval, nullptr);
  snprintf(name_, sizeof(name_), "%s", name ? name : "");
  begin_ = info_.timeval;
  char buf[1024];
  snprintf(buf, sizeof(buf), "-> %s %s", name_, extra ? extra : "");
  // qlogger_WriteRecord fills in the record it is given; the copy keeps info_ unchanged for the
  // exit line.
  LogRecordInfo copy = info_;
  qlogger_WriteRecord(&copy, buf);
}

ScopeTracer::~ScopeTracer() {
  if (!enable_) return;
  gettimeofday(&info_.timeval, nullptr);
  // The microsecond part may be negative: from 1.9 s to 2.1 s it is 1000 - 800 = 200 ms.
  long elapsed = static_cast<long>((info_.timeval.tv_sec - begin_.tv_sec) * 1000 +
                                   (info_.timeval.tv_usec - begin_.tv_usec) / 1000);
  char buf[1024];
  snprintf(buf, sizeof(buf), "<- %s +%ld, %s", name_, elapsed, exit_text_.c_str());
  qlogger_WriteRecord(&info_, buf);
}

namespace {
void WriteAssert(const char* file, int line, const char* function, char* text) {
  // A new record with a fixed tag, so an asserting QLogger's own tag and time are not carried
  // over.
  LogRecordInfo info;
  info.level = kLevelFatal;
  info.tag = "core::comm";
  info.file = file;
  info.function = function;
  info.line = line;
  gettimeofday(&info.timeval, nullptr);
  FillThreadFields(&info);
  qlogger_WriteRecord(&info, text);
}
}  // namespace

void AssertReport(const char* file, int line, const char* function, const char* expression) {
  char buf[4096] = {0};
  snprintf(buf, sizeof(buf), "[ASSERT(%s)]", expression ? expression : "");
  WriteAssert(file, line, function, buf);
}

void AssertReportFormat(const char* file, int line, const char* function, const char* expression,
                        const char* format, ...) {
  char buf[4096] = {0};
  int n = snprintf(buf, sizeof(buf), "[ASSERT(%s)]", expression ? expression : "");
  if (n < 0) n = 0;
  // snprintf returns the length it wanted. If the expression alone fills the buffer, the message
  // is skipped, as buf + n would point past the end.
  if (static_cast<size_t>(n) < sizeof(buf) && format != nullptr) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf + n, sizeof(buf) - n, format, ap);
    va_end(ap);
  }
  WriteAssert(file, line, function, buf);
}
