// Command ids of the long-link packets and the sequences reserved for the
// packets that belong to no task of the protocol.
#ifndef CORE_PROTO_SRC_MQTT_MQTT_COMMAND_H_
#define CORE_PROTO_SRC_MQTT_MQTT_COMMAND_H_

#include <cstdint>

namespace core::proto {

enum : uint32_t {
  kMqttCmdPingReq = 6,
  kMqttCmdConnect = 10,
  kMqttCmdPublish = 11,
  kMqttCmdDisconnect = 12,
  kMqttCmdSubscribe = 13,
  kMqttCmdUnsubscribe = 14,
  kMqttCmdPubAck = 15,
  kMqttCmdSignalKeep = 243,
};

// The identify exchange (CONNECT/CONNACK) and the heartbeat; a push is 0.
constexpr uint32_t kMqttIdentifySequence = 0xFFFFFFFE;
constexpr uint32_t kMqttNoopSequence = 0xFFFFFFFF;
constexpr uint32_t kMqttPushSequence = 0;

}  // namespace core::proto

#endif  // CORE_PROTO_SRC_MQTT_MQTT_COMMAND_H_
