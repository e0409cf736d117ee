// Writers of the client's long-link packets. Each appends one complete packet
// to |out| and returns 1; a packet that cannot be written returns 0 and
// leaves |out| as it was. PUBLISH payloads and the CONNECT password are
// encrypted here with the payload cipher (normal key choice).
#ifndef CORE_PROTO_SRC_MQTT_MQTT_BUILDERS_H_
#define CORE_PROTO_SRC_MQTT_MQTT_BUILDERS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/comm/autobuffer.h"

namespace core::proto {

// Largest packet either side accepts, fixed header included.
constexpr size_t kMqttMaxPacketLength = 4194304;

// From the connect settings; the password is encrypted anew on every call, so
// its hour prefix is current.
int mqtt_pack_connect(AutoBuffer& out);
// Refused when the topic is longer than 65535 bytes or the packet would
// exceed kMqttMaxPacketLength. An empty payload, or one the cipher refuses,
// is written as no payload bytes.
int mqtt_pack_publish(std::string_view topic, const unsigned char* payload, size_t length, bool dup,
                      bool retain, int qos, uint16_t identifier, AutoBuffer& out);
int mqtt_pack_puback(uint16_t identifier, AutoBuffer& out);
int mqtt_pack_pingreq(AutoBuffer& out);
int mqtt_pack_disconnect(AutoBuffer& out, uint8_t flags);
// Requests QoS 1.
int mqtt_pack_subscribe(std::string_view topic, uint16_t identifier, AutoBuffer& out);
int mqtt_pack_unsubscribe(std::string_view topic, uint16_t identifier, AutoBuffer& out);

}  // namespace core::proto

#endif  // CORE_PROTO_SRC_MQTT_MQTT_BUILDERS_H_
