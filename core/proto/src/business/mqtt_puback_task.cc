#include "core/proto/src/business/mqtt_puback_task.h"

#include "core/proto/src/mqtt/mqtt_command.h"

namespace core::stn {

MQTTPubAckTask::MQTTPubAckTask(uint16_t message_id) : MQTTTask(0x40, message_id) {
  cmdid = core::proto::kMqttCmdPubAck;
  channel_select = kChannelLong;
  need_authed = true;
  send_only = true;
  limit_flow = false;
  limit_frequency = false;
}

}  // namespace core::stn
