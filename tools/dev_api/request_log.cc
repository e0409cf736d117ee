/*
 * Turns one HTTP exchange into one line of text and appends it to the caller's stream. Line does
 * the formatting and touches no member, so it needs no lock; Write adds the line break and holds
 * the mutex just for the output. Plain and Method decide whether text from the request may appear
 * as it came.
 */
#include "tools/dev_api/request_log.h"

#include <algorithm>
#include <ctime>

namespace devserver {
namespace {

// An empty path passes too; a digit, a capital, "?" or "%" does not.
bool Plain(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || c == '/' || c == '-'; });
}

bool Method(const std::string& text) {
  return !text.empty() && text.size() <= 16 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::string RequestLog::Line(const HttpServer::Exchange& exchange, int64_t now_ms) {
  std::time_t seconds = static_cast<std::time_t>(now_ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char when[40];
  std::strftime(when, sizeof(when), "%Y-%m-%dT%H:%M:%S", &tm);
  // Adding 1000 and dropping the first digit keeps leading zeros: 7 ms gives "1007", then "007".
  std::string line = std::string(when) + "." + std::to_string(1000 + now_ms % 1000).substr(1) +
                     "Z " + exchange.peer + " ";
  if (exchange.method.empty()) {
    line += "(no request)";
  } else {
    line += (Method(exchange.method) ? exchange.method : std::string("?")) + " ";
    line += Plain(exchange.path) ? exchange.path
                                 : "(path of " + std::to_string(exchange.path.size()) + " bytes)";
  }
  line += " " + std::to_string(exchange.status);
  // A negative code means there is none to show.
  if (exchange.envelope_code >= 0) line += " code " + std::to_string(exchange.envelope_code);
  line += " in " + std::to_string(exchange.in_bytes) + " out " + std::to_string(exchange.out_bytes);
  return line;
}

void RequestLog::Write(const HttpServer::Exchange& exchange, int64_t now_ms) {
  std::string line = Line(exchange, now_ms) + "\n";
  // One lock spans write and flush, so lines from different threads do not mix.
  std::lock_guard<std::mutex> lock(mutex_);
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

}  // namespace devserver
