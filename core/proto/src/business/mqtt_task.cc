/*
 * Stamps each task with its packet type and the session generation current at construction, which
 * lets a later login be told from the one it started under.
 */
#include "core/proto/src/business/mqtt_task.h"

#include "core/proto/src/business/session_generation.h"

namespace core::stn {

MQTTTask::MQTTTask(int type) : type(type), session_generation(CurrentSessionGeneration()) {
  user_context = this;
}

MQTTTask::MQTTTask(int type, uint32_t taskid)
    : Task(taskid), type(type), session_generation(CurrentSessionGeneration()) {
  user_context = this;
}

std::string MQTTTask::Description() const {
  return Task::Description() + "\ntype:" + std::to_string(type) + "topic:" + topic;
}

}  // namespace core::stn
