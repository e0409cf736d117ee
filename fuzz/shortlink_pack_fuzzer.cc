// Short-link requests written from header-map texts and transport headers as
// the upload answers and the route may bring them: the packer must stay in
// bounds, and a request it writes never carries a line break inside a header.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/proto/src/im_shortlink_packer.h"
#include "core/proto/src/payload_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool keyed = [] {
    core::proto::SetBuiltinPayloadKey("fuzz-builtin-key");
    return true;
  }();
  (void)keyed;
  if (size == 0) return 0;
  static const char* const kPaths[] = {"/im", "/route", "/fs"};
  std::string url = kPaths[data[0] % 3];
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Header-map text, then (after a NUL) the value of a transport header.
  size_t split = rest.find('\0');
  std::string header_map = rest.substr(0, split);
  std::string value = split == std::string::npos ? std::string() : rest.substr(split + 1);

  AutoBuffer body;
  body.Write("body", 4);
  AutoBuffer extension;
  extension.Write(header_map.data(), header_map.size());
  AutoBuffer out;
  std::unique_ptr<core::stn::shortlink_tracker> tracker(core::proto::shortlink_tracker_new());
  core::proto::shortlink_pack(url, {{"X-Fuzz", value}}, body, extension, out, tracker.get());
  if (out.Length() == 0) return 0;

  std::string request(static_cast<const char*>(out.Ptr()), out.Length());
  size_t head_end = request.find("\r\n\r\n");
  if (head_end == std::string::npos) abort();
  // A value with a line break is never written (its name may have been
  // taken by a header-map item, which then stands instead).
  if (value.find_first_of("\r\n") != std::string::npos) {
    std::string head = request.substr(0, head_end + 4);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // With its own line ending: a value that merely ends in CR would
    // otherwise match the CR of the line that a header-map item wrote.
    std::string line = "x-fuzz: " + value + "\r\n";
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head.find(line) != std::string::npos) abort();
  }
  // Every head line is "name: value" with no stray CR or LF in it.
  size_t line = request.find("\r\n") + 2;
  while (line < head_end + 2) {
    size_t next = request.find("\r\n", line);
    std::string text = request.substr(line, next - line);
    if (text.find_first_of("\r\n") != std::string::npos) abort();
    if (text.find(':') == std::string::npos) abort();
    line = next + 2;
  }
  return 0;
}
