// Feeds arbitrary bytes, cut at a place the input chooses, through the line
// splitter and the event-stream reader, checks that no cut changes the
// events, and decodes each event as both kinds of App API event.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quorvel/APIClient/QuorvelEventStream.h"
#include "platform/http/line_splitter.h"

namespace {

std::vector<std::string> Events(std::string_view bytes, size_t cut) {
  platform::http::LineSplitter splitter;
  QuorvelEventStreamReader reader;
  std::vector<std::string> events;
  auto sink = [&](std::string line) {
    if (std::optional<std::string> data = reader.take(line)) events.push_back(std::move(*data));
  };
  splitter.Feed(bytes.substr(0, cut), sink);
  splitter.Feed(bytes.substr(cut), sink);
  splitter.Finish(sink);
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  std::vector<std::string> events = Events(bytes, cut);
  if (events != Events(bytes, 0)) abort();
  for (const std::string& event : events) {
    QuorvelClientError error;
    if (!QuorvelDecodeEvent<QuorvelVersionPushEvent>(event, "v", &error) &&
        error.text.rfind("v", 0) != 0) {
      abort();
    }
    if (!QuorvelDecodeEvent<QuorvelDiscoveryConfigPushEvent>(event, "d", &error) &&
        error.text.rfind("d", 0) != 0) {
      abort();
    }
  }
  return 0;
}
