/*
 * Turns a delayed broadcast on the default queue into one run of the target. Start gives each
 * broadcast a fresh sequence number and keeps it in seq_; OnAlarm moves to the callback queue, and
 * goes on only if the number still matches. A non-zero seq_ means that a start is pending, which
 * is what Start, Cancel and OnAlarm test. One mutex shared by all alarms guards this state.
 */
#include "core/comm/alarm.h"

#include <functional>

#include "core/comm/thread/lock.h"
#include "core/comm/thread/mutex.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"

namespace {

const char kTag[] = "core::comm";

// One mutex for every Alarm; never destroyed, since the default queue may still
// deliver while the process exits.
Mutex& AlarmMutex() {
  static Mutex* mutex = new Mutex(false);
  return *mutex;
}
// Binding this reference creates the mutex while the program loads, not at the first use of an
// alarm.
[[maybe_unused]] Mutex& kAlarmMutexAtLoad = AlarmMutex();

// Shared by all alarms under AlarmMutex. Start hands out numbers from 1, since 0 in seq_ means not
// waiting.
int64_t g_alarm_seq = 0;

}  // namespace

void Alarm::Init(MessageQueue::MessageQueue_t id) {
  using namespace std::placeholders;
  // Installed before the broadcast handler, because OnAlarm reads reg_async_ and other alarms'
  // broadcasts can reach it at once.
  reg_async_ = new MessageQueue::HandlerRegistrar(MessageQueue::InstallAsyncHandler(id));
  reg_ = new MessageQueue::HandlerRegistrar(MessageQueue::InstallMessageHandler(
      std::bind(&Alarm::OnAlarm, this, _1, _2), true, MessageQueue::DefaultMessageQueue()));
  qinfo(kTag).TSF("handler:(%_,%_)", reg_async_->Get().queue, reg_async_->Get().seq);
}

Alarm::~Alarm() {
  // The order matters: once the broadcast handler is gone nothing new is posted to the callback
  // queue, once that handler is gone nothing can start the thread, and after the join nobody uses
  // target_.
  Cancel();
  reg_->CancelAndWait();
  reg_async_->CancelAndWait();
  runthread_.join();
  delete target_;
  delete reg_;
  delete reg_async_;
}

void Alarm::run() { target_->run(); }

bool Alarm::Start(int after) {
  // Held until seq_ and post_ are stored, so a broadcast with no delay waits in OnAlarm and then
  // finds its number.
  ScopedLock lock(AlarmMutex());
  if (0 != seq_) return false;
  int64_t seq = g_alarm_seq == 0 ? 1 : g_alarm_seq;
  g_alarm_seq = seq + 1;
  uint64_t now = GetTickCountMs();

  MessageQueue::Message message(kAlarmTitle, seq, static_cast<int32_t>(1),
                                MessageQueue::kDefaultAnrTimeout);
  MessageQueue::MessagePost_t post = MessageQueue::BroadcastMessage(
      MessageQueue::DefaultMessageQueue(), message, MessageQueue::MessageTiming(after));
  // No member has changed yet, so a failed start leaves the alarm as it was and it can be started
  // again.
  if (MessageQueue::NullPost == post) {
    qerror(kTag).TSF("mq alarm return null post, id:%0, after:%1, seq:%2",
                     static_cast<const void*>(this), after, seq);
    return false;
  }
  starttime_ = now;
  endtime_ = 0;
  status_ = kStart;
  after_ = after;
  seq_ = seq;
  post_ = post;
  qinfo(kTag).TSF("alarm id:%0, after:%1, seq:%2, po.reg.q:%3,po.reg.s:%4,po.s:%5",
                  static_cast<const void*>(this), after, seq, post.reg.queue, post.reg.seq,
                  post.seq);
  return true;
}

bool Alarm::Cancel() {
  ScopedLock lock(AlarmMutex());
  // Drops what is already queued for the callback queue, be it the forwarded OnAlarm or the
  // target's run. If the alarm has fired, seq_ is 0 and the status stays kOnAlarm.
  MessageQueue::CancelMessage(reg_async_->Get());
  if (0 != seq_) {
    // A broadcast that already came due is ignored by its sequence number; a
    // default queue that ended at exit has nothing left to take back.
    if (0 != MessageQueue::QueueExists(post_.reg.queue)) MessageQueue::CancelMessage(post_);
    qinfo(kTag).TSF("alarm cancel id:%0, seq:%1, after:%2", static_cast<const void*>(this), seq_,
                    after_);
    status_ = kCancel;
    endtime_ = GetTickCountMs();
    seq_ = 0;
    post_ = MessageQueue::NullPost;
  }
  return true;
}

void Alarm::OnAlarm(const MessageQueue::MessagePost_t& id, MessageQueue::Message& message) {
  if (kAlarmTitle != message.title) return;
  ScopedLock lock(AlarmMutex());

  if (MessageQueue::CurrentThreadMessageQueue() != reg_async_->Get().queue) {
    // The forwarded call runs after this one has returned, so it carries its own copy of the
    // message.
    MessageQueue::Message copy = message;
    MessageQueue::AsyncInvoke([this, id, copy]() mutable { OnAlarm(id, copy); }, reg_async_->Get());
    return;
  }

  // The pointer form of any_cast gives null on another type instead of throwing. Other alarms'
  // broadcasts and those of cancelled starts end here.
  const int64_t* seq = boost::any_cast<int64_t>(&message.body1);
  if (seq == nullptr || *seq != seq_) return;

  const int32_t* body2 = boost::any_cast<int32_t>(&message.body2);
  uint64_t elapsed = TickCountElapsed(starttime_);
  qinfo(kTag).TSF("OnAlarm id:%_, seq:%_, elapsed:%_, after:%_, miss:%_, android alarm:%_, ",
                  static_cast<const void*>(this), seq_, elapsed, after_,
                  static_cast<int64_t>(elapsed) - after_,
                  body2 == nullptr || *body2 != 0 ? "false" : "true")
      << "runing";
  status_ = kOnAlarm;
  // Cleared before the target runs, so the target can call Start again.
  seq_ = 0;
  post_ = MessageQueue::NullPost;
  endtime_ = GetTickCountMs();

  if (inthread_) {
    runthread_.start();
  } else {
    // Posted, not called, so the target runs without AlarmMutex and a Cancel can still drop it.
    MessageQueue::AsyncInvoke([this] { run(); }, reg_async_->Get());
  }
}

bool Alarm::IsWaiting() const {
  ScopedLock lock(AlarmMutex());
  return kStart == status_;
}

int Alarm::Status() const {
  ScopedLock lock(AlarmMutex());
  return status_;
}

int Alarm::After() const {
  ScopedLock lock(AlarmMutex());
  return after_;
}

int64_t Alarm::ElapseTime() const {
  ScopedLock lock(AlarmMutex());
  // Start sets endtime_ to 0, so a waiting alarm takes this branch and its time grows. Started at
  // 1000 and fired at 1080, it stays at 80; never started, both are 0 and so is the result.
  if (endtime_ < starttime_) return static_cast<int64_t>(TickCountElapsed(starttime_));
  return static_cast<int64_t>(endtime_ - starttime_);
}
