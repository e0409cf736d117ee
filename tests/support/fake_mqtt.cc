/*
 * Reads and writes packets in a small MQTT-like framing. ParseFrame cuts one packet off the front
 * of a byte run and copies what follows the length field into a Frame; the Read functions then
 * pick that copy apart, leaving the check of the packet type to their caller. The Make functions
 * go the other way: they join U16 and Utf8 pieces and pass them to Packet, which puts the type
 * byte and the length in front. No state is kept between calls.
 */
#include "tests/support/fake_mqtt.h"

namespace qtest::mqtt {

// Writes to |frame| only on kFrameOk. Bytes after the first packet are ignored, so a caller moves
// on by frame.length.
int ParseFrame(const void* data, size_t len, Frame& frame) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (len < 2) return kFrameIncomplete;
  size_t remaining = 0;
  size_t header = 1;
  for (int shift = 0;; shift += 7) {
    // header - 1 counts the length bytes read so far. Testing it before the end of input makes a
    // fourth byte with its top bit set bad at once, not incomplete.
    if (header - 1 >= 4) return kFrameBad;  // the length field has at most four bytes
    if (header >= len) return kFrameIncomplete;
    unsigned char digit = bytes[header++];
    // Seven bits per byte, lowest group first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
    remaining |= static_cast<size_t>(digit & 0x7F) << shift;
    if ((digit & 0x80) == 0) break;
  }
  size_t total = header + remaining;
  // Comes before the check for missing bytes, so an oversized packet is refused without waiting
  // for its contents.
  if (total > kMaxPacketLength) return kFrameBad;
  if (len < total) return kFrameIncomplete;
  frame.first_byte = bytes[0];
  frame.length = total;
  frame.remaining.assign(reinterpret_cast<const char*>(bytes + header), remaining);
  return kFrameOk;
}

namespace {

bool ReadU16(const std::string& text, size_t pos, uint16_t& value) {
  if (text.size() < pos + 2) return false;
  value = static_cast<uint16_t>((static_cast<unsigned char>(text[pos]) << 8) |
                                static_cast<unsigned char>(text[pos + 1]));
  return true;
}

// On failure |pos| and |out| stay as they were. The bytes are not checked to be valid UTF-8.
bool ReadUtf8(const std::string& text, size_t& pos, std::string& out) {
  uint16_t size = 0;
  if (!ReadU16(text, pos, size) || text.size() < pos + 2 + size) return false;
  out = text.substr(pos + 2, size);
  pos += 2 + size;
  return true;
}

}  // namespace

bool ReadPublish(const Frame& frame, std::string& topic, uint16_t& packet_id,
                 std::string& payload) {
  size_t pos = 0;
  if (!ReadUtf8(frame.remaining, pos, topic)) return false;
  packet_id = 0;
  if (frame.qos() > 0) {
    if (!ReadU16(frame.remaining, pos, packet_id)) return false;
    pos += 2;
  }
  payload = frame.remaining.substr(pos);
  return true;
}

bool ReadPacketId(const Frame& frame, uint16_t& packet_id, std::string& rest) {
  if (!ReadU16(frame.remaining, 0, packet_id)) return false;
  rest = frame.remaining.substr(2);
  return true;
}

bool ReadConnect(const Frame& frame, std::string& client_id) {
  size_t pos = 0;
  std::string name;
  if (!ReadUtf8(frame.remaining, pos, name)) return false;
  // This may step past the end of a short packet; ReadU16 compares sizes first, so the next read
  // then returns false.
  pos += 4;  // level, flags, keep-alive
  return ReadUtf8(frame.remaining, pos, client_id);
}

std::string RemainingLength(size_t length) {
  std::string out;
  // The loop body runs at least once because a length of 0 still needs one byte, 0x00.
  do {
    unsigned char digit = length & 0x7F;
    length >>= 7;
    if (length > 0) digit |= 0x80;
    out.push_back(static_cast<char>(digit));
  } while (length > 0);
  return out;
}

std::string U16(uint16_t value) {
  return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string Utf8(const std::string& text) { return U16(static_cast<uint16_t>(text.size())) + text; }

std::string Packet(uint8_t first_byte, const std::string& remaining) {
  return std::string(1, static_cast<char>(first_byte)) + RemainingLength(remaining.size()) +
         remaining;
}

std::string MakeConnect(const std::string& client_id) {
  std::string variable = Utf8("MQTT") + std::string{4, 0x02, 0x00, 0x3C};
  return Packet(kConnect << 4, variable + Utf8(client_id));
}

// The packet id is written whatever |first_byte| says, so its QoS bits must not be 0, or
// ReadPublish would take the id as payload. The default 0x3B has QoS 1.
std::string MakePublish(const std::string& topic, const std::string& payload, uint16_t packet_id,
                        uint8_t first_byte) {
  return Packet(first_byte, Utf8(topic) + U16(packet_id) + payload);
}

std::string MakeDisconnect(const std::string& reason) {
  return Packet(kDisconnect << 4, reason.substr(0, 1));
}

std::string MakeSubscribe(uint16_t packet_id, const std::string& topic) {
  return Packet((kSubscribe << 4) | 0x2, U16(packet_id) + Utf8(topic) + std::string(1, 0x01));
}

std::string MakeUnsubscribe(uint16_t packet_id, const std::string& topic) {
  return Packet((kUnsubscribe << 4) | 0x2, U16(packet_id) + Utf8(topic));
}

std::string MakePubAck(uint16_t packet_id) { return Packet(kPubAck << 4, U16(packet_id)); }

std::string MakePingReq() { return Packet(kPingReq << 4, ""); }

std::string MakeConnAck(uint8_t return_code, const std::string& payload) {
  return Packet(kConnAck << 4, std::string{0x00, static_cast<char>(return_code)} + payload);
}

std::string MakeServerPublish(const std::string& topic, const std::string& payload, int qos,
                              uint16_t packet_id) {
  uint8_t first = static_cast<uint8_t>((kPublish << 4) | ((qos & 0x3) << 1));
  std::string variable = Utf8(topic);
  // Matches ReadPublish, which expects no id at QoS 0.
  if (qos > 0) variable += U16(packet_id);
  return Packet(first, variable + payload);
}

std::string MakeServerPubAck(uint16_t packet_id, uint8_t status, const std::string& payload) {
  return Packet(kPubAck << 4, U16(packet_id) + std::string(1, static_cast<char>(status)) + payload);
}

std::string MakeSubAck(uint16_t packet_id, const std::string& rest) {
  return Packet(kSubAck << 4, U16(packet_id) + rest);
}

std::string MakeUnsubAck(uint16_t packet_id) { return Packet(kUnsubAck << 4, U16(packet_id)); }

std::string MakePingResp() { return Packet(kPingResp << 4, ""); }

}  // namespace qtest::mqtt
