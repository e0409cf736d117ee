// MQTT-like framing of the fake protocol: one fixed-header byte, a variable
// remaining length, then the packet. The fake packer writes client packets
// with it; tests and loopback servers read those and write server packets.
#ifndef TESTS_SUPPORT_FAKE_MQTT_H_
#define TESTS_SUPPORT_FAKE_MQTT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace qtest::mqtt {

// Packet types (high nibble of the first byte).
enum : uint8_t {
  kConnect = 0x1,
  kConnAck = 0x2,
  kPublish = 0x3,
  kPubAck = 0x4,
  kSubscribe = 0x8,
  kSubAck = 0x9,
  kUnsubscribe = 0xA,
  kUnsubAck = 0xB,
  kPingReq = 0xC,
  kPingResp = 0xD,
  kDisconnect = 0xE,
};

// Largest packet a reader accepts, header included.
constexpr size_t kMaxPacketLength = 4194304;

// Results of ParseFrame.
enum { kFrameOk = 0, kFrameBad = -1, kFrameIncomplete = -2 };

struct Frame {
  uint8_t first_byte = 0;
  size_t length = 0;      // whole packet, header included
  std::string remaining;  // the bytes after the remaining-length field

  uint8_t type() const { return first_byte >> 4; }
  int qos() const { return (first_byte >> 1) & 0x3; }
};

// Reads one packet from the start of |data|.
int ParseFrame(const void* data, size_t len, Frame& frame);

// Readers of the packet kinds the fake knows; false when the packet is short.
bool ReadPublish(const Frame& frame, std::string& topic, uint16_t& packet_id, std::string& payload);
bool ReadPacketId(const Frame& frame, uint16_t& packet_id, std::string& rest);
bool ReadConnect(const Frame& frame, std::string& client_id);

std::string Packet(uint8_t first_byte, const std::string& remaining);
std::string RemainingLength(size_t length);
std::string Utf8(const std::string& text);  // two-byte length, then the text
std::string U16(uint16_t value);

// Client packets, as the fake packer writes them.
std::string MakeConnect(const std::string& client_id);
std::string MakePublish(const std::string& topic, const std::string& payload, uint16_t packet_id,
                        uint8_t first_byte = 0x3B);
std::string MakeDisconnect(const std::string& reason);
std::string MakeSubscribe(uint16_t packet_id, const std::string& topic);
std::string MakeUnsubscribe(uint16_t packet_id, const std::string& topic);
std::string MakePubAck(uint16_t packet_id);
std::string MakePingReq();

// Server packets.
std::string MakeConnAck(uint8_t return_code, const std::string& payload = "");
std::string MakeServerPublish(const std::string& topic, const std::string& payload, int qos,
                              uint16_t packet_id = 0);
std::string MakeServerPubAck(uint16_t packet_id, uint8_t status, const std::string& payload);
std::string MakeSubAck(uint16_t packet_id, const std::string& rest);
std::string MakeUnsubAck(uint16_t packet_id);
std::string MakePingResp();

}  // namespace qtest::mqtt

#endif  // TESTS_SUPPORT_FAKE_MQTT_H_
