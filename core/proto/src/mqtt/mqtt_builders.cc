/*
 * Assembles outgoing MQTT packets byte by byte. Each builder puts its bytes into a local
 * PacketWriter in wire order, and only then does anything reach the caller's buffer, so an early
 * return leaves that buffer untouched. CONNECT and PUBLISH encrypt before they work out the
 * remaining length, because that length has to count the ciphertext and not the clear text.
 * Nothing is kept here between calls; the CONNECT values come from a copy of the shared settings.
 */
#include "core/proto/src/mqtt/mqtt_builders.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/proto/src/mqtt/mqtt_connect_settings.h"
#include "core/proto/src/payload_cipher.h"

namespace core::proto {
namespace {

constexpr size_t kMaxTopicLength = 0xFFFF;

// A packet assembled in a small local buffer before it is appended whole.
class PacketWriter {
 public:
  void Byte(uint8_t b) { bytes_.push_back(static_cast<char>(b)); }
  void U16(uint16_t v) {
    Byte(static_cast<uint8_t>(v >> 8));
    Byte(static_cast<uint8_t>(v & 0xFF));
  }
  void Bytes(const void* data, size_t len) { bytes_.append(static_cast<const char*>(data), len); }
  // Two-byte big-endian length, then the bytes.
  void Field(const void* data, size_t len) {
    // The cast keeps the low 16 bits, so a caller must pass at most 65535 bytes; the topic writers
    // check kMaxTopicLength first.
    U16(static_cast<uint16_t>(len));
    Bytes(data, len);
  }
  // The MQTT variable-length integer: seven bits a byte, least significant first.
  void RemainingLength(size_t value) {
    // For 205 this writes 0xCD (77 with the top bit set) and then 0x01. The test sits at the end
    // so that a value of 0 still produces one byte.
    do {
      uint8_t digit = value & 0x7F;
      value >>= 7;
      if (value > 0) digit |= 0x80;
      Byte(digit);
    } while (value > 0);
  }
  size_t size() const { return bytes_.size(); }
  void AppendTo(AutoBuffer& out) const { out.Write(AutoBuffer::ESeekEnd, bytes_.data(), size()); }

 private:
  std::string bytes_;
};

// Counts the bytes RemainingLength writes for the same value, and must stay in step with it: 127
// takes one, 128 takes two.
size_t RemainingLengthSize(size_t value) {
  size_t n = 1;
  while (value >= 128) {
    value >>= 7;
    ++n;
  }
  return n;
}

}  // namespace

int mqtt_pack_connect(AutoBuffer& out) {
  mqtt_connect_settings settings = mqtt_get_connect_settings();
  size_t c = strnlen(settings.client_id, sizeof(settings.client_id) - 1);
  size_t u = strnlen(settings.username, sizeof(settings.username) - 1);
  size_t password_len = strnlen(settings.password, sizeof(settings.password) - 1);
  size_t p = 0;
  std::unique_ptr<unsigned char[]> password;
  if (password_len > 0) {
    password = EncryptPayload(reinterpret_cast<const unsigned char*>(settings.password),
                              password_len, p, false);
  }
  // Has to follow the encryption, which reads this buffer. Only the local copy is cleared; the
  // shared settings keep the password for the next CONNECT.
  memset(settings.password, 0, sizeof(settings.password));

  uint8_t flags = 0;
  if (u > 0) flags |= 0x80;
  if (p > 0) flags |= 0x40;
  if (settings.clean_session) flags |= 0x02;
  // The 12 is the protocol name field (6), level (1), flags (1), keep-alive (2) and the client
  // id's length (2). Each optional field adds its own two length bytes, under the same condition
  // as its flag above and its write below.
  size_t r = 12 + c + (u > 0 ? u + 2 : 0) + (p > 0 ? p + 2 : 0);

  PacketWriter w;
  w.Byte(0x10);
  w.RemainingLength(r);
  w.Field("MQTT", 4);
  w.Byte(0x05);
  w.Byte(flags);
  w.U16(settings.keep_alive);
  w.Field(settings.client_id, c);
  if (u > 0) w.Field(settings.username, u);
  if (p > 0) w.Field(password.get(), p);
  w.AppendTo(out);
  return 1;
}

int mqtt_pack_publish(std::string_view topic, const unsigned char* payload, size_t length, bool dup,
                      bool retain, int qos, uint16_t identifier, AutoBuffer& out) {
  // Turns away a payload that is too long even in clear text before it is encrypted; the exact
  // check on the sealed size comes below.
  if (topic.size() > kMaxTopicLength || length > kMqttMaxPacketLength) return 0;
  size_t e = 0;
  std::unique_ptr<unsigned char[]> sealed;
  if (payload != nullptr && length > 0) sealed = EncryptPayload(payload, length, e, false);

  bool has_id = qos == 1 || qos == 2;
  // Topic "T" at QoS 1 with 16 bytes of ciphertext gives 2 + 1 + 2 + 16 = 21.
  size_t r = 2 + topic.size() + (has_id ? 2 : 0) + e;
  if (1 + RemainingLengthSize(r) + r > kMqttMaxPacketLength) return 0;

  uint8_t first = 0x30;
  if (qos == 1) first |= 0x02;
  if (qos == 2) first |= 0x04;
  if (dup) first |= 0x08;
  if (retain) first |= 0x01;

  PacketWriter w;
  w.Byte(first);
  w.RemainingLength(r);
  w.Field(topic.data(), topic.size());
  if (has_id) w.U16(identifier);
  out.AddCapacity(w.size() + e);
  w.AppendTo(out);
  // The ciphertext goes straight to the output instead of through the writer, which spares a
  // second copy of a large payload.
  if (e > 0) out.Write(AutoBuffer::ESeekEnd, sealed.get(), e);
  return 1;
}

int mqtt_pack_puback(uint16_t identifier, AutoBuffer& out) {
  PacketWriter w;
  w.Byte(0x40);
  w.Byte(0x02);
  w.U16(identifier);
  w.AppendTo(out);
  return 1;
}

int mqtt_pack_pingreq(AutoBuffer& out) {
  PacketWriter w;
  w.Byte(0xC0);
  w.Byte(0x00);
  w.AppendTo(out);
  return 1;
}

int mqtt_pack_disconnect(AutoBuffer& out, uint8_t flags) {
  PacketWriter w;
  // The flags share the first byte with the packet type, so a value of 1 gives 0xE1.
  w.Byte(0xE0 | flags);
  w.Byte(0x00);
  w.AppendTo(out);
  return 1;
}

int mqtt_pack_subscribe(std::string_view topic, uint16_t identifier, AutoBuffer& out) {
  if (topic.size() > kMaxTopicLength) return 0;
  PacketWriter w;
  w.Byte(0x82);
  // Identifier (2), topic length (2) and the requested QoS (1) make up the 5.
  w.RemainingLength(topic.size() + 5);
  w.U16(identifier);
  w.Field(topic.data(), topic.size());
  w.Byte(0x01);
  w.AppendTo(out);
  return 1;
}

int mqtt_pack_unsubscribe(std::string_view topic, uint16_t identifier, AutoBuffer& out) {
  if (topic.size() > kMaxTopicLength) return 0;
  PacketWriter w;
  w.Byte(0xA2);
  // One less than for SUBSCRIBE, as no QoS byte follows the topic.
  w.RemainingLength(topic.size() + 4);
  w.U16(identifier);
  w.Field(topic.data(), topic.size());
  w.AppendTo(out);
  return 1;
}

}  // namespace core::proto
