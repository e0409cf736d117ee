// The long link's heartbeat ("noop"): its timing and the task ids the link
// keeps for its own packets. The heartbeat step itself runs inside the
// read/write loop of LongLink (longlink_heartbeat.cc).
#ifndef CORE_STN_SRC_LONGLINK_HEARTBEAT_H_
#define CORE_STN_SRC_LONGLINK_HEARTBEAT_H_

#include <cstdint>

namespace core::stn {

// Task ids that the task id counter never produces.
constexpr uint32_t kNoopTaskId = 0xFFFFFFFF;
constexpr uint32_t kIdentifyTaskId = 0xFFFFFFFE;
constexpr uint32_t kSignallingTaskId = 0xFFFFFFFD;
constexpr uint32_t kPushTaskId = 0;

// Heartbeat interval after the last write, when the packer fixes none.
constexpr uint64_t kNoopInterval = 270 * 1000;
// How long a heartbeat or identify packet waits for its answer.
constexpr int kNoopTimeout = 5 * 1000;
// The same after an interval that ran far too long (the device slept).
constexpr int kNoopTimeoutAfterLate = 2 * 1000;
constexpr uint64_t kLateNoopInterval = 15 * 60 * 1000;

}  // namespace core::stn

#endif  // CORE_STN_SRC_LONGLINK_HEARTBEAT_H_
