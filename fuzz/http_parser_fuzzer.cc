// Feeds arbitrary bytes to http::Parser in arbitrary pieces and checks that
// the pieces never change the outcome.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/comm/http.h"

namespace {

struct Outcome {
  http::TRecvStatus status;
  std::string body;
  int code;
  size_t fields;
};

Outcome Parse(const uint8_t* data, size_t size, const std::vector<size_t>& pieces) {
  AutoBuffer body;
  http::Parser parser(new http::MemoryBodyReceiver(body), true);
  http::TRecvStatus status = parser.RecvStatus();
  size_t offset = 0;
  size_t next = 0;
  while (offset < size) {
    size_t n = pieces.empty() ? size : pieces[next++ % pieces.size()];
    if (n > size - offset) n = size - offset;
    // An exactly sized copy lets the sanitizer catch any read past the piece.
    std::unique_ptr<uint8_t[]> piece(new uint8_t[n]);
    memcpy(piece.get(), data + offset, n);
    status = parser.Recv(piece.get(), n);
    offset += n;
  }
  return {status, std::string(static_cast<const char*>(body.Ptr()), body.Length()),
          parser.Status().StatusCode(), parser.Fields().GetMap().size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte says how many of the following bytes are piece lengths.
  size_t control = data[0] % 16;
  if (control + 1 > size) return 0;
  std::vector<size_t> pieces;
  for (size_t i = 0; i < control; ++i) pieces.push_back(1 + data[1 + i] % 64);
  const uint8_t* message = data + 1 + control;
  size_t length = size - 1 - control;

  Outcome whole = Parse(message, length, {});
  Outcome split = Parse(message, length, pieces);
  // The size limits of the head depend on what has arrived, so below them
  // the split must give exactly what the whole input gives.
  if (length <= http::Parser::kMaxFirstLine) {
    if (whole.status != split.status || whole.body != split.body || whole.code != split.code ||
        whole.fields != split.fields) {
      __builtin_trap();
    }
  }
  return 0;
}
