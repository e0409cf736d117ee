// Reads arbitrary bytes as a DNS answer: the first byte picks the length of
// the question that was asked. No read may leave the bytes, at most 20
// addresses come back, and every name read stays within the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/sdt/src/checkimpl/dnsquery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t question_len = data[0];
  ++data;
  --size;
  // A copy of exactly the received length, so reading past it is caught.
  std::string answer(reinterpret_cast<const char*>(data), size);
  const auto* bytes = reinterpret_cast<const uint8_t*>(answer.data());

  socket_ip_list list;
  int found = ReadRecvAnswer(bytes, answer.size(), question_len, &list);
  if (found < 0 || found > kMaxIpListSize || found != list.size) abort();

  for (size_t pos = 0; pos < answer.size(); ++pos) {
    std::string name;
    size_t in_place = 0;
    if (ReadName(bytes, answer.size(), pos, &name, &in_place)) {
      if (in_place == 0 || pos + in_place > answer.size() || name.size() > 255) abort();
    }
  }
  return 0;
}
