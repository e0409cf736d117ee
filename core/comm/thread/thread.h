// A thread object that runs its target once, after a delay, or periodically.
// The object can be destroyed while its thread still runs: the thread keeps the
// shared record alive and frees it when it ends.
#ifndef CORE_COMM_THREAD_THREAD_H_
#define CORE_COMM_THREAD_THREAD_H_

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "core/comm/thread/condition.h"
#include "core/comm/thread/runnable.h"
#include "core/comm/thread/spinlock.h"

typedef pthread_t thread_tid;

struct RunnableReference {
  explicit RunnableReference(Runnable* target);
  ~RunnableReference();

  RunnableReference(const RunnableReference&) = delete;
  RunnableReference& operator=(const RunnableReference&) = delete;

  // Drops one reference; |lock| holds |splock|. Frees the record on the last one.
  void RemoveRef(ScopedSpinLock& lock);

  Runnable* target;
  int count = 0;
  thread_tid tid = 0;
  bool isjoined = false;
  bool isended = true;
  int64_t aftertime = INT64_MAX;
  int64_t periodictime = INT64_MAX;
  bool iscanceldelaystart = false;
  Condition condtime;
  SpinLock splock;
  bool isinthread = false;
  char thread_name[128] = {0};
};

class Thread {
 public:
  template <class T>
  explicit Thread(const T& op, const char* name = nullptr, bool outside_join = false)
      : runable_ref_(nullptr), outside_join_(outside_join) {
    Init(new detail::RunnableFunctor<T>(op), name);
  }

  Thread(const char* name = nullptr, bool outside_join = false);  // NOLINT
  virtual ~Thread();

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  int start(bool* newone = nullptr);
  int start_after(int64_t after_ms);
  int start_periodic(int64_t after_ms, int64_t period_ms);
  void cancel_delay();
  void cancel_after() { cancel_delay(); }
  void cancel_periodic() { cancel_delay(); }

  int join() const;
  static int join(thread_tid tid);

  thread_tid tid() const;
  bool isruning() const;
  bool isended() const { return !isruning(); }
  const char* thread_name() const;

  static thread_tid self() { return pthread_self(); }

 private:
  void Init(Runnable* target, const char* name);
  int Start(int kind, int64_t after, int64_t period, bool* newone);

  RunnableReference* runable_ref_;
  pthread_attr_t attr_;
  bool outside_join_;
};

// A thread id that compares as "no thread".
inline bool ThreadIsCurrent(thread_tid tid) {
  return tid != 0 && pthread_equal(tid, pthread_self());
}

#endif  // CORE_COMM_THREAD_THREAD_H_
