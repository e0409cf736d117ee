// Feeds arbitrary bytes, cut at a place the input chooses, through the line
// splitter of streamed HTTP answers, and checks that no cut changes the lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/line_splitter.h"

namespace {

std::vector<std::string> Lines(std::string_view bytes, size_t cut) {
  platform::http::LineSplitter splitter;
  std::vector<std::string> lines;
  auto sink = [&](std::string line) { lines.push_back(std::move(line)); };
  splitter.Feed(bytes.substr(0, cut), sink);
  splitter.Feed(bytes.substr(cut), sink);
  splitter.Finish(sink);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  if (Lines(bytes, cut) != Lines(bytes, 0)) abort();
  return 0;
}
