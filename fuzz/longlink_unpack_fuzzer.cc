// Cuts arbitrary bytes into long-link packets, once fed whole and once in
// chunks whose sizes the input's first byte chooses: both must give the same
// packets and end the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/proto/src/aes_with_hour.h"
#include "core/proto/src/mqtt/mqtt_longlink_packer.h"
#include "core/proto/src/payload_cipher.h"

namespace {

// Constant time, so an input gives the same outcome on every run and both passes of one run see
// the same clock.
int64_t FixedNow() { return 1700000000; }
void NoAck(uint16_t) {}

// What one pass over the bytes produced: the packets in order, the code that ended the last Drain,
// and how many bytes were still unread then.
struct Outcome {
  std::vector<std::string> packets;
  int last = 0;  // -1 or -2
  size_t left = 0;
};

// Unpacks until the buffer needs more bytes or is refused; false on -1.
bool Drain(AutoBuffer& received, Outcome& outcome) {
  for (;;) {
    uint32_t cmdid = 0;
    uint32_t seq = 0;
    size_t len = 0;
    AutoBuffer body;
    AutoBuffer extension;
    int rc = core::proto::longlink_unpack(received, cmdid, seq, len, body, extension, nullptr);
    // Any nonzero code ends the loop: -2 asks for more bytes, -1 refuses the stream, and another
    // value is itself a failure.
    if (rc != 0) {
      outcome.last = rc;
      outcome.left = received.Length();
      if (rc != -1 && rc != -2) abort();
      return rc == -2;
    }
    // A zero length would leave the buffer as it was and loop forever; one beyond the buffer would
    // remove bytes that never arrived.
    if (len == 0 || len > received.Length()) abort();
    // The numbers go into the text too, so two passes that agree on the body but not on the id,
    // sequence or length still compare unequal.
    std::string packet =
        std::to_string(cmdid) + "/" + std::to_string(seq) + "/" + std::to_string(len) + "/";
    packet.append(static_cast<const char*>(body.Ptr()), body.Length());
    packet += "/";
    packet.append(static_cast<const char*>(extension.Ptr()), extension.Length());
    outcome.packets.push_back(packet);
    // Takes the packet off the front so that the next pass starts at the one behind it.
    received.Move(-static_cast<off_t>(len));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    core::proto::SetCipherClock(&FixedNow);
    core::proto::SetBuiltinPayloadKey("fuzz-builtin-key");
    core::proto::SetPushAckStarter(&NoAck);
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const size_t chunk_seed = data[0];
  ++data;
  --size;

  Outcome whole;
  AutoBuffer all;
  all.Write(data, size);
  Drain(all, whole);

  Outcome split;
  AutoBuffer received;
  size_t pos = 0;
  size_t step = 0;
  while (pos < size) {
    // Sizes run from 1 to 23 and depend only on the seed and the step, so a failing input replays
    // exactly. Seed 1 gives 9, 3, then 20 bytes.
    size_t chunk = 1 + (chunk_seed * 31 + step * 17) % 23;
    if (chunk > size - pos) chunk = size - pos;
    // Appends behind the incomplete packet that the last Drain left in the buffer.
    received.Write(AutoBuffer::ESeekEnd, data + pos, chunk);
    pos += chunk;
    ++step;
    if (!Drain(received, split)) break;
  }
  // With no payload the loop never ran Drain, so the code the whole pass gets from an empty buffer
  // is filled in here.
  if (size == 0) split.last = -2;
  if (whole.packets != split.packets || whole.last != split.last) abort();
  // Leftovers are compared only for -2: after a refusal the split pass stops feeding, so its
  // buffer may hold fewer bytes than the whole one.
  if (whole.last == -2 && whole.left != split.left) abort();
  return 0;
}
