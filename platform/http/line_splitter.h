// Cuts a byte stream that arrives in pieces into lines. A line ends at a line
// feed, a carriage return, or the pair carriage return line feed (even when
// the pair is split between two pieces); lines are given without their end,
// and a line end right after another gives an empty line.
#ifndef PLATFORM_HTTP_LINE_SPLITTER_H_
#define PLATFORM_HTTP_LINE_SPLITTER_H_

#include <functional>
#include <string>
#include <string_view>

namespace platform::http {

class LineSplitter {
 public:
  using LineSink = std::function<void(std::string line)>;

  // A line longer than |max_line| bytes (its end not counted) fails the feed.
  explicit LineSplitter(size_t max_line = std::string::npos) : max_line_(max_line) {}

  // Gives every line that |bytes| completes, in order. False when a line
  // grew past the limit: the lines before it were given, nothing after it
  // is, now or later.
  bool Feed(std::string_view bytes, const LineSink& sink);
  // The stream has ended: gives the last line if it had no end of its own.
  void Finish(const LineSink& sink);

 private:
  size_t max_line_;
  bool failed_ = false;
  std::string partial_;
  // The last byte seen was a carriage return: a line feed next is its pair.
  bool after_cr_ = false;
};

}  // namespace platform::http

#endif  // PLATFORM_HTTP_LINE_SPLITTER_H_
