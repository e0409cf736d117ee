// The network service's log service and crash reporter.
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <typeinfo>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "core/log/appender.h"
#include "core/log/qlogger.h"
#include "platform/foundation/app_folders.h"

#ifndef QUORVEL_BUILD_LOG_PUBLIC_KEY
#define QUORVEL_BUILD_LOG_PUBLIC_KEY ""
#endif

namespace {

constexpr char kLogPrefix[] = "Quorvel";
constexpr int kLogMinimumLevel = 1;
constexpr char kReportName[] = "QuorvelCrashReport.crash";

// The fatal signals, in the order their handlers are installed; SIGPIPE is
// left alone (sockets see closed peers).
constexpr int kFatalSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP};
constexpr size_t kSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);

// Allocated once and never destroyed, so a log call made during process exit still finds a live
// mutex. It is not recursive: code that runs with it held, such as WriteInfo and
// pendingCrashReportPath, must not lock it again.
std::mutex& ClassMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

// Both flags are read and written only with ClassMutex held.
bool g_log_started = false;
bool g_crash_reporter_installed = false;

// What the signal handler reads: made at install time, so that the handler
// neither allocates nor formats.
char g_report_path[1024] = {0};
// Indexed in step with kFatalSignals: SIGSEGV is entry 4 there, so its text and length are entry 4
// here.
char g_signal_text[kSignalCount][128] = {};
size_t g_signal_text_length[kSignalCount] = {};

// The environment is read again at each open attempt. A variable that is set but empty still wins
// over the build's value, because only a null result falls back.
std::string LogPublicKey() {
  const char* configured = std::getenv("QUORVEL_LOG_PUBLIC_KEY");
  return configured != nullptr ? configured : QUORVEL_BUILD_LOG_PUBLIC_KEY;
}

// Takes no lock, so startLog can call it while holding ClassMutex. The file and line recorded are
// those of this helper, which leaves |function| to identify the caller. The message goes through
// "%s", so a percent sign in it is not read as a format.
void WriteInfo(const char* function, const std::string& message) {
  if (!qlogger_IsLevelEnabled(kLevelInfo)) return;
  QLogger(kLevelInfo, "", __FILE__, function, __LINE__)("%s", message.c_str());
}

// Restricted to calls that POSIX allows in a signal handler. The signal stays blocked while its
// handler runs, so the raised one is delivered on return and, with the default action restored,
// ends the process.
void OnFatalSignal(int signum) {
  if (g_report_path[0] != '\0') {
    int fd = ::open(g_report_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // A report left by an earlier crash may have had other rights.
      ::fchmod(fd, 0600);
      for (size_t i = 0; i < kSignalCount; ++i) {
        if (kFatalSignals[i] != signum) continue;
        ssize_t ignored = ::write(fd, g_signal_text[i], g_signal_text_length[i]);
        (void)ignored;
      }
      ::close(fd);
    }
  }
  ::signal(signum, SIG_DFL);
  ::raise(signum);
}

// Must run while the exception is still being handled, since the type comes from the runtime's
// current exception; |current| serves only as the null check. A name that cannot be demangled is
// reported in its mangled form.
std::string ExceptionName(const std::exception_ptr& current) {
  if (!current) return "UnknownException";
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "UnknownException";
  int status = 0;
  char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
  std::free(demangled);
  return name;
}

// Rethrowing is the way to reach what() through an exception_ptr. After throw 42 the reason is
// "UnknownReason", while ExceptionName still gives "int".
std::string ExceptionReason(const std::exception_ptr& current) {
  if (!current) return "UnknownReason";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    const char* what = e.what();
    return what != nullptr && *what != '\0' ? what : "UnknownReason";
  } catch (...) {
    return "UnknownReason";
  }
}

std::string CallStack() {
  void* frames[64];
  int count = ::backtrace(frames, 64);
  char** symbols = count > 0 ? ::backtrace_symbols(frames, count) : nullptr;
  if (symbols == nullptr) return "Unavailable";
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += "\n";
    text += symbols[i];
  }
  // backtrace_symbols returns one allocated block, so only the array is freed, not each string.
  std::free(symbols);
  return text;
}

// Replaces the report with |text| at once: written beside it, then renamed.
void WriteReport(const std::string& path, const std::string& text) {
  // In the same folder as the report, hence on the same file system, which rename needs.
  const std::string temporary = path + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  size_t written = 0;
  // write may take only part of the text: if 600 of 1000 bytes go out, the next pass starts at
  // offset 600 and asks for 400.
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(fd);
  // After a short write or a failed rename only the temporary file is removed, so an earlier
  // report stays as it was.
  if (written != text.size() || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
  }
}

// A terminate handler must not return, hence the abort. When terminate was called with no
// exception active, |current| is null and the report carries the two "Unknown" texts with the call
// stack.
[[noreturn]] void OnUncaughtException() {
  std::exception_ptr current = std::current_exception();
  const std::string text = "Quorvel uncaught exception\nname=" + ExceptionName(current) +
                           "\nreason=" + ExceptionReason(current) + "\ncallStack=\n" + CallStack() +
                           "\n";
  WriteReport(QuorvelNetworkService::pendingCrashReportPath(), text);
  // The abort that ends the process must not replace this report with the
  // signal's.
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

// The lock is held from the check to the flag, so two threads logging their first lines cannot
// both open the appender.
void QuorvelNetworkService::startLog() {
  std::lock_guard<std::mutex> lock(ClassMutex());
  if (g_log_started) return;
  const std::string folder = platform::foundation::DocumentsDirectory() + "/log";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  qlogger_SetLevel(kLogMinimumLevel);
  appender_set_console_log(false);
  const std::string key = LogPublicKey();
  const int opened = appender_open(kAppenderAsync, folder.c_str(), kLogPrefix, key.c_str());
  // A log that did not open is not started, so the next line tries again.
  if (opened == kAppenderOpenFailed) return;
  g_log_started = true;
  WriteInfo("+[QuorvelNetworkService startLog]",
            std::string("Quorvel Qlog initialized; encrypted=") +
                (opened == kAppenderOpenedNoCrypt ? "0" : "1") + ", prefix=" + kLogPrefix);
}

// Clearing the flag lets the log open again, so a later writeLogMessage restarts it.
void QuorvelNetworkService::stopLog() {
  std::lock_guard<std::mutex> lock(ClassMutex());
  if (!g_log_started) return;
  appender_flush();
  appender_close();
  g_log_started = false;
}

void QuorvelNetworkService::flushLog() {
  std::lock_guard<std::mutex> lock(ClassMutex());
  if (g_log_started) appender_flush();
}

bool QuorvelNetworkService::isLogStarted() {
  std::lock_guard<std::mutex> lock(ClassMutex());
  return g_log_started;
}

void QuorvelNetworkService::writeLogMessage(const std::string& message) {
  if (message.empty()) return;
  // Opens the log on first use; once it is open this costs only a lock and a flag check.
  // ClassMutex must not be held here, because startLog takes it.
  startLog();
  WriteInfo("+[QuorvelNetworkService writeLogMessage:]", message);
}

// Called by installCrashReporter under ClassMutex and by the terminate handler, so it takes no
// lock itself. A folder that cannot be made is not reported here; it shows later, when opening the
// report fails.
std::string QuorvelNetworkService::pendingCrashReportPath() {
  const std::filesystem::path folder =
      std::filesystem::path(platform::foundation::ApplicationSupportDirectory()) / "Quorvel" /
      "Diagnostics";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return (folder / kReportName).string();
}

void QuorvelNetworkService::clearPendingCrashReport() {
  // The error_code overload does not throw on a file system error, and removing a report that does
  // not exist is no error.
  std::error_code ignored;
  std::filesystem::remove(pendingCrashReportPath(), ignored);
}

void QuorvelNetworkService::installCrashReporter() {
  std::lock_guard<std::mutex> lock(ClassMutex());
  if (g_crash_reporter_installed) return;
  const std::string path = pendingCrashReportPath();
  // The path and texts are filled in before any handler is installed, as a signal may arrive right
  // after sigaction.
  std::snprintf(g_report_path, sizeof(g_report_path), "%s", path.c_str());
  for (size_t i = 0; i < kSignalCount; ++i) {
    int n = std::snprintf(g_signal_text[i], sizeof(g_signal_text[i]), "Quorvel fatal signal: %d\n",
                          kFatalSignals[i]);
    // snprintf's count leaves out the terminating null, so the handler does not write it: for
    // signal number 11 the text is 25 bytes, newline included.
    g_signal_text_length[i] = n > 0 ? static_cast<size_t>(n) : 0;
  }
  std::set_terminate(&OnUncaughtException);
  for (int signum : kFatalSignals) {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = &OnFatalSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(signum, &action, nullptr);
  }
  g_crash_reporter_installed = true;
}
