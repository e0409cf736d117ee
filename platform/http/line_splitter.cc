#include "platform/http/line_splitter.h"

#include <utility>

namespace platform::http {

void LineSplitter::Feed(std::string_view bytes, const LineSink& sink) {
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
      partial_.push_back(c);
    }
  }
}

void LineSplitter::Finish(const LineSink& sink) {
  after_cr_ = false;
  if (partial_.empty()) return;
  sink(std::move(partial_));
  partial_.clear();
}

}  // namespace platform::http
