// The log front end: one statement is a QLogger on the stack, filled with
// printf-style, type-safe ("%_", "%0".."%9") or plain text, and handed to the
// single installed appender function when the statement ends.
#ifndef CORE_LOG_QLOGGER_H_
#define CORE_LOG_QLOGGER_H_

#include <sys/time.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class PtrBuffer;

enum QLoggerLevel {
  kLevelVerbose = 0,
  kLevelDebug = 1,
  kLevelInfo = 2,
  kLevelWarn = 3,
  kLevelError = 4,
  kLevelFatal = 5,
  kLevelNone = 6,
};

struct LogRecordInfo {
  int32_t level = kLevelNone;
  const char* tag = nullptr;
  const char* file = nullptr;
  const char* function = nullptr;
  int32_t line = 0;
  struct timeval timeval = {0, 0};
  int64_t pid = -1;
  int64_t tid = -1;
  int64_t maintid = -1;
};

using qlogger_appender_t = void (*)(const LogRecordInfo* info, const char* log);

void qlogger_SetLevel(int level);
int qlogger_GetLevel();
bool qlogger_IsLevelEnabled(int level);
qlogger_appender_t qlogger_InstallAppender(qlogger_appender_t appender);
void qlogger_WriteRecord(LogRecordInfo* info, const char* log);

// Formats one record into |buffer| (the appender passes an empty 16384-byte one).
void log_format_line(const LogRecordInfo* info, const char* logbody, PtrBuffer& buffer);
const char* LogFileBaseName(const char* path);
void LogFunctionShortName(const char* function, char* out, size_t size);

// One argument of a type-safe format, converted to text without allocating.
class QLoggerArg {
 public:
  QLoggerArg(const char* text) : str_(text) {}                 // NOLINT: implicit on purpose
  QLoggerArg(const std::string& text) : str_(text.c_str()) {}  // NOLINT
  QLoggerArg(bool value) : str_(value ? "true" : "false") {}   // NOLINT
  QLoggerArg(char value);                                      // NOLINT
  QLoggerArg(double value);                                    // NOLINT
  QLoggerArg(const void* pointer) { FromPointer(pointer); }    // NOLINT
  QLoggerArg(std::nullptr_t) { FromPointer(nullptr); }         // NOLINT
  template <typename T,
            typename std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                          !std::is_same_v<T, char> && !std::is_same_v<T, bool>,
                                      int> = 0>
  QLoggerArg(T value) {  // NOLINT
    FromInt64(static_cast<int64_t>(value), 10, false);
  }
  template <typename T, typename std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                                      !std::is_same_v<T, bool>,
                                                  int> = 0>
  QLoggerArg(T value) {  // NOLINT
    FromUInt64(static_cast<uint64_t>(value));
  }
  template <typename E, typename std::enable_if_t<std::is_enum_v<E>, int> = 0>
  QLoggerArg(E value) {  // NOLINT
    FromInt64(static_cast<int64_t>(value), 10, false);
  }

  QLoggerArg(const QLoggerArg&) = delete;
  QLoggerArg& operator=(const QLoggerArg&) = delete;

  const char* str() const { return str_; }

  void FromInt32(int32_t value, int base = 10, bool lower = false);
  void FromInt64(int64_t value, int base = 10, bool lower = false);
  void FromUInt64(uint64_t value);
  void FromPointer(const void* pointer);

  static QLoggerArg Null() { return QLoggerArg(static_cast<const char*>(nullptr)); }

 private:
  const char* str_ = nullptr;
  char buf_[72] = {0};
};

class QLogger {
 public:
  using Hook = bool (*)(LogRecordInfo& info, std::string& log);

  QLogger(int level, const char* tag, const char* file, const char* function, int line,
          Hook hook = nullptr);
  ~QLogger();

  QLogger(const QLogger&) = delete;
  QLogger& operator=(const QLogger&) = delete;

  QLogger& operator()(const char* format, ...) __attribute__((format(printf, 2, 3)));
  QLogger& operator<<(std::string_view text);

  // Expands a type-safe format over up to 16 arguments.
  template <typename... Args>
  QLogger& TSF(const char* format, const Args&... args) {
    static_assert(sizeof...(Args) <= 16, "at most 16 arguments");
    if constexpr (sizeof...(Args) == 0) {
      const QLoggerArg* none[16] = {nullptr};
      DoTypeSafeFormat(format, none);
    } else {
      Expand(format, QLoggerArg(args)...);
    }
    return *this;
  }

  void DoTypeSafeFormat(const char* format, const QLoggerArg** args);
  void MergeFrom(QLogger& other);

  // Turns the statement into an assertion report of |expression|.
  QLogger& Assert(const char* expression);

  int level() const { return info_.level; }
  const std::string& message() const { return message_; }
  const LogRecordInfo& info() const { return info_; }

 private:
  template <typename... A>
  void Expand(const char* format, const A&... converted) {
    const QLoggerArg* array[16] = {&converted...};
    DoTypeSafeFormat(format, array);
  }

  LogRecordInfo info_;
  std::string message_;
  bool is_assert_ = false;
  const char* expression_ = nullptr;
  Hook hook_ = nullptr;
};

// Writes "-> name extra" when made and "<- name +elapsed, exit" when it ends.
class ScopeTracer {
 public:
  ScopeTracer(int level, const char* tag, const char* name, const char* file, const char* function,
              int line, const char* extra = nullptr);
  ~ScopeTracer();

  ScopeTracer(const ScopeTracer&) = delete;
  ScopeTracer& operator=(const ScopeTracer&) = delete;

  // Text the traced function may leave for the exit line.
  std::string& exit_text() { return exit_text_; }

 private:
  bool enable_;
  LogRecordInfo info_;
  char name_[128];
  struct timeval begin_;
  std::string exit_text_;
};

void AssertReport(const char* file, int line, const char* function, const char* expression);
void AssertReportFormat(const char* file, int line, const char* function, const char* expression,
                        const char* format, ...) __attribute__((format(printf, 5, 6)));

// A log statement at |level| under |tag|; nothing is built when the level is off.
// A one-pass loop rather than if/else: the statement then nests under an
// unbraced `if` of the caller without stealing or confusing its `else`.
#define QLOG(level, tag)                                                    \
  for (bool qlog_enabled_ = ::qlogger_IsLevelEnabled(level); qlog_enabled_; \
       qlog_enabled_ = false)                                               \
  ::QLogger((level), (tag), __FILE__, __PRETTY_FUNCTION__, __LINE__)

#define qverbose(tag) QLOG(kLevelVerbose, tag)
#define qdebug(tag) QLOG(kLevelDebug, tag)
#define qinfo(tag) QLOG(kLevelInfo, tag)
#define qwarn(tag) QLOG(kLevelWarn, tag)
#define qerror(tag) QLOG(kLevelError, tag)
#define qfatal(tag) QLOG(kLevelFatal, tag)

// Contract checks: report and carry on.
#define QASSERT(expr)                                                            \
  do {                                                                           \
    if (!(expr)) ::AssertReport(__FILE__, __LINE__, __PRETTY_FUNCTION__, #expr); \
  } while (0)
#define QASSERT2(expr, ...)                                                              \
  do {                                                                                   \
    if (!(expr))                                                                         \
      ::AssertReportFormat(__FILE__, __LINE__, __PRETTY_FUNCTION__, #expr, __VA_ARGS__); \
  } while (0)
// Reports |text| as the failed expression (used where the text names an errno).
#define QASSERT_TEXT(text) ::AssertReport(__FILE__, __LINE__, __PRETTY_FUNCTION__, text)
#define QASSERT_TEXT2(text, ...) \
  ::AssertReportFormat(__FILE__, __LINE__, __PRETTY_FUNCTION__, text, __VA_ARGS__)

#define QSCOPE_TRACE(level, tag, name) \
  ::ScopeTracer __qscope_tracer(level, tag, name, __FILE__, __PRETTY_FUNCTION__, __LINE__)

#endif  // CORE_LOG_QLOGGER_H_
