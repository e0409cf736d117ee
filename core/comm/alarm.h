// A one-shot timer without a thread of its own: Start posts one delayed
// broadcast on the default queue; when it comes due and is still this alarm's
// current start, the callback runs on the alarm's callback queue (the default
// queue unless given), or on a thread of its own named "alarm". Cancel takes
// the broadcast back, so restarted alarms leave nothing behind on the queue.
#ifndef CORE_COMM_ALARM_H_
#define CORE_COMM_ALARM_H_

#include <cstdint>

#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/thread/runnable.h"
#include "core/comm/thread/thread.h"

class Alarm {
 public:
  enum Status : int32_t { kInit = 0, kStart = 1, kCancel = 2, kOnAlarm = 3 };

  // The title of alarm broadcasts on the default queue.
  static constexpr MessageQueue::MessageTitle_t kAlarmTitle = 127487;

  template <class T>
  explicit Alarm(const T& op, bool inthread = false)
      : target_(new detail::RunnableFunctor<T>(op)),
        runthread_(RunThread(this), "alarm"),
        inthread_(inthread) {
    Init(MessageQueue::DefaultMessageQueue());
  }

  template <class T>
  Alarm(const T& op, const MessageQueue::MessageQueue_t& id)
      : target_(new detail::RunnableFunctor<T>(op)),
        runthread_(RunThread(this), "alarm"),
        inthread_(false) {
    Init(id);
  }

  virtual ~Alarm();

  Alarm(const Alarm&) = delete;
  Alarm& operator=(const Alarm&) = delete;

  // False while waiting (the first start stays) or when the default queue
  // cannot take the broadcast.
  bool Start(int after);
  bool Cancel();

  bool IsWaiting() const;
  int Status() const;
  int After() const;
  int64_t ElapseTime() const;

 protected:
  virtual void run();

 private:
  struct RunThread {
    explicit RunThread(Alarm* a) : alarm(a) {}
    void operator()() const { alarm->run(); }
    Alarm* alarm;
  };

  void Init(MessageQueue::MessageQueue_t id);
  void OnAlarm(const MessageQueue::MessagePost_t& id, MessageQueue::Message& message);

  Runnable* target_;
  MessageQueue::HandlerRegistrar* reg_async_ = nullptr;
  Thread runthread_;
  bool inthread_;
  int64_t seq_ = 0;
  int status_ = kInit;
  int after_ = 0;
  uint64_t starttime_ = 0;
  uint64_t endtime_ = 0;
  MessageQueue::MessagePost_t post_;  // the pending broadcast while waiting
  MessageQueue::HandlerRegistrar* reg_ = nullptr;
};

#endif  // CORE_COMM_ALARM_H_
