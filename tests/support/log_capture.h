// Installs an appender that keeps every finished record, for tests that check
// what was logged. Not thread-safe beyond a mutex around the list.
#ifndef TESTS_SUPPORT_LOG_CAPTURE_H_
#define TESTS_SUPPORT_LOG_CAPTURE_H_

#include <mutex>
#include <string>
#include <vector>

#include "core/log/qlogger.h"

struct CapturedLine {
  int level;
  std::string tag;
  std::string file;
  std::string function;
  int line;
  std::string text;
  LogRecordInfo info;
};

class LogCapture {
 public:
  explicit LogCapture(int level = kLevelVerbose) {
    old_level_ = qlogger_GetLevel();
    qlogger_SetLevel(level);
    Clear();
    old_ = qlogger_InstallAppender(&LogCapture::Append);
  }
  ~LogCapture() {
    qlogger_InstallAppender(old_);
    qlogger_SetLevel(old_level_);
  }

  std::vector<CapturedLine> lines() {
    std::lock_guard<std::mutex> lock(Mutex());
    return Lines();
  }
  bool Contains(const std::string& fragment) {
    for (const auto& l : lines()) {
      if (l.text.find(fragment) != std::string::npos) return true;
    }
    return false;
  }
  size_t Count(const std::string& fragment) {
    size_t n = 0;
    for (const auto& l : lines()) {
      if (l.text.find(fragment) != std::string::npos) ++n;
    }
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().clear();
  }

 private:
  static void Append(const LogRecordInfo* info, const char* log) {
    CapturedLine l{};
    if (info) {
      l.level = info->level;
      l.tag = info->tag ? info->tag : "";
      l.file = info->file ? info->file : "";
      l.function = info->function ? info->function : "";
      l.line = info->line;
      l.info = *info;
    }
    l.text = log ? log : "";
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().push_back(l);
  }
  // Never destroyed: a detached worker of a finished test may still log
  // while the process exits.
  static std::vector<CapturedLine>& Lines() {
    static auto* lines = new std::vector<CapturedLine>;
    return *lines;
  }
  static std::mutex& Mutex() {
    static auto* m = new std::mutex;
    return *m;
  }

  qlogger_appender_t old_;
  int old_level_;
};

#endif  // TESTS_SUPPORT_LOG_CAPTURE_H_
