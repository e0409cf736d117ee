// The acknowledgement of a pushed QoS 1 PUBLISH: a send-only long-link task
// whose task id carries the push's packet identifier in its low 16 bits, where
// the packer reads it for the PUBACK.
#ifndef CORE_PROTO_SRC_BUSINESS_MQTT_PUBACK_TASK_H_
#define CORE_PROTO_SRC_BUSINESS_MQTT_PUBACK_TASK_H_

#include <cstdint>

#include "core/proto/src/business/mqtt_task.h"

namespace core::stn {

class MQTTPubAckTask : public MQTTTask {
 public:
  explicit MQTTPubAckTask(uint16_t message_id);
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_MQTT_PUBACK_TASK_H_
