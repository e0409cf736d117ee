/*
 * Finds the fields of a single packet by offset, without copying until a caller asks for a string.
 * The two length functions decode the fixed header and work on a partial packet; the other readers
 * first require the whole packet through CompleteLength. mqtt_publish_layout does the bounds
 * checks for a PUBLISH, and the topic, payload and identifier readers rely on the offsets it
 * returns.
 */
#include "core/proto/src/mqtt/mqtt_readers.h"

namespace core::proto {
namespace {

constexpr uint8_t kTypePublish = 0x3;

uint16_t MqttReadersBigEndian16(const unsigned char* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The whole packet's length when it lies complete within |available|, else 0.
size_t CompleteLength(const unsigned char* packet, size_t available) {
  int n = mqtt_remaining_length_size(packet, available);
  if (n <= 0) return 0;
  size_t total = 1 + static_cast<size_t>(n) + mqtt_remaining_length(packet, available);
  return total <= available ? total : 0;
}

}  // namespace

int mqtt_remaining_length_size(const unsigned char* packet, size_t available) {
  for (size_t i = 1; i <= 4; ++i) {
    // Tested before the byte is read, so the scan stops at the end of the data.
    if (i >= available) return 0;
    if ((packet[i] & 0x80) == 0) return static_cast<int>(i);
  }
  return -1;
}

uint32_t mqtt_remaining_length(const unsigned char* packet, size_t available) {
  int n = mqtt_remaining_length_size(packet, available);
  uint32_t value = 0;
  // Low groups come first: AC 02 gives 44 + (2 << 7) = 300. When the field is incomplete or
  // malformed, n is 0 or -1, the loop does not run and the result is 0.
  for (int i = 0; i < n; ++i) value |= static_cast<uint32_t>(packet[1 + i] & 0x7F) << (7 * i);
  return value;
}

bool mqtt_publish_layout(const unsigned char* packet, size_t available, MqttPublishLayout& layout) {
  size_t total = CompleteLength(packet, available);
  if (total == 0 || (packet[0] >> 4) != kTypePublish) return false;
  size_t pos = 1 + static_cast<size_t>(mqtt_remaining_length_size(packet, available));
  if (pos + 2 > total) return false;
  layout.topic_length = MqttReadersBigEndian16(packet + pos);
  layout.topic_offset = pos + 2;
  pos = layout.topic_offset + layout.topic_length;
  int qos = (packet[0] >> 1) & 0x3;
  layout.has_identifier = qos == 1 || qos == 2;
  if (layout.has_identifier) {
    layout.identifier_offset = pos;
    pos += 2;
  }
  // One check covers topic and identifier, since until here their offsets were only added up, not
  // read. For 32 0D 00 02 'M' 'N' 01 02 and 7 payload bytes, the topic is at 4, the identifier at
  // 6 and the payload at 8, with length 15 - 8 = 7. On false, |layout| may be partly filled and
  // must not be used.
  if (pos > total) return false;
  layout.payload_offset = pos;
  layout.payload_length = total - pos;
  return layout.topic_length <= kMqttMaxPushTopicLength &&
         layout.payload_length <= kMqttMaxPushPayloadLength;
}

// The signed 32-bit result keeps -1 apart from identifier 65535.
int32_t mqtt_message_id(const unsigned char* packet, size_t available) {
  size_t total = CompleteLength(packet, available);
  if (total == 0) return -1;
  uint8_t type = packet[0] >> 4;
  if (type == kTypePublish) {
    MqttPublishLayout layout;
    if (!mqtt_publish_layout(packet, available, layout)) return -1;
    return layout.has_identifier ? MqttReadersBigEndian16(packet + layout.identifier_offset) : 0;
  }
  if (type < 0x4 || type > 0xB) return 0;
  size_t pos = 1 + static_cast<size_t>(mqtt_remaining_length_size(packet, available));
  if (pos + 2 > total) return -1;
  return MqttReadersBigEndian16(packet + pos);
}

int32_t mqtt_publish_topic(const unsigned char* packet, size_t available,
                           std::string& destination) {
  // Without any bytes the type is unknown; that case falls through to the layout check and gives
  // -1, not 0.
  if (available > 0 && (packet[0] >> 4) != kTypePublish) return 0;
  MqttPublishLayout layout;
  if (!mqtt_publish_layout(packet, available, layout)) return -1;
  destination.assign(reinterpret_cast<const char*>(packet + layout.topic_offset),
                     layout.topic_length);
  return static_cast<int32_t>(layout.topic_length);
}

int32_t mqtt_publish_payload(const unsigned char* packet, size_t available,
                             std::string& destination) {
  if (available > 0 && (packet[0] >> 4) != kTypePublish) return 0;
  MqttPublishLayout layout;
  if (!mqtt_publish_layout(packet, available, layout)) return -1;
  destination.assign(reinterpret_cast<const char*>(packet + layout.payload_offset),
                     layout.payload_length);
  return static_cast<int32_t>(layout.payload_length);
}

}  // namespace core::proto
