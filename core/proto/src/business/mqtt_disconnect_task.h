// The DISCONNECT that a logout sends on the long link; its one flag byte tells
// the server what to do with the session.
#ifndef CORE_PROTO_SRC_BUSINESS_MQTT_DISCONNECT_TASK_H_
#define CORE_PROTO_SRC_BUSINESS_MQTT_DISCONNECT_TASK_H_

#include <cstdint>

#include "core/proto/src/business/mqtt_task.h"

namespace core::stn {

class MQTTDisconnectTask : public MQTTTask {
 public:
  explicit MQTTDisconnectTask(uint8_t flag);

  uint8_t flag;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_MQTT_DISCONNECT_TASK_H_
