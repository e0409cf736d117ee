#include "core/comm/messagequeue/message_queue.h"

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/comm/anr/anr.h"
#include "core/comm/messagequeue/message_queue_internal.h"
#include "core/comm/messagequeue/runloop_cond.h"
#include "core/comm/thread/condition.h"
#include "core/comm/thread/lock.h"
#include "core/comm/thread/mutex.h"
#include "core/comm/thread/thread.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"

namespace MessageQueue {

const MessageHandler_t NullHandler;
const MessagePost_t NullPost;
const MessageTiming KDefTiming;
const Message KNullMessage;

namespace {
const char kTag[] = "core::comm";
const int64_t kMaxWaitMs = 10 * 60 * 1000;
}  // namespace

// What a waiter for one post waits on. It outlives the record, so the record
// can be freed after the registry mutex is released.
struct EndSignal {
  Condition cond;
  bool ended = false;
};

struct PostedMessage {
  PostedMessage(const MessagePost_t& id, const Message& msg, const MessageTiming& t)
      : postid(id), message(msg), timing(t) {
    if (timing.type == MessageTiming::kImmediately) {
      phase = kImmediately;
      record_time = 0;
    } else {
      phase = kFirstDelay;
      record_time = GetTickCountMs();
    }
  }

  enum Phase : int32_t { kFirstDelay = 0, kPeriodRunning = 1, kImmediately = 2 };

  MessagePost_t postid;
  Message message;
  MessageTiming timing;
  int32_t phase;
  uint64_t record_time;
  std::shared_ptr<EndSignal> end;
  bool in_list = false;
};

typedef std::shared_ptr<PostedMessage> PostedMessagePtr;

struct InstalledHandler {
  MessageHandler_t reg;
  MessageHandler handler;
  bool recvbroadcast = false;
};

typedef std::shared_ptr<InstalledHandler> InstalledHandlerPtr;

struct RunLoopState {
  RunLoopState() : running_cond(std::make_shared<Condition>()) {}

  std::shared_ptr<Condition> running_cond;
  MessagePost_t running_post;
  Message* running_message = nullptr;
  std::vector<MessageHandler_t> running_handlers;
  // Counts the loop's rounds, so a waiter can tell the run it waits for from
  // the next run of the same periodic post.
  uint64_t round = 0;
};

struct QueueRecord {
  MessageHandler_t async_handler;
  bool breakflag = false;
  std::shared_ptr<RunloopCond> cond;
  std::list<PostedMessagePtr> messages;
  std::list<InstalledHandlerPtr> handlers;
  std::list<RunLoopState> runloops;
};

namespace {

// Never destroyed: queue threads may still use it while the process exits.
Mutex& RegistryMutex() {
  static Mutex* mutex = new Mutex(false);
  return *mutex;
}

std::map<MessageQueue_t, QueueRecord>& Registry() {
  static auto* registry = new std::map<MessageQueue_t, QueueRecord>();
  return *registry;
}

MessageSeq_t g_seq = 0;

// Under the registry mutex. 0 is skipped on wrap-around: it names broadcasts.
MessageSeq_t NextSeq() {
  ++g_seq;
  if (g_seq == 0) ++g_seq;
  return g_seq;
}

MessageQueue_t CurrentThreadId() { return static_cast<MessageQueue_t>(pthread_self()); }

QueueRecord* FindRecord(MessageQueue_t id) {
  auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : &it->second;
}

// Under the registry mutex: wakes the waiters of a record that leaves for good.
void EndPost(PostedMessage& posted, ScopedLock& lock) {
  if (!posted.end) return;
  posted.end->ended = true;
  posted.end->cond.notifyAll(lock, false);
}

// Records dropped under the mutex are freed after it is released (a message
// body may own objects whose destructors call into the queue). Declare a Garbage
// before the ScopedLock so it is destroyed after the lock.
struct Garbage {
  std::vector<PostedMessagePtr> messages;
  std::vector<InstalledHandlerPtr> handlers;
};

void RemovePost(QueueRecord& record, std::list<PostedMessagePtr>::iterator it, ScopedLock& lock,
                Garbage& garbage) {
  PostedMessagePtr posted = *it;
  record.messages.erase(it);
  posted->in_list = false;
  EndPost(*posted, lock);
  garbage.messages.push_back(std::move(posted));
}

void AppendPost(QueueRecord& record, PostedMessagePtr posted, ScopedLock& lock) {
  posted->in_list = true;
  record.messages.push_back(std::move(posted));
  record.cond->Notify(lock);
}

std::list<PostedMessagePtr>::iterator FindPost(QueueRecord& record, const MessagePost_t& postid) {
  for (auto it = record.messages.begin(); it != record.messages.end(); ++it) {
    if ((*it)->postid == postid) return it;
  }
  return record.messages.end();
}

std::list<PostedMessagePtr>::iterator FindSameTitle(QueueRecord& record,
                                                    const MessageHandler_t& handlerid,
                                                    MessageTitle_t title) {
  for (auto it = record.messages.begin(); it != record.messages.end(); ++it) {
    if ((*it)->postid.reg == handlerid && (*it)->message.title == title) return it;
  }
  return record.messages.end();
}

int64_t TimeLeft(const PostedMessage& posted) {
  int64_t elapsed = static_cast<int64_t>(TickCountElapsed(posted.record_time));
  int64_t left = 0;
  switch (posted.timing.type) {
    case MessageTiming::kAfter:
      left = posted.timing.after - elapsed;
      break;
    case MessageTiming::kPeriod:
      left = (posted.phase == PostedMessage::kFirstDelay ? posted.timing.after
                                                         : posted.timing.period) -
             elapsed;
      break;
    default:
      left = 0;
      break;
  }
  return left < 0 ? 0 : left;
}

MessagePost_t PostLocked(QueueRecord& record, const MessageHandler_t& handlerid,
                         const Message& message, const MessageTiming& timing, ScopedLock& lock) {
  MessagePost_t postid(handlerid, NextSeq());
  AppendPost(record, std::make_shared<PostedMessage>(postid, message, timing), lock);
  return postid;
}

void CallAsyncBody(const MessagePost_t&, Message& message) {
  auto* func = boost::any_cast<std::shared_ptr<AsyncInvokeFunction>>(&message.body1);
  if (func == nullptr) {
    QASSERT_TEXT2("false", "%s", "boost::bad_any_cast: failed conversion using boost::any_cast");
    return;
  }
  if (!*func || !**func) {
    QASSERT_TEXT2("false", "%s", "call to empty boost::function");
    return;
  }
  (**func)();
}

// Finds the run-loop state that owns |cond| (states are told apart by their
// running condition).
RunLoopState* FindState(QueueRecord& record, const Condition* cond) {
  for (RunLoopState& state : record.runloops) {
    if (state.running_cond.get() == cond) return &state;
  }
  return nullptr;
}

// Waits until the run-loop state that owns |cond| has ended the round |round|.
void WaitRoundEnd(MessageQueue_t id, std::shared_ptr<Condition> cond, uint64_t round,
                  ScopedLock& lock) {
  for (;;) {
    QueueRecord* record = FindRecord(id);
    if (record == nullptr) return;
    RunLoopState* state = FindState(*record, cond.get());
    if (state == nullptr || state->round != round) return;
    cond->wait(lock);
  }
}

int AnrLimit(int64_t anr_timeout) {
  return anr_timeout > INT32_MAX ? INT32_MAX : static_cast<int>(anr_timeout);
}

// Runs on its own thread 5000 ms after a hang was seen, unless the probe ran.
void __ANRAssert(bool ios_style, const core::comm::check_content& check,
                 const MessageHandler_t& handler) {
  if (0 != QueueExists(handler.queue)) {
    AssertReportFormat(check.file.c_str(), check.line, check.function.c_str(), "anr dead lock",
                       "timeout:%d, tid:%llu, runing time:%llu, real time:%llu, "
                       "used_cpu_time:%llu, iOS_style:%d",
                       check.timeout, static_cast<unsigned long long>(check.thread),
                       static_cast<unsigned long long>(clock_app_monotonic() - check.start_tick),
                       static_cast<unsigned long long>(GetTickCountMs() - check.start_clock),
                       static_cast<unsigned long long>(check.used_cpu_time), ios_style ? 1 : 0);
  } else {
    qwarn(kTag).TSF("messagequeue already destroy, handler:(%_,%_)", handler.queue, handler.seq);
  }
}

// Reaching this message proves the queue is alive: the hang was a slow handler.
void __ANRProbe(const std::shared_ptr<Thread>& thread, const core::comm::check_content& check,
                const MessageHandler_t& handler) {
  if (!thread->isruning()) return;
  qinfo(kTag).TSF(
      "misjudge anr, timeout:%_, tid:%_, runing time:%_, real time:%_, used_cpu_time:%_, "
      "handler:(%_,%_)",
      check.timeout, check.thread, clock_app_monotonic() - check.start_tick,
      GetTickCountMs() - check.start_clock, check.used_cpu_time, handler.queue, handler.seq);
  thread->cancel_delay();
}

// On the watchdog thread, under its mutex.
void __ANRCheckCallback(bool ios_style, const core::comm::check_content& check) {
  if (core::comm::kAnrKindMessageHandler != check.kind) return;
  MessageHandler_t handler = *static_cast<const MessageHandler_t*>(check.extra);
  qinfo(kTag).TSF("anr check content:%_, handler:(%_,%_)", check.kind, handler.queue, handler.seq);
  auto thread = std::make_shared<Thread>(std::bind(&__ANRAssert, ios_style, check, handler));
  thread->start_after(5000);
  AsyncInvoke(std::bind(&__ANRProbe, thread, check, handler), QueueAsyncHandler(handler.queue));
}

// Connected while the program is loaded, before any queue runs.
struct AnrReaction {
  AnrReaction() { core::comm::SignalAnr().connect(5, &__ANRCheckCallback); }
  ~AnrReaction() { core::comm::SignalAnr().disconnect(5); }
};
const AnrReaction kAnrReaction;

}  // namespace

void CreateQueueRecord(MessageQueue_t id, const std::shared_ptr<RunloopCond>& cond) {
  ScopedLock lock(RegistryMutex());
  if (Registry().count(id) != 0) return;
  QueueRecord& record = Registry()[id];
  auto installed = std::make_shared<InstalledHandler>();
  installed->reg = MessageHandler_t(id, NextSeq());
  installed->handler = &CallAsyncBody;
  installed->recvbroadcast = false;
  record.handlers.push_back(installed);
  record.async_handler = installed->reg;
  record.cond = cond ? cond : std::make_shared<Cond>();
}

MessageQueue_t CurrentThreadMessageQueue() {
  ScopedLock lock(RegistryMutex());
  MessageQueue_t id = CurrentThreadId();
  return FindRecord(id) != nullptr ? id : 0;
}

MessageQueue_t QueueExists(MessageQueue_t id) {
  ScopedLock lock(RegistryMutex());
  return FindRecord(id) != nullptr ? id : 0;
}

MessageHandler_t QueueAsyncHandler(MessageQueue_t id) {
  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(id);
  return record != nullptr ? record->async_handler : NullHandler;
}

MessageHandler_t InstallMessageHandler(const MessageHandler& handler, bool recvbroadcast,
                                       MessageQueue_t id) {
  QASSERT(bool(handler));
  // Calling an empty function would end the process.
  if (!handler) return NullHandler;
  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(id);
  if (record == nullptr) {
    QASSERT_TEXT2("false", "%llu", static_cast<unsigned long long>(id));
    return NullHandler;
  }
  auto installed = std::make_shared<InstalledHandler>();
  installed->reg = MessageHandler_t(id, NextSeq());
  installed->handler = handler;
  installed->recvbroadcast = recvbroadcast;
  record->handlers.push_back(installed);
  return installed->reg;
}

MessageHandler_t InstallAsyncHandler(MessageQueue_t id) {
  QASSERT(0 != id);
  return InstallMessageHandler(&CallAsyncBody, false, id);
}

void UnInstallMessageHandler(const MessageHandler_t& handlerid) {
  QASSERT(0 != handlerid.queue);
  QASSERT(0 != handlerid.seq);
  if (0 == handlerid.queue || 0 == handlerid.seq) return;
  Garbage garbage;
  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(handlerid.queue);
  if (record == nullptr) return;
  for (auto it = record->handlers.begin(); it != record->handlers.end(); ++it) {
    if ((*it)->reg == handlerid) {
      garbage.handlers.push_back(*it);
      record->handlers.erase(it);
      return;
    }
  }
}

MessagePost_t PostMessage(const MessageHandler_t& handlerid, const Message& message,
                          const MessageTiming& timing) {
  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(handlerid.queue);
  if (record == nullptr) return NullPost;
  return PostLocked(*record, handlerid, message, timing, lock);
}

MessagePost_t BroadcastMessage(MessageQueue_t id, const Message& message,
                               const MessageTiming& timing) {
  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(id);
  if (record == nullptr) {
    QASSERT_TEXT2("false", "%llu", static_cast<unsigned long long>(id));
    return NullPost;
  }
  return PostLocked(*record, MessageHandler_t(id, 0), message, timing, lock);
}

MessagePost_t SingletonMessage(bool replace, const MessageHandler_t& handlerid,
                               const Message& message, const MessageTiming& timing) {
  Garbage garbage;
  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(handlerid.queue);
  if (record == nullptr) return NullPost;
  auto old = FindSameTitle(*record, handlerid, message.title);
  if (old == record->messages.end()) return PostLocked(*record, handlerid, message, timing, lock);
  MessagePost_t postid = (*old)->postid;
  if (!replace) return postid;
  RemovePost(*record, old, lock, garbage);
  AppendPost(*record, std::make_shared<PostedMessage>(postid, message, timing), lock);
  return postid;
}

MessagePost_t FasterMessage(const MessageHandler_t& handlerid, const Message& message,
                            const MessageTiming& timing) {
  Garbage garbage;
  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(handlerid.queue);
  if (record == nullptr) return NullPost;
  auto posted =
      std::make_shared<PostedMessage>(MessagePost_t(handlerid, NextSeq()), message, timing);
  auto old = FindSameTitle(*record, handlerid, message.title);
  if (old != record->messages.end()) {
    if (TimeLeft(**old) < TimeLeft(*posted)) {
      garbage.messages.push_back(std::move(posted));
      return (*old)->postid;
    }
    posted->postid = (*old)->postid;
    RemovePost(*record, old, lock, garbage);
  }
  MessagePost_t postid = posted->postid;
  AppendPost(*record, std::move(posted), lock);
  return postid;
}

MessagePost_t AsyncInvoke(const AsyncInvokeFunction& func, const MessageHandler_t& handlerid) {
  return AsyncInvoke(func, 0, handlerid);
}

MessagePost_t AsyncInvoke(const AsyncInvokeFunction& func, MessageTitle_t title,
                          const MessageHandler_t& handlerid) {
  Message message(title, std::make_shared<AsyncInvokeFunction>(func), boost::any(),
                  kDefaultAnrTimeout);
  return PostMessage(handlerid, message, MessageTiming());
}

bool CancelMessage(const MessagePost_t& postid) {
  QASSERT(0 != postid.reg.queue);
  QASSERT(0 != postid.seq);
  if (0 == postid.reg.queue || 0 == postid.seq) return false;
  Garbage garbage;
  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(postid.reg.queue);
  if (record == nullptr) {
    QASSERT_TEXT2("false", "%llu", static_cast<unsigned long long>(postid.reg.queue));
    return false;
  }
  auto it = FindPost(*record, postid);
  if (it == record->messages.end()) return false;
  RemovePost(*record, it, lock, garbage);
  return true;
}

void CancelMessage(const MessageHandler_t& handlerid) {
  QASSERT(0 != handlerid.queue);
  if (0 == handlerid.queue) return;
  Garbage garbage;
  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(handlerid.queue);
  if (record == nullptr) return;
  for (auto it = record->messages.begin(); it != record->messages.end();) {
    auto next = std::next(it);
    if ((*it)->postid.reg == handlerid) RemovePost(*record, it, lock, garbage);
    it = next;
  }
}

void CancelMessage(const MessageHandler_t& handlerid, MessageTitle_t title) {
  QASSERT(0 != handlerid.queue);
  if (0 == handlerid.queue) return;
  Garbage garbage;
  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(handlerid.queue);
  if (record == nullptr) {
    QASSERT_TEXT2("false", "%llu", static_cast<unsigned long long>(handlerid.queue));
    return;
  }
  for (auto it = record->messages.begin(); it != record->messages.end();) {
    auto next = std::next(it);
    if ((*it)->postid.reg == handlerid && (*it)->message.title == title) {
      RemovePost(*record, it, lock, garbage);
    }
    it = next;
  }
}

void BreakMessageQueueRunloop(MessageQueue_t id) {
  QASSERT(0 != id);
  if (0 == id) return;
  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(id);
  if (record == nullptr) {
    QASSERT_TEXT2("false", "%llu", static_cast<unsigned long long>(id));
    return;
  }
  record->breakflag = true;
  record->cond->Notify(lock);
}

int StopMessageQueueThread(MessageQueue_t id) {
  if (0 == id) return 0;
  BreakMessageQueueRunloop(id);
  WaitForQueueRunningEnd(id);
  return Thread::join(static_cast<thread_tid>(id));
}

bool WaitMessage(const MessagePost_t& postid) {
  ScopedLock lock(RegistryMutex());
  MessageQueue_t id = postid.reg.queue;
  QueueRecord* record = FindRecord(id);
  if (record == nullptr) return false;
  bool own_thread = id == CurrentThreadId();

  auto it = FindPost(*record, postid);
  if (it != record->messages.end()) {
    if (own_thread) {
      lock.unlock();
      // Asked under the registry mutex by the nested loop.
      RunLoop([id, postid] {
        QueueRecord* r = FindRecord(id);
        return r == nullptr || FindPost(*r, postid) == r->messages.end();
      }).Run();
      return true;
    }
    PostedMessage& posted = **it;
    if (!posted.end) posted.end = std::make_shared<EndSignal>();
    std::shared_ptr<EndSignal> end = posted.end;
    while (!end->ended) end->cond.wait(lock);
    return true;
  }

  for (RunLoopState& state : record->runloops) {
    if (state.running_post != postid) continue;
    if (own_thread) return false;
    WaitRoundEnd(id, state.running_cond, state.round, lock);
    return true;
  }
  return true;
}

void WaitForRunningEnd(const MessageHandler_t& handlerid) {
  ScopedLock lock(RegistryMutex());
  if (handlerid.queue == CurrentThreadId()) return;
  QueueRecord* record = FindRecord(handlerid.queue);
  if (record == nullptr) return;
  for (RunLoopState& state : record->runloops) {
    for (const MessageHandler_t& running : state.running_handlers) {
      if (running != handlerid) continue;
      WaitRoundEnd(handlerid.queue, state.running_cond, state.round, lock);
      return;
    }
  }
}

void WaitForQueueRunningEnd(MessageQueue_t id) {
  ScopedLock lock(RegistryMutex());
  if (id == CurrentThreadId()) return;
  QueueRecord* record = FindRecord(id);
  if (record == nullptr || record->runloops.empty()) return;
  RunLoopState& outer = record->runloops.front();
  if (outer.running_post == NullPost) return;
  WaitRoundEnd(id, outer.running_cond, outer.round, lock);
}

void RunLoop::Run() {
  MessageQueue_t id = CurrentThreadMessageQueue();
  QASSERT(0 != id);
  if (0 == id) return;

  ScopedLock lock(RegistryMutex());
  QueueRecord* record = FindRecord(id);
  if (record == nullptr) return;
  // The record stays in the registry until the outermost loop of this thread
  // removes it, so the pointer holds for the whole loop.
  record->runloops.emplace_back();
  lock.unlock();

  char trace[64];
  snprintf(trace, sizeof(trace), "messagequeue id:%llu", static_cast<unsigned long long>(id));
  ScopeTracer tracer(kLevelInfo, kTag, trace, __FILE__, __PRETTY_FUNCTION__, __LINE__);

  PostedMessagePtr running;
  std::vector<InstalledHandlerPtr> handlers;
  for (;;) {
    // Both are freed outside the mutex: the iteration releases it first.
    Garbage garbage;
    PostedMessagePtr finished;
    lock.lock();
    if (running) {
      // One-shot messages left the list when taken; periodic ones end only when
      // somebody removed them meanwhile.
      if (!running->in_list) EndPost(*running, lock);
      finished = std::move(running);
      running.reset();
    }

    RunLoopState& state = record->runloops.back();
    state.running_post = NullPost;
    state.running_message = nullptr;
    state.running_handlers.clear();
    ++state.round;
    state.running_cond->notifyAll(lock, false);

    if (record->breakflag || (breaker_ && breaker_())) {
      record->runloops.pop_back();
      if (record->runloops.empty()) {
        for (auto it = record->messages.begin(); it != record->messages.end();) {
          auto next = std::next(it);
          RemovePost(*record, it, lock, garbage);
          it = next;
        }
        for (InstalledHandlerPtr& h : record->handlers) garbage.handlers.push_back(std::move(h));
        Registry().erase(id);
      }
      lock.unlock();
      break;
    }

    int64_t wait_bound = kMaxWaitMs;
    for (auto it = record->messages.begin(); it != record->messages.end(); ++it) {
      PostedMessage& posted = **it;
      int64_t elapsed = static_cast<int64_t>(TickCountElapsed(posted.record_time));
      bool due = false;
      if (posted.timing.type == MessageTiming::kAfter &&
          posted.phase == PostedMessage::kFirstDelay) {
        if (elapsed >= posted.timing.after) {
          due = true;
          running = *it;
          record->messages.erase(it);
          running->in_list = false;
        } else {
          wait_bound = std::min(wait_bound, posted.timing.after - elapsed);
        }
      } else if (posted.timing.type == MessageTiming::kPeriod &&
                 posted.phase == PostedMessage::kFirstDelay) {
        if (elapsed >= posted.timing.after) {
          due = true;
          posted.record_time = GetTickCountMs();
          posted.phase = PostedMessage::kPeriodRunning;
          running = *it;
        } else {
          wait_bound = std::min(wait_bound, posted.timing.after - elapsed);
        }
      } else if (posted.timing.type == MessageTiming::kPeriod &&
                 posted.phase == PostedMessage::kPeriodRunning) {
        if (elapsed >= posted.timing.period) {
          due = true;
          posted.record_time = GetTickCountMs();
          running = *it;
        } else {
          wait_bound = std::min(wait_bound, posted.timing.period - elapsed);
        }
      } else if (posted.timing.type == MessageTiming::kImmediately &&
                 posted.phase == PostedMessage::kImmediately) {
        due = true;
        running = *it;
        record->messages.erase(it);
        running->in_list = false;
      } else {
        QASSERT_TEXT("false");
      }
      if (due) break;
    }

    if (!running) {
      // The last message is freed outside the mutex before the loop sleeps.
      if (!finished) record->cond->Wait(lock, wait_bound);
      lock.unlock();
      continue;
    }

    const MessageHandler_t& target = running->postid.reg;
    for (const InstalledHandlerPtr& h : record->handlers) {
      if (h->reg == target ||
          (target.seq == 0 && h->recvbroadcast && h->reg.queue == target.queue)) {
        handlers.push_back(h);
        state.running_handlers.push_back(h->reg);
      }
    }
    state.running_post = running->postid;
    state.running_message = &running->message;
    lock.unlock();
    finished.reset();

    int64_t anr_timeout = running->message.anr_timeout;
    for (const InstalledHandlerPtr& h : handlers) {
      core::comm::AnrScope scope(__FILE__, "Run", 805, core::comm::kAnrKindMessageHandler, &h->reg);
      if (0 < anr_timeout) core::comm::AnrOpenCheck(scope, AnrLimit(anr_timeout));
      uint64_t timestart = GetTickCountMs();
      h->handler(running->postid, running->message);
      uint64_t timeend = GetTickCountMs();
      if (0 < anr_timeout && anr_timeout < static_cast<int64_t>(timeend - timestart)) {
        QASSERT_TEXT2("0 >= anr_timeout || anr_timeout >= (int64_t)(timeend - timestart)",
                      "anr_timeout:%lld < cost:%llu, timestart:%llu, timeend:%llu",
                      static_cast<long long>(anr_timeout),
                      static_cast<unsigned long long>(timeend - timestart),
                      static_cast<unsigned long long>(timestart),
                      static_cast<unsigned long long>(timeend));
      }
      if (0 < anr_timeout) core::comm::AnrCloseCheck(scope);
    }
    handlers.clear();
  }
}

}  // namespace MessageQueue
