#include "core/proto/src/business/mqtt_puback_task.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/proto/src/mqtt/mqtt_command.h"
#include "core/proto/src/mqtt/mqtt_longlink_packer.h"

namespace core::stn {
namespace {

std::string PackedAck(const MQTTPubAckTask& task) {
  AutoBuffer body, extension, packed;
  core::proto::longlink_pack(task.cmdid, task.taskid, body, extension, packed, nullptr);
  return std::string(static_cast<const char*>(packed.Ptr()), packed.Length());
}

// The transport finds tasks by id: an acknowledgement must never take the id
// of a running task (drawn from 1..254), of no task (0) or of the link's own
// packets (0xFFFFFFFD..0xFFFFFFFF), whatever packet id the server chose.
TEST(MQTTPubAckTask, TaskIdNeverCollidesAndThePackerStillWritesThePacketId) {
  const uint16_t packet_ids[] = {0, 1, 7, 254, 255, 0x1234, 0xFFFD, 0xFFFF};
  for (uint16_t packet_id : packet_ids) {
    SCOPED_TRACE(packet_id);
    Task running(static_cast<uint32_t>(packet_id));
    MQTTPubAckTask ack(packet_id);
    EXPECT_NE(running.taskid, ack.taskid);
    EXPECT_GT(ack.taskid, kTaskIdCount);
    EXPECT_LT(ack.taskid, 0xFFFF0000u);
    std::string expected = {0x40, 2, static_cast<char>(packet_id >> 8),
                            static_cast<char>(packet_id & 0xFF)};
    EXPECT_EQ(expected, PackedAck(ack));
  }
}

TEST(MQTTPubAckTask, AcknowledgementsOfTheSamePacketIdGetTheirOwnTaskIds) {
  std::set<uint32_t> ids;
  for (int i = 0; i < 100; ++i) ids.insert(MQTTPubAckTask(9).taskid);
  EXPECT_EQ(100u, ids.size());
}

}  // namespace
}  // namespace core::stn
