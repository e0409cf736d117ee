/*
 * Scans bytes one at a time, carrying the unfinished line and a pending carriage return from one
 * piece to the next.
 */
#include "platform/http/line_splitter.h"

#include <utility>

namespace platform::http {

bool LineSplitter::Feed(std::string_view bytes, const LineSink& sink) {
  if (failed_) return false;
  for (char c : bytes) {
    if (c == '\n' && after_cr_) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    if (c == '\n' || c == '\r') {
      sink(std::move(partial_));
      partial_.clear();
    } else {
      // Tested before the byte is added: with a limit of 4, "abcd" fits and a fifth byte fails.
      if (partial_.size() >= max_line_) {
        failed_ = true;
        partial_.clear();
        return false;
      }
      partial_.push_back(c);
    }
  }
  return true;
}

void LineSplitter::Finish(const LineSink& sink) {
  after_cr_ = false;
  if (failed_) return;
  if (partial_.empty()) return;
  sink(std::move(partial_));
  partial_.clear();
}

}  // namespace platform::http
