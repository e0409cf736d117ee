// Owns one queue thread: CreateMessageQueue starts the thread and registers its
// queue before the thread's run loop can start; stop (and the destructor) breaks
// the loop and joins the thread. A stop on the queue's own thread cannot join:
// the thread is then detached, or, made with |outside_join|, left for whoever
// holds its id to join (Thread::join) or detach.
#ifndef CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_CREATER_H_
#define CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_CREATER_H_

#include <atomic>
#include <memory>

#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/messagequeue/runloop_cond.h"
#include "core/comm/thread/mutex.h"
#include "core/comm/thread/thread.h"

namespace MessageQueue {

class MessageQueueCreater {
 public:
  explicit MessageQueueCreater(bool create = false, const char* name = nullptr,
                               bool outside_join = false);
  MessageQueueCreater(const std::shared_ptr<RunloopCond>& cond, bool create = false,
                      const char* name = nullptr, bool outside_join = false);
  ~MessageQueueCreater();

  MessageQueueCreater(const MessageQueueCreater&) = delete;
  MessageQueueCreater& operator=(const MessageQueueCreater&) = delete;

  // The running queue's id, starting the thread when it does not run; 0 when
  // the thread cannot start.
  MessageQueue_t CreateMessageQueue();
  MessageQueue_t GetMessageQueue();
  // Does not join when called on the queue's own thread.
  void Stop();

 private:
  void __ThreadRunloop();

  Thread thread_;
  const bool outside_join_;
  Mutex messagequeue_mutex_;
  // Written under the mutex; read without it, as every hand-off to the queue
  // asks for the id and the answer is a snapshot either way.
  std::atomic<MessageQueue_t> messagequeue_id_;
  std::shared_ptr<RunloopCond> cond_;
};

}  // namespace MessageQueue

#endif  // CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_CREATER_H_
