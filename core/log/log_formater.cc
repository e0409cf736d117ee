/*
 * Builds one log line in the caller's buffer: a header from the record, then the body, then a
 * newline. log_format_line checks the free space first; with 5120 bytes or less it drops the
 * record, bumps two counters and, if room allows, writes a short notice instead. The two name
 * helpers shorten the source path and the function signature for the header. The counters are
 * plain globals, so calls must not overlap.
 */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "core/comm/ptrbuffer.h"
#include "core/log/qlogger.h"

namespace {
const char* const kLevelLetters[] = {"V", "D", "I", "W", "E", "F"};

// Counters of lines that did not fit; carried until a line can report them.
int g_oversize_errors = 0;
// Length of the latest dropped body, not a sum over the dropped ones.
size_t g_oversize_length = 0;
}  // namespace

const char* LogFileBaseName(const char* path) {
  if (path == nullptr) return "";
  const char* sep = strrchr(path, '\\');
  // A backslash wins over a slash, so "a\b/c.cc" gives "b/c.cc". A path ending in its separator
  // comes back whole.
  if (sep == nullptr) sep = strrchr(path, '/');
  if (sep == nullptr || sep[1] == '\0') return path;
  return sep + 1;
}

void LogFunctionShortName(const char* function, char* out, size_t size) {
  if (function == nullptr || out == nullptr || size == 0) return;
  const char* start = function;
  const char* end = nullptr;
  for (const char* p = function; *p != '\0'; ++p) {
    if (*p == ' ' && end == nullptr) {
      // Before the parameter list, each space moves the start, which drops return types and
      // qualifiers.
      start = p + 1;
    } else if (p[0] == ':' && p[1] == ':') {
      start = p + 2;
      // Skips the second colon; otherwise it would count as a single ':' and end the scan.
      ++p;
    } else if (*p == '(') {
      end = p;
    } else if (*p == ':' || *p == ']') {
      end = p;
      break;
    }
  }
  const char* from = function;
  size_t count = strlen(function);
  // Names under two characters fall back to the whole signature: "f(int)" stays "f(int)".
  if (end != nullptr && end >= start + 2) {
    from = start;
    count = static_cast<size_t>(end - start);
  }
  count = std::min(count, size - 1);
  memcpy(out, from, count);
  out[count] = '\0';
}

void log_format_line(const LogRecordInfo* info, const char* logbody, PtrBuffer& buffer) {
  size_t free_space = buffer.MaxLength() - buffer.Length();
  if (free_space <= 5120) {
    ++g_oversize_errors;
    g_oversize_length = logbody == nullptr ? 0 : strnlen(logbody, 1048576);
    if (free_space >= 128) {
      char line[1024];
      int n = snprintf(line, sizeof(line), "[F]log_size <= 5*1024, err(%d, %d)\n",
                       g_oversize_errors, static_cast<int>(g_oversize_length));
      if (n > 0) buffer.Write(line, std::min<size_t>(static_cast<size_t>(n), sizeof(line) - 1));
      g_oversize_errors = 0;
      g_oversize_length = 0;
    }
    return;
  }

  if (info != nullptr) {
    char timetext[64] = {0};
    if (info->timeval.tv_sec != 0) {
      time_t sec = info->timeval.tv_sec;
      struct tm tm;
      localtime_r(&sec, &tm);
      snprintf(timetext, sizeof(timetext), "%d-%02d-%02d %+.1f %02d:%02d:%02d.%.3d",
               1900 + tm.tm_year, 1 + tm.tm_mon, tm.tm_mday, tm.tm_gmtoff / 3600.0, tm.tm_hour,
               tm.tm_min, tm.tm_sec, static_cast<int>(info->timeval.tv_usec / 1000));
    }
    char function[128] = {0};
    LogFunctionShortName(info->function, function, sizeof(function));
    // "F" stays for a null body or a level outside 0 to 5.
    const char* letter = "F";
    if (logbody != nullptr && info->level >= 0 && info->level <= kLevelFatal) {
      letter = kLevelLetters[info->level];
    }
    char header[1024];
    int n = snprintf(header, sizeof(header), "[%s][%s][%jd, %jd%s][%s][%s, %s, %d][", letter,
                     timetext, static_cast<intmax_t>(info->pid), static_cast<intmax_t>(info->tid),
                     info->tid == info->maintid ? "*" : "", info->tag ? info->tag : "",
                     LogFileBaseName(info->file), function, info->line);
    // snprintf returns the length it wanted, so a cut header is clamped to the 1023 bytes really
    // held.
    if (n > 0) buffer.Write(header, std::min<size_t>(static_cast<size_t>(n), sizeof(header) - 1));
  }

  if (logbody == nullptr) {
    buffer.Write("error!! NULL==_logbody", 22);
  } else {
    size_t left = buffer.MaxLength() - buffer.Length();
    // Keeps 130 bytes back, so the final newline still fits after a cut body.
    size_t room = left >= 131 ? left - 130 : 0;
    room = std::min<size_t>(room, 65535);
    size_t len = strnlen(logbody, room);
    buffer.Write(logbody, len);
  }

  const char* data = static_cast<const char*>(buffer.Ptr());
  if (buffer.Length() == 0 || data[buffer.Length() - 1] != '\n') buffer.Write("\n", 1);
}
