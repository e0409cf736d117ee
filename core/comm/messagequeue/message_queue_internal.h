// Between the registry and the queue creater only.
#ifndef CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_INTERNAL_H_
#define CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_INTERNAL_H_

#include <memory>

#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/messagequeue/runloop_cond.h"

namespace MessageQueue {

// Registers a queue for thread |id| with its asynchronous handler, unless one is
// registered already. An empty |cond| means a new Cond.
void CreateQueueRecord(MessageQueue_t id, const std::shared_ptr<RunloopCond>& cond);

}  // namespace MessageQueue

#endif  // CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_INTERNAL_H_
