// The base of the IM protocol's long-link tasks: a transport task that also
// carries its MQTT packet type, the session generation it started in and its
// topic. The user context is the task itself, so the callback hub finds the
// object again when the transport reports on it.
#ifndef CORE_PROTO_SRC_BUSINESS_MQTT_TASK_H_
#define CORE_PROTO_SRC_BUSINESS_MQTT_TASK_H_

#include <cstdint>
#include <string>

#include "core/stn/stn.h"

namespace core::stn {

class MQTTTask : public Task {
 public:
  // Draws a task id from the transport's counter.
  explicit MQTTTask(int type);
  // Keeps |taskid| as it is.
  MQTTTask(int type, uint32_t taskid);

  std::string Description() const override;

  int type;
  int64_t session_generation;
  std::string topic;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_MQTT_TASK_H_
