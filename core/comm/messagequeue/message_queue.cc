#include "core/comm/messagequeue/message_queue.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/comm/anr/anr.h"
#include "core/comm/messagequeue/incoming_posts.h"
#include "core/comm/messagequeue/message_queue_internal.h"
#include "core/comm/messagequeue/pending_messages.h"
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

// One queue. Its own lock guards everything in it, so posts to different
// queues never meet on a lock; the registry's lock only finds, adds and
// removes records.
//
// Posters read the first line of flags on every post and push to the second;
// the loop writes the rest on every round. Each group has cache lines of its
// own, so a post does not wait for the line the loop just wrote.
struct QueueRecord {
  // Plain: every holder takes it once and releases it on the same thread, and
  // the loop takes it on every round.
  QueueRecord() : mutex(Mutex::kPlain) {}

  // Set once, under |mutex|, when the outermost loop ends; the record leaves
  // the registry right after. Read without the lock only to answer whether
  // the queue runs.
  alignas(64) std::atomic<bool> removed{false};
  // Set, under |mutex|, while the run loop sleeps on |cond|: only then must a
  // post wake it, as the loop looks for due messages on every round anyway.
  std::atomic<bool> loop_waits{false};
  // How many |spare_posts| there are, for posters that take them in batches.
  std::atomic<size_t> spare_count{0};

  // Posts not yet among |messages|; every holder of |mutex| moves them there
  // first (TakeIncoming), so under the lock the queue looks as if every post
  // had taken it.
  alignas(64) IncomingPosts incoming;

  alignas(64) Mutex mutex;
  MessageHandler_t async_handler;
  bool breakflag = false;
  std::shared_ptr<RunloopCond> cond;
  PendingMessages messages;
  std::vector<PostedMessagePtr> arrived;  // TakeIncoming's scratch
  // While |loop_waits|: the tick (ms) at which the loop wakes by itself. A post
  // due no earlier needs no wake-up (an alarm restarted on every write would
  // otherwise wake the default queue each time).
  uint64_t loop_wakes_at = 0;
  // Records of messages that ran, emptied, for the next posts to reuse.
  std::vector<PostedMessagePtr> spare_posts;
  std::list<InstalledHandlerPtr> handlers;
  std::list<RunLoopState> runloops;
};

typedef std::shared_ptr<QueueRecord> QueueRecordPtr;

namespace {

// Never destroyed: queue threads may still use it while the process exits.
Mutex& RegistryMutex() {
  static Mutex* mutex = new Mutex(false);
  return *mutex;
}

std::map<MessageQueue_t, QueueRecordPtr>& Registry() {
  static auto* registry = new std::map<MessageQueue_t, QueueRecordPtr>();
  return *registry;
}

std::atomic<MessageSeq_t> g_seq{0};
// Counts the queue records made, so that a thread which runs no queue can keep
// that answer until a record is made.
std::atomic<uint64_t> g_records_made{0};

// 0 is skipped on wrap-around: it names broadcasts.
MessageSeq_t NextSeq() {
  MessageSeq_t seq = g_seq.fetch_add(1, std::memory_order_relaxed) + 1;
  while (seq == 0) seq = g_seq.fetch_add(1, std::memory_order_relaxed) + 1;
  return seq;
}

MessageQueue_t CurrentThreadId() { return static_cast<MessageQueue_t>(pthread_self()); }

QueueRecordPtr RegistryRecord(MessageQueue_t id) {
  ScopedLock lock(RegistryMutex());
  auto it = Registry().find(id);
  return it == Registry().end() ? QueueRecordPtr() : it->second;
}

// The records this thread used last, so a post finds its queue without the
// registry's lock. A cached record that has been removed is looked up again:
// a later queue may have the same id.
struct RecordCache {
  static constexpr size_t kSize = 4;
  std::array<MessageQueue_t, kSize> ids{};
  std::array<QueueRecordPtr, kSize> records;
  size_t next = 0;

  // The cached entry stays until this thread looks up another queue that is
  // not cached.
  const QueueRecordPtr& Find(MessageQueue_t id) {
    for (size_t i = 0; i < kSize; ++i) {
      if (ids[i] == id && records[i] && !records[i]->removed.load(std::memory_order_acquire)) {
        return records[i];
      }
    }
    QueueRecordPtr record = RegistryRecord(id);
    if (!record) return kNone;
    size_t slot = next;
    ids[slot] = id;
    records[slot] = std::move(record);
    next = (next + 1) % kSize;
    return records[slot];
  }

  static const QueueRecordPtr kNone;
};

const QueueRecordPtr RecordCache::kNone;

RecordCache& ThreadRecordCache() {
  thread_local RecordCache cache;
  return cache;
}

QueueRecordPtr FindRecord(MessageQueue_t id) {
  if (id == 0) return QueueRecordPtr();
  return ThreadRecordCache().Find(id);
}

// Without a copy of the record's owner, which every poster of a busy queue
// would otherwise count up and down: valid until this thread's next lookup.
QueueRecord* CachedRecord(MessageQueue_t id) {
  if (id == 0) return nullptr;
  return ThreadRecordCache().Find(id).get();
}

bool Runs(const QueueRecordPtr& record) {
  return record && !record->removed.load(std::memory_order_acquire);
}

// Under the queue's lock, before anything looks at its pending messages.
void TakeIncoming(QueueRecord& record) {
  if (record.incoming.empty()) return;
  record.incoming.Take(record.arrived);
  for (PostedMessagePtr& posted : record.arrived) record.messages.Append(std::move(posted));
  record.arrived.clear();
}

// The record of a running queue with its lock held and its incoming posts
// taken in; empty when the queue does not run.
class LockedQueue {
 public:
  explicit LockedQueue(MessageQueue_t id) {
    record_ = FindRecord(id);
    if (!record_) return;
    lock_.emplace(record_->mutex);
    if (!record_->removed.load(std::memory_order_relaxed)) {
      TakeIncoming(*record_);
      return;
    }
    lock_.reset();
    record_.reset();
  }
  LockedQueue(const LockedQueue&) = delete;
  LockedQueue& operator=(const LockedQueue&) = delete;

  explicit operator bool() const { return bool(record_); }
  QueueRecord& operator*() const { return *record_; }
  QueueRecord* operator->() const { return record_.get(); }
  const QueueRecordPtr& record() const { return record_; }
  ScopedLock& lock() { return *lock_; }

 private:
  QueueRecordPtr record_;
  std::optional<ScopedLock> lock_;
};

// Under the queue's lock: wakes the waiters of a record that leaves for good.
void EndPost(PostedMessage& posted, ScopedLock& lock) {
  if (!posted.end) return;
  posted.end->ended = true;
  posted.end->cond.notifyAll(lock, false);
}

// Records dropped under the lock are freed after it is released (a message
// body may own objects whose destructors call into the queue). Declare a Garbage
// before the lock so it is destroyed after the lock.
struct Garbage {
  std::vector<PostedMessagePtr> messages;
  std::vector<InstalledHandlerPtr> handlers;
};

void RemovePost(QueueRecord& record, PostedMessage* posted, ScopedLock& lock, Garbage& garbage) {
  PostedMessagePtr owned = record.messages.Remove(posted);
  EndPost(*owned, lock);
  garbage.messages.push_back(std::move(owned));
}

// The tick at which a delayed post first comes due; 0 for any other post.
uint64_t FirstDue(const PostedMessage& posted) {
  if (posted.timing.type != MessageTiming::kAfter && posted.timing.type != MessageTiming::kPeriod) {
    return 0;
  }
  return posted.record_time + static_cast<uint64_t>(std::max<int64_t>(posted.timing.after, 0));
}

void AppendPost(QueueRecord& record, PostedMessagePtr posted, ScopedLock& lock) {
  bool wake =
      record.loop_waits.load(std::memory_order_relaxed) && FirstDue(*posted) < record.loop_wakes_at;
  record.messages.Append(std::move(posted));
  if (wake) record.cond->Notify(lock);
}

// Outside the queue's lock: empties the record of a message that ran, when
// nobody else holds it, so the loop can hand it back as a spare.
void KeepSpare(PostedMessagePtr& finished, std::vector<PostedMessagePtr>& spares) {
  if (!finished) return;
  if (finished.use_count() == 1 && !finished->pending()) {
    finished->Clear();
    spares.push_back(std::move(finished));
  }
  finished.reset();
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

// Under the queue's lock.
PostedMessagePtr MakePost(QueueRecord& record, const MessagePost_t& postid, Message message,
                          const MessageTiming& timing) {
  uint64_t now = timing.type == MessageTiming::kImmediately ? 0 : GetTickCountMs();
  if (record.spare_posts.empty()) {
    return std::make_shared<PostedMessage>(postid, std::move(message), timing, now);
  }
  PostedMessagePtr posted = std::move(record.spare_posts.back());
  record.spare_posts.pop_back();
  record.spare_count.store(record.spare_posts.size(), std::memory_order_relaxed);
  posted->Reset(postid, std::move(message), timing, now);
  return posted;
}

// Enough to cover the messages a busy producer keeps in flight.
const size_t kMaxSparePosts = 1024;
// Spare records a poster takes from a queue, and the loop gives back, at a time.
const size_t kStashedPosts = 32;
// Fewer spares than this are not worth a lock; a loop that keeps up with its
// posters gives back only a few before each sleep.
const size_t kFewestStashed = 8;

// Under the queue's lock. Records beyond the limit go with |garbage|.
void GiveBackSpares(QueueRecord& record, std::vector<PostedMessagePtr>& spares, Garbage& garbage) {
  for (PostedMessagePtr& posted : spares) {
    if (record.spare_posts.size() < kMaxSparePosts) {
      record.spare_posts.push_back(std::move(posted));
    } else {
      garbage.messages.push_back(std::move(posted));
    }
  }
  spares.clear();
  record.spare_count.store(record.spare_posts.size(), std::memory_order_relaxed);
}

// A spare record for a post to |record|, from the records this thread took
// from a queue before (any queue's records do), or null. Takes the queue's lock
// only to refill, when the queue has a batch to give.
PostedMessagePtr SparePost(QueueRecord& record) {
  thread_local std::vector<PostedMessagePtr> stash;
  if (stash.empty() && record.spare_count.load(std::memory_order_relaxed) >= kFewestStashed) {
    ScopedLock lock(record.mutex);
    size_t n = std::min(kStashedPosts, record.spare_posts.size());
    for (size_t i = 0; i < n; ++i) {
      stash.push_back(std::move(record.spare_posts.back()));
      record.spare_posts.pop_back();
    }
    record.spare_count.store(record.spare_posts.size(), std::memory_order_relaxed);
  }
  if (stash.empty()) return PostedMessagePtr();
  PostedMessagePtr posted = std::move(stash.back());
  stash.pop_back();
  return posted;
}

// A plain post: pushed without the queue's lock, which it takes only to wake
// a sleeping loop.
MessagePost_t PostIncoming(MessageQueue_t id, const MessageHandler_t& handlerid, Message message,
                           const MessageTiming& timing) {
  // Nothing below looks up another queue, so the cached record stays.
  QueueRecord* record = CachedRecord(id);
  if (record == nullptr) return NullPost;
  MessagePost_t postid(handlerid, NextSeq());
  uint64_t now = timing.type == MessageTiming::kImmediately ? 0 : GetTickCountMs();
  PostedMessagePtr posted = SparePost(*record);
  if (posted) {
    posted->Reset(postid, std::move(message), timing, now);
  } else {
    posted = std::make_shared<PostedMessage>(postid, std::move(message), timing, now);
  }
  const uint64_t due = FirstDue(*posted);
  record->incoming.Push(std::move(posted));
  if (record->removed.load()) {
    // The loop ended meanwhile and may have missed the post: it goes with the
    // rest, freed outside the lock.
    Garbage garbage;
    ScopedLock lock(record->mutex);
    record->incoming.Take(garbage.messages);
    return NullPost;
  }
  if (record->loop_waits.load()) {
    ScopedLock lock(record->mutex);
    if (record->loop_waits.load(std::memory_order_relaxed) && due < record->loop_wakes_at) {
      record->cond->Notify(lock);
    }
  }
  return postid;
}

MessagePost_t PostLocked(QueueRecord& record, const MessageHandler_t& handlerid, Message message,
                         const MessageTiming& timing, ScopedLock& lock) {
  MessagePost_t postid(handlerid, NextSeq());
  AppendPost(record, MakePost(record, postid, std::move(message), timing), lock);
  return postid;
}

void CallAsyncBody(const MessagePost_t&, Message& message) {
  // AsyncInvoke's own posts carry the function itself; posts made elsewhere
  // for this handler carry it shared.
  if (auto* own = boost::any_cast<AsyncInvokeFunction>(&message.body1)) {
    if (!*own) {
      QASSERT_TEXT2("false", "%s", "call to empty boost::function");
      return;
    }
    (*own)();
    return;
  }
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

// Under the queue's lock: waits until the run-loop state that owns |cond| has
// ended the round |round|.
void WaitRoundEnd(QueueRecord& record, std::shared_ptr<Condition> cond, uint64_t round,
                  ScopedLock& lock) {
  for (;;) {
    if (record.removed.load(std::memory_order_relaxed)) return;
    RunLoopState* state = FindState(record, cond.get());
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
  QueueRecordPtr& slot = Registry()[id];
  if (Runs(slot)) return;
  auto record = std::make_shared<QueueRecord>();
  auto installed = std::make_shared<InstalledHandler>();
  installed->reg = MessageHandler_t(id, NextSeq());
  installed->handler = &CallAsyncBody;
  installed->recvbroadcast = false;
  record->handlers.push_back(installed);
  record->async_handler = installed->reg;
  record->cond = cond ? cond : std::make_shared<Cond>();
  slot = std::move(record);
  g_records_made.fetch_add(1, std::memory_order_release);
}

MessageQueue_t CurrentThreadMessageQueue() {
  // Threads that run no queue ask this on every hand-off (am I on the queue's
  // thread?); the registry is looked at again only once a record was made.
  thread_local uint64_t no_queue_since = UINT64_MAX;
  const uint64_t made = g_records_made.load(std::memory_order_acquire);
  if (no_queue_since == made) return 0;
  MessageQueue_t id = CurrentThreadId();
  if (Runs(ThreadRecordCache().Find(id))) return id;
  no_queue_since = made;
  return 0;
}

MessageQueue_t QueueExists(MessageQueue_t id) { return Runs(FindRecord(id)) ? id : 0; }

MessageHandler_t QueueAsyncHandler(MessageQueue_t id) {
  LockedQueue record(id);
  return record ? record->async_handler : NullHandler;
}

MessageHandler_t InstallMessageHandler(const MessageHandler& handler, bool recvbroadcast,
                                       MessageQueue_t id) {
  QASSERT(bool(handler));
  // Calling an empty function would end the process.
  if (!handler) return NullHandler;
  LockedQueue record(id);
  if (!record) {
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
  LockedQueue record(handlerid.queue);
  if (!record) return;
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
  // The copy is made first: a body's copy may post too.
  return PostIncoming(handlerid.queue, handlerid, Message(message), timing);
}

MessagePost_t BroadcastMessage(MessageQueue_t id, const Message& message,
                               const MessageTiming& timing) {
  MessagePost_t postid = PostIncoming(id, MessageHandler_t(id, 0), Message(message), timing);
  if (postid == NullPost) QASSERT_TEXT2("false", "%llu", static_cast<unsigned long long>(id));
  return postid;
}

MessagePost_t SingletonMessage(bool replace, const MessageHandler_t& handlerid,
                               const Message& message, const MessageTiming& timing) {
  Garbage garbage;
  LockedQueue record(handlerid.queue);
  if (!record) return NullPost;
  PostedMessage* old = record->messages.FindSameTitle(handlerid, message.title);
  if (old == nullptr) return PostLocked(*record, handlerid, message, timing, record.lock());
  MessagePost_t postid = old->postid;
  if (!replace) return postid;
  RemovePost(*record, old, record.lock(), garbage);
  AppendPost(*record, MakePost(*record, postid, message, timing), record.lock());
  return postid;
}

MessagePost_t FasterMessage(const MessageHandler_t& handlerid, const Message& message,
                            const MessageTiming& timing) {
  Garbage garbage;
  LockedQueue record(handlerid.queue);
  if (!record) return NullPost;
  PostedMessagePtr posted = MakePost(*record, MessagePost_t(handlerid, NextSeq()), message, timing);
  PostedMessage* old = record->messages.FindSameTitle(handlerid, message.title);
  if (old != nullptr) {
    if (TimeLeft(*old) < TimeLeft(*posted)) {
      garbage.messages.push_back(std::move(posted));
      return old->postid;
    }
    posted->postid = old->postid;
    RemovePost(*record, old, record.lock(), garbage);
  }
  MessagePost_t postid = posted->postid;
  AppendPost(*record, std::move(posted), record.lock());
  return postid;
}

MessagePost_t AsyncInvoke(AsyncInvokeFunction func, const MessageHandler_t& handlerid) {
  return AsyncInvoke(std::move(func), 0, handlerid);
}

MessagePost_t AsyncInvoke(AsyncInvokeFunction func, MessageTitle_t title,
                          const MessageHandler_t& handlerid) {
  Message message;
  message.title = title;
  // Held by the body itself, not shared: the record is its only owner, and a
  // shared one would cost an allocation of its own on every post.
  message.body1 = std::move(func);
  message.anr_timeout = kDefaultAnrTimeout;
  // Moved into the record: the body is not copied again.
  return PostIncoming(handlerid.queue, handlerid, std::move(message), MessageTiming());
}

bool CancelMessage(const MessagePost_t& postid) {
  QASSERT(0 != postid.reg.queue);
  QASSERT(0 != postid.seq);
  if (0 == postid.reg.queue || 0 == postid.seq) return false;
  Garbage garbage;
  LockedQueue record(postid.reg.queue);
  if (!record) {
    QASSERT_TEXT2("false", "%llu", static_cast<unsigned long long>(postid.reg.queue));
    return false;
  }
  PostedMessage* posted = record->messages.Find(postid);
  if (posted == nullptr) return false;
  RemovePost(*record, posted, record.lock(), garbage);
  return true;
}

void CancelMessage(const MessageHandler_t& handlerid) {
  QASSERT(0 != handlerid.queue);
  if (0 == handlerid.queue) return;
  Garbage garbage;
  LockedQueue record(handlerid.queue);
  if (!record) return;
  for (PostedMessage* posted :
       record->messages.Select([&](const PostedMessage& p) { return p.postid.reg == handlerid; })) {
    RemovePost(*record, posted, record.lock(), garbage);
  }
}

void CancelMessage(const MessageHandler_t& handlerid, MessageTitle_t title) {
  QASSERT(0 != handlerid.queue);
  if (0 == handlerid.queue) return;
  Garbage garbage;
  LockedQueue record(handlerid.queue);
  if (!record) {
    QASSERT_TEXT2("false", "%llu", static_cast<unsigned long long>(handlerid.queue));
    return;
  }
  for (PostedMessage* posted : record->messages.Select([&](const PostedMessage& p) {
         return p.postid.reg == handlerid && p.message.title == title;
       })) {
    RemovePost(*record, posted, record.lock(), garbage);
  }
}

void BreakMessageQueueRunloop(MessageQueue_t id) {
  QASSERT(0 != id);
  if (0 == id) return;
  LockedQueue record(id);
  if (!record) {
    QASSERT_TEXT2("false", "%llu", static_cast<unsigned long long>(id));
    return;
  }
  record->breakflag = true;
  record->cond->Notify(record.lock());
}

int StopMessageQueueThread(MessageQueue_t id) {
  if (0 == id) return 0;
  BreakMessageQueueRunloop(id);
  WaitForQueueRunningEnd(id);
  return Thread::join(static_cast<thread_tid>(id));
}

bool WaitMessage(const MessagePost_t& postid) {
  MessageQueue_t id = postid.reg.queue;
  LockedQueue record(id);
  if (!record) return false;
  bool own_thread = id == CurrentThreadId();

  if (PostedMessage* posted = record->messages.Find(postid)) {
    if (own_thread) {
      QueueRecord* r = record.operator->();
      record.lock().unlock();
      // Asked under the queue's lock by the nested loop, which keeps the
      // record alive.
      RunLoop([r, postid] {
        return r->removed.load(std::memory_order_relaxed) || r->messages.Find(postid) == nullptr;
      }).Run();
      return true;
    }
    if (!posted->end) posted->end = std::make_shared<EndSignal>();
    std::shared_ptr<EndSignal> end = posted->end;
    while (!end->ended) end->cond.wait(record.lock());
    return true;
  }

  for (RunLoopState& state : record->runloops) {
    if (state.running_post != postid) continue;
    if (own_thread) return false;
    WaitRoundEnd(*record, state.running_cond, state.round, record.lock());
    return true;
  }
  return true;
}

void WaitForRunningEnd(const MessageHandler_t& handlerid) {
  if (handlerid.queue == CurrentThreadId()) return;
  LockedQueue record(handlerid.queue);
  if (!record) return;
  for (RunLoopState& state : record->runloops) {
    for (const MessageHandler_t& running : state.running_handlers) {
      if (running != handlerid) continue;
      WaitRoundEnd(*record, state.running_cond, state.round, record.lock());
      return;
    }
  }
}

void WaitForQueueRunningEnd(MessageQueue_t id) {
  if (id == CurrentThreadId()) return;
  LockedQueue record(id);
  if (!record || record->runloops.empty()) return;
  RunLoopState& outer = record->runloops.front();
  if (outer.running_post == NullPost) return;
  WaitRoundEnd(*record, outer.running_cond, outer.round, record.lock());
}

void RunLoop::Run() {
  MessageQueue_t id = CurrentThreadMessageQueue();
  QASSERT(0 != id);
  if (0 == id) return;

  QueueRecordPtr record_ptr;
  {
    LockedQueue locked(id);
    if (!locked) return;
    record_ptr = locked.record();
    locked->runloops.emplace_back();
  }
  // Held for the whole loop: the record outlives its place in the registry.
  QueueRecord* record = record_ptr.get();

  char trace[64];
  snprintf(trace, sizeof(trace), "messagequeue id:%llu", static_cast<unsigned long long>(id));
  ScopeTracer tracer(kLevelInfo, kTag, trace, __FILE__, __PRETTY_FUNCTION__, __LINE__);

  ScopedLock lock(record->mutex, false);
  PostedMessagePtr running;
  // Records of the last messages run, emptied outside the lock.
  std::vector<PostedMessagePtr> spares;
  std::vector<InstalledHandlerPtr> handlers;
  for (;;) {
    // Both are freed outside the lock: the iteration releases it first.
    Garbage garbage;
    PostedMessagePtr finished;
    lock.lock();
    TakeIncoming(*record);
    if (spares.size() >= kStashedPosts) GiveBackSpares(*record, spares, garbage);
    if (running) {
      // One-shot messages left the pending set when taken; periodic ones end
      // only when somebody removed them meanwhile.
      if (!running->pending()) EndPost(*running, lock);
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
      bool outermost = record->runloops.empty();
      if (outermost) {
        for (PostedMessage* posted :
             record->messages.Select([](const PostedMessage&) { return true; })) {
          RemovePost(*record, posted, lock, garbage);
        }
        for (InstalledHandlerPtr& h : record->handlers) garbage.handlers.push_back(std::move(h));
        record->handlers.clear();
        record->removed.store(true);
        // A poster that saw the queue run until now pushed before this, or
        // sees it removed after its push and drops its post itself.
        record->incoming.Take(garbage.messages);
      }
      lock.unlock();
      if (outermost) {
        ScopedLock registry_lock(RegistryMutex());
        auto it = Registry().find(id);
        if (it != Registry().end() && it->second == record_ptr) Registry().erase(it);
      }
      break;
    }

    int64_t wait_bound = kMaxWaitMs;
    size_t unknown_before = 0;
    // A line of immediate messages needs no clock.
    bool clock_read = record->messages.NeedsClock();
    uint64_t now = clock_read ? GetTickCountMs() : 0;
    PostedMessage* next = record->messages.NextDue(now, wait_bound, unknown_before);
    for (size_t i = 0; i < unknown_before; ++i) QASSERT_TEXT("false");
    if (next != nullptr) running = record->messages.Take(next, now);

    if (!running) {
      // The last message is freed outside the lock before the loop sleeps.
      if (!finished) {
        GiveBackSpares(*record, spares, garbage);
        record->loop_wakes_at = (clock_read ? now : GetTickCountMs()) + wait_bound;
        // A poster pushes, then looks at the flag; the loop sets the flag,
        // then looks for pushes: one of them sees the other.
        record->loop_waits.store(true);
        if (record->incoming.empty()) record->cond->Wait(lock, wait_bound);
        record->loop_waits.store(false, std::memory_order_relaxed);
      }
      lock.unlock();
      KeepSpare(finished, spares);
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
    KeepSpare(finished, spares);

    int64_t anr_timeout = running->message.anr_timeout;
    // The round's reading, when it made one, stands for the first call's
    // start; each later call starts when the one before it ended.
    uint64_t timestart = clock_read ? now : 0;
    for (const InstalledHandlerPtr& h : handlers) {
      core::comm::AnrScope scope(__FILE__, "Run", 805, core::comm::kAnrKindMessageHandler, &h->reg);
      if (0 >= anr_timeout) {
        h->handler(running->postid, running->message);
        continue;
      }
      uint64_t opened = core::comm::AnrOpenCheck(scope, AnrLimit(anr_timeout));
      if (!clock_read) {
        // The check's own start reading, taken right before the call.
        timestart = opened;
        clock_read = true;
      }
      h->handler(running->postid, running->message);
      uint64_t timeend = GetTickCountMs();
      if (anr_timeout < static_cast<int64_t>(timeend - timestart)) {
        QASSERT_TEXT2("0 >= anr_timeout || anr_timeout >= (int64_t)(timeend - timestart)",
                      "anr_timeout:%lld < cost:%llu, timestart:%llu, timeend:%llu",
                      static_cast<long long>(anr_timeout),
                      static_cast<unsigned long long>(timeend - timestart),
                      static_cast<unsigned long long>(timestart),
                      static_cast<unsigned long long>(timeend));
      }
      timestart = timeend;
      core::comm::AnrCloseCheck(scope);
    }
    handlers.clear();
  }
}

}  // namespace MessageQueue
