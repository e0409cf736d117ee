// Readers of the fields of one received long-link packet. Each takes the
// packet's first byte and the number of bytes available from there, and
// never reads past them: a field that would run past the end, or lies
// outside the reader's limits, gives -1.
#ifndef CORE_PROTO_SRC_MQTT_MQTT_READERS_H_
#define CORE_PROTO_SRC_MQTT_MQTT_READERS_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace core::proto {

// Pushed topics and payloads beyond these are not read.
constexpr size_t kMqttMaxPushTopicLength = 246;
constexpr size_t kMqttMaxPushPayloadLength = 65535;

// Where the parts of a complete PUBLISH lie, as offsets from its first byte.
struct MqttPublishLayout {
  size_t topic_offset = 0;
  size_t topic_length = 0;
  bool has_identifier = false;  // QoS 1 or 2
  size_t identifier_offset = 0;
  size_t payload_offset = 0;
  size_t payload_length = 0;
};

// False for another type, a packet not complete within |available|, lengths
// that run past the packet, or a topic or payload beyond the limits.
bool mqtt_publish_layout(const unsigned char* packet, size_t available, MqttPublishLayout& layout);

// Bytes of the remaining-length field, 1..4; 0 while the field is still
// incomplete; -1 when its fourth byte still has the continuation bit.
int mqtt_remaining_length_size(const unsigned char* packet, size_t available);
// The decoded remaining length; only for a complete field.
uint32_t mqtt_remaining_length(const unsigned char* packet, size_t available);
// PUBACK to UNSUBACK (types 0x4 to 0xB): the identifier after the fixed
// header; PUBLISH with QoS 1 or 2: the identifier after the topic; 0 for
// anything else.
int32_t mqtt_message_id(const unsigned char* packet, size_t available);
// PUBLISH only (0 for other types): the topic or payload into |destination|
// and its length.
int32_t mqtt_publish_topic(const unsigned char* packet, size_t available, std::string& destination);
int32_t mqtt_publish_payload(const unsigned char* packet, size_t available,
                             std::string& destination);

}  // namespace core::proto

#endif  // CORE_PROTO_SRC_MQTT_MQTT_READERS_H_
