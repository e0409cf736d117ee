#include "core/proto/src/business/mqtt_puback_task.h"

#include <atomic>

#include "core/proto/src/mqtt/mqtt_command.h"

namespace core::stn {
namespace {

// The packer writes the low 16 bits of the task id as the packet id; the high
// half, never 0 and never 0xFFFF, keeps the id clear of the counter's ids
// (1..254), of 0 and of the link's own packets (0xFFFFFFFD and up), and apart
// from the acknowledgements still queued.
uint32_t AckTaskId(uint16_t message_id) {
  static std::atomic<uint32_t> next{0};
  uint32_t high = next.fetch_add(1, std::memory_order_relaxed) % 0xFFFEu + 1;
  return (high << 16) | message_id;
}

}  // namespace

MQTTPubAckTask::MQTTPubAckTask(uint16_t message_id) : MQTTTask(0x40, AckTaskId(message_id)) {
  cmdid = core::proto::kMqttCmdPubAck;
  channel_select = kChannelLong;
  need_authed = true;
  send_only = true;
  limit_flow = false;
  limit_frequency = false;
}

}  // namespace core::stn
