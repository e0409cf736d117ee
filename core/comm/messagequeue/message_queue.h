// Message queues: how work moves between threads in the core.
//
// A queue is a thread running a RunLoop (made by a MessageQueueCreater); its id
// is that thread's id. Handlers are installed on a queue and receive the
// messages posted to them, immediately, after a delay or periodically, one at a
// time on the queue's thread. Each queue's state sits under a lock of its own,
// which the run loop releases while a handler runs; a process-wide registry
// finds the queues.
//
// Order on a queue: among due messages the one posted first runs first; a
// periodic message keeps its place in the pending list; the handlers of one
// message run in installation order.
#ifndef CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_H_
#define CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_H_

#include <boost/any.hpp>
#include <cstdint>
#include <functional>
#include <memory>

namespace MessageQueue {

typedef uint64_t MessageQueue_t;
typedef uint32_t MessageSeq_t;
typedef uint64_t MessageTitle_t;

const MessageQueue_t KInvalidQueueID = 0;
// Hang limit of a message unless the poster sets another (10 minutes).
const int64_t kDefaultAnrTimeout = 10 * 60 * 1000;

struct MessageHandler_t {
  MessageHandler_t() : queue(0), seq(0) {}
  MessageHandler_t(MessageQueue_t q, MessageSeq_t s) : queue(q), seq(s) {}
  bool operator==(const MessageHandler_t& rhs) const {
    return queue == rhs.queue && seq == rhs.seq;
  }
  bool operator!=(const MessageHandler_t& rhs) const { return !(*this == rhs); }

  MessageQueue_t queue;
  MessageSeq_t seq;  // 0 addresses every handler that accepts broadcasts
};

struct MessagePost_t {
  MessagePost_t() : reg(), seq(0) {}
  MessagePost_t(const MessageHandler_t& r, MessageSeq_t s) : reg(r), seq(s) {}
  bool operator==(const MessagePost_t& rhs) const { return reg == rhs.reg && seq == rhs.seq; }
  bool operator!=(const MessagePost_t& rhs) const { return !(*this == rhs); }

  MessageHandler_t reg;
  MessageSeq_t seq;
};

struct MessageTiming {
  enum TimingType : int32_t { kAfter = 0, kPeriod = 1, kImmediately = 2 };

  MessageTiming() : type(kImmediately), after(0), period(0) {}
  explicit MessageTiming(int64_t after_ms) : type(kAfter), after(after_ms), period(0) {}
  MessageTiming(int64_t after_ms, int64_t period_ms)
      : type(kPeriod), after(after_ms), period(period_ms) {}

  int32_t type;
  int64_t after;
  int64_t period;
};

struct Message {
  Message() : title(0), anr_timeout(kDefaultAnrTimeout) {}
  explicit Message(MessageTitle_t t, const boost::any& b1 = boost::any(),
                   const boost::any& b2 = boost::any(), int64_t anr = kDefaultAnrTimeout)
      : title(t), body1(b1), body2(b2), anr_timeout(anr) {}

  MessageTitle_t title;
  boost::any body1;
  boost::any body2;
  int64_t anr_timeout;  // 0 or less: the call is not watched
};

typedef std::function<void(const MessagePost_t& id, Message& message)> MessageHandler;
typedef std::function<void()> AsyncInvokeFunction;

extern const MessageHandler_t NullHandler;
extern const MessagePost_t NullPost;
extern const MessageTiming KDefTiming;
extern const Message KNullMessage;

// Queue identity.
MessageQueue_t CurrentThreadMessageQueue();
MessageQueue_t QueueExists(MessageQueue_t id);  // |id| when it runs, else 0
MessageHandler_t QueueAsyncHandler(MessageQueue_t id);
// The process-wide default queue (an unnamed thread made on first use).
MessageQueue_t DefaultMessageQueue();

// Handlers.
MessageHandler_t InstallMessageHandler(const MessageHandler& handler, bool recvbroadcast,
                                       MessageQueue_t id);
// The handler that runs AsyncInvoke functions.
MessageHandler_t InstallAsyncHandler(MessageQueue_t id);
// Pending messages of the handler stay; cancel them separately.
void UnInstallMessageHandler(const MessageHandler_t& handlerid);

// Posting. Each returns NullPost when the queue does not run.
MessagePost_t PostMessage(const MessageHandler_t& handlerid, const Message& message,
                          const MessageTiming& timing = MessageTiming());
MessagePost_t BroadcastMessage(MessageQueue_t id, const Message& message,
                               const MessageTiming& timing = MessageTiming());
// One pending message per handler and title: |replace| swaps in the new one
// under the old post id; otherwise the old one stays and its id is returned.
MessagePost_t SingletonMessage(bool replace, const MessageHandler_t& handlerid,
                               const Message& message,
                               const MessageTiming& timing = MessageTiming());
// One pending message per handler and title: whichever is due sooner stays
// (the new one on a tie), under the old post id.
MessagePost_t FasterMessage(const MessageHandler_t& handlerid, const Message& message,
                            const MessageTiming& timing = MessageTiming());
// |func| is taken by value: a temporary (a lambda) is moved into the post, not
// copied.
MessagePost_t AsyncInvoke(AsyncInvokeFunction func, const MessageHandler_t& handlerid);
MessagePost_t AsyncInvoke(AsyncInvokeFunction func, MessageTitle_t title,
                          const MessageHandler_t& handlerid);

// Cancelling drops pending messages and wakes whoever waits for them. A one-shot
// message that is already running is not pending any more.
bool CancelMessage(const MessagePost_t& postid);
void CancelMessage(const MessageHandler_t& handlerid);
void CancelMessage(const MessageHandler_t& handlerid, MessageTitle_t title);

// Ending a queue: every run loop of it ends; the flag is never cleared.
void BreakMessageQueueRunloop(MessageQueue_t id);
// Breaks, waits for the running message and joins the queue's thread
// (EDEADLK on that thread itself).
int StopMessageQueueThread(MessageQueue_t id);

// Waits until the post has run (or was cancelled, or its queue ended). On the
// queue's own thread it runs the queue's messages in a nested loop meanwhile;
// there it returns false for the post that is running right now.
bool WaitMessage(const MessagePost_t& postid);
// Returns once no run loop of the queue is calling this handler for the
// message it is running now (at once on the queue's own thread).
void WaitForRunningEnd(const MessageHandler_t& handlerid);
void WaitForQueueRunningEnd(MessageQueue_t id);

// Runs the queue of the calling thread until the queue is broken or |breaker|
// returns true. |breaker| is asked under the queue's lock: it must not call
// into this namespace.
class RunLoop {
 public:
  explicit RunLoop(const std::function<bool()>& breaker = std::function<bool()>())
      : breaker_(breaker) {}
  void Run();

 private:
  std::function<bool()> breaker_;
};

}  // namespace MessageQueue

#endif  // CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_H_
