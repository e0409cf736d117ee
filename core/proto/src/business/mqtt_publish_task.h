// A PUBLISH on a short topic: the request is a protocol message object or raw
// bytes, and its answer goes to a publish callback that the task does not own.
// The done flag records that the callback has had its one call.
#ifndef CORE_PROTO_SRC_BUSINESS_MQTT_PUBLISH_TASK_H_
#define CORE_PROTO_SRC_BUSINESS_MQTT_PUBLISH_TASK_H_

#include <memory>
#include <string>

#include "core/proto/src/Proto/pbbase.h"
#include "core/proto/src/business/mqtt_publish_callback.h"
#include "core/proto/src/business/mqtt_task.h"

namespace core::stn {

// The MQTT fixed-header type bytes of the protocol's tasks.
enum : int {
  kMqttTypePublish = 0x30,
  kMqttTypePubAck = 0x40,
  kMqttTypeSubscribe = 0x80,
  kMqttTypeUnsubscribe = 0xA0,
  kMqttTypeDisconnect = 0xE0,
};

class MQTTPublishTask : public MQTTTask {
 public:
  // Long link only, authenticated, no topic or body yet, in the current
  // session generation.
  explicit MQTTPublishTask(MQTTPublishCallback* callback);

  std::string Description() const override;

  // What goes on the wire after the topic: the request object encoded, or the
  // raw body when there is no request object.
  std::string RequestBytes() const;

  std::unique_ptr<PBBase> request;
  std::string raw_body;
  MQTTPublishCallback* callback;
  bool done = false;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_MQTT_PUBLISH_TASK_H_
