/*
 * Sets the flags every publish starts with and decides which of the two body forms is sent.
 */
#include "core/proto/src/business/mqtt_publish_task.h"

#include "core/proto/src/mqtt/mqtt_command.h"

namespace core::stn {

MQTTPublishTask::MQTTPublishTask(MQTTPublishCallback* callback)
    : MQTTTask(kMqttTypePublish), callback(callback) {
  cmdid = core::proto::kMqttCmdPublish;
  channel_select = kChannelLong;
  need_authed = true;
  send_only = false;
  limit_flow = false;
  limit_frequency = false;
}

std::string MQTTPublishTask::Description() const {
  return MQTTTask::Description() + "\nbody size:" + std::to_string(raw_body.size());
}

// A request object wins even when raw_body is set as well; with neither, the result is an empty
// string.
std::string MQTTPublishTask::RequestBytes() const {
  return request != nullptr ? request->serializeToPBData() : raw_body;
}

}  // namespace core::stn
