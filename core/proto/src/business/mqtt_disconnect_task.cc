/*
 * Fixes the disconnect task's channel and limits at construction, leaving only the flag to the
 * caller.
 */
#include "core/proto/src/business/mqtt_disconnect_task.h"

#include "core/proto/src/business/mqtt_publish_task.h"
#include "core/proto/src/mqtt/mqtt_command.h"

namespace core::stn {

MQTTDisconnectTask::MQTTDisconnectTask(uint8_t flag) : MQTTTask(kMqttTypeDisconnect), flag(flag) {
  cmdid = core::proto::kMqttCmdDisconnect;
  channel_select = kChannelLong;
  // The task does not wait for the link to be authenticated.
  need_authed = false;
  send_only = false;
  limit_flow = false;
  limit_frequency = false;
}

}  // namespace core::stn
