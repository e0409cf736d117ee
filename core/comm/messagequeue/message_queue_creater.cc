/*
 * Runs a message queue on a thread of its own and uses the thread's id as the queue's id. Creating
 * starts the thread, registers a record under that id and then publishes it; stopping breaks the
 * loop, clears the id and then joins. Both work under one mutex, which the new thread also passes
 * through before entering its loop. A process-wide default queue is built on the same class.
 */
#include "core/comm/messagequeue/message_queue_creater.h"

#include <functional>

#include "core/comm/messagequeue/message_queue_internal.h"
#include "core/comm/thread/lock.h"
#include "core/log/qlogger.h"

namespace MessageQueue {

MessageQueueCreater::MessageQueueCreater(bool create, const char* name, bool outside_join)
    : MessageQueueCreater(std::shared_ptr<RunloopCond>(), create, name, outside_join) {}

MessageQueueCreater::MessageQueueCreater(const std::shared_ptr<RunloopCond>& cond, bool create,
                                         const char* name, bool outside_join)
    : thread_(std::bind(&MessageQueueCreater::__ThreadRunloop, this), name, outside_join),
      outside_join_(outside_join),
      messagequeue_mutex_(false),
      messagequeue_id_(KInvalidQueueID),
      cond_(cond) {
  // A failed start is not reported here; GetMessageQueue then still answers KInvalidQueueID.
  if (create) CreateMessageQueue();
}

MessageQueueCreater::~MessageQueueCreater() { Stop(); }

MessageQueue_t MessageQueueCreater::CreateMessageQueue() {
  ScopedLock lock(messagequeue_mutex_);
  if (thread_.isruning()) return messagequeue_id_.load(std::memory_order_relaxed);
  if (0 != thread_.start()) return KInvalidQueueID;
  MessageQueue_t id = static_cast<MessageQueue_t>(thread_.tid());
  CreateQueueRecord(id, cond_);
  // Published only after the record exists, so a thread that reads this id without the mutex finds
  // the queue registered.
  messagequeue_id_.store(id, std::memory_order_release);
  qinfo("core::comm").TSF("create messageqeue id:%_", id);
  return id;
}

MessageQueue_t MessageQueueCreater::GetMessageQueue() {
  return messagequeue_id_.load(std::memory_order_acquire);
}

void MessageQueueCreater::Stop() {
  ScopedLock lock(messagequeue_mutex_);
  MessageQueue_t id = messagequeue_id_.load(std::memory_order_relaxed);
  if (KInvalidQueueID == id) return;
  BreakMessageQueueRunloop(id);
  messagequeue_id_.store(KInvalidQueueID, std::memory_order_release);
  // Must be released before joining: a freshly started thread may still be waiting for this mutex
  // in __ThreadRunloop, and joining it with the lock held would deadlock.
  lock.unlock();
  if (ThreadIsCurrent(static_cast<thread_tid>(id))) return;
  if (outside_join_) {
    Thread::join(static_cast<thread_tid>(id));
  } else {
    thread_.join();
  }
}

void MessageQueueCreater::__ThreadRunloop() {
  // Starts only once CreateMessageQueue has registered the queue.
  { ScopedLock lock(messagequeue_mutex_); }
  RunLoop().Run();
}

MessageQueue_t DefaultMessageQueue() {
  // Never destroyed: a handler of another queue still running at exit may start
  // an alarm after the static destructors ran, and must find this queue alive.
  static MessageQueueCreater* const creater = new MessageQueueCreater();
  return creater->CreateMessageQueue();
}

}  // namespace MessageQueue
