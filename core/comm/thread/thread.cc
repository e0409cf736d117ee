/*
 * Runs a target on a POSIX thread through a reference-counted record shared by the Thread object
 * and the running thread. Init creates the record with one reference; Start adds a second and
 * picks the routine for the kind of start. The routine marks its entry, waits if delayed, runs the
 * target, and its exit step marks the end and drops the thread's reference. The record's spin lock
 * guards this state, and whichever side lets go last frees the record.
 */
#include "core/comm/thread/thread.h"

#include <errno.h>
#include <string.h>

#include "core/log/qlogger.h"

namespace {

enum StartKind { kPlain, kAfter, kPeriodic };

// Linux keeps at most 15 characters of a thread name; longer names are cut.
void SetOwnName(const char* name) {
  char cut[16] = {0};
  memcpy(cut, name, strnlen(name, sizeof(cut) - 1));
  pthread_setname_np(pthread_self(), cut);
}

// Start holds the same lock across pthread_create, so a new thread waits here until its tid has
// been stored.
void EnterRoutine(RunnableReference* ref) {
  QASSERT(ref != 0);
  ScopedSpinLock lock(ref->splock);
  QASSERT(ref->target != 0);
  QASSERT(!ref->isinthread);
  ref->isinthread = true;
  if (ref->thread_name[0] != '\0') SetOwnName(ref->thread_name);
}

// Runs as a pthread clean-up handler, so the record is also marked ended when the target leaves
// through pthread_exit or cancellation. RemoveRef may free the record, so nothing may touch it
// afterwards.
void ExitRoutine(void* arg) {
  RunnableReference* ref = static_cast<RunnableReference*>(arg);
  ScopedSpinLock lock(ref->splock);
  QASSERT(ref != 0);
  QASSERT(ref->target != 0);
  QASSERT(ref->tid != 0);
  QASSERT(ref->isinthread);
  ref->isinthread = false;
  ref->isended = true;
  ref->RemoveRef(lock);
}

bool CancelRequested(RunnableReference* ref) {
  ScopedSpinLock lock(ref->splock);
  return ref->iscanceldelaystart;
}

void* PlainRoutine(void* arg) {
  RunnableReference* ref = static_cast<RunnableReference*>(arg);
  EnterRoutine(ref);
  pthread_cleanup_push(&ExitRoutine, arg);
  ref->target->run();
  pthread_cleanup_pop(1);
  return nullptr;
}

void* AfterRoutine(void* arg) {
  RunnableReference* ref = static_cast<RunnableReference*>(arg);
  EnterRoutine(ref);
  pthread_cleanup_push(&ExitRoutine, arg);
  // Checked on both sides of the wait: a cancel that came first skips the delay, and one that cut
  // the delay short skips the run.
  if (!CancelRequested(ref)) ref->condtime.wait(ref->aftertime);
  if (!CancelRequested(ref)) ref->target->run();
  pthread_cleanup_pop(1);
  return nullptr;
}

void* PeriodicRoutine(void* arg) {
  RunnableReference* ref = static_cast<RunnableReference*>(arg);
  EnterRoutine(ref);
  pthread_cleanup_push(&ExitRoutine, arg);
  if (!CancelRequested(ref)) ref->condtime.wait(ref->aftertime);
  for (;;) {
    if (CancelRequested(ref)) break;
    ref->target->run();
    if (CancelRequested(ref)) break;
    // The period counts from the end of one run, so runs cannot overlap: a 5 ms target with a 1 ms
    // period starts about every 6 ms.
    ref->condtime.wait(ref->periodictime);
  }
  pthread_cleanup_pop(1);
  return nullptr;
}

void ReportJoin(int ret) {
  if (0 != ret && ESRCH != ret)
    QASSERT_TEXT2("0 == ret || ESRCH == ret", "pthread_join err:%d", ret);
}

}  // namespace

RunnableReference::RunnableReference(Runnable* t) : target(t) {}

RunnableReference::~RunnableReference() {
  delete target;
  QASSERT(0 == count);
  QASSERT(isended);
}

void RunnableReference::RemoveRef(ScopedSpinLock& lock) {
  QASSERT(0 < count);
  QASSERT(lock.islocked());
  // The decision is made under the lock, but the lock lives inside the record and must be released
  // before the delete.
  bool last = (count == 1);
  --count;
  lock.unlock();
  if (last) delete this;
}

Thread::Thread(const char* name, bool outside_join)
    : runable_ref_(nullptr), outside_join_(outside_join) {
  Init(nullptr, name);
}

// Names over 127 characters are cut to fit; a null name leaves the field empty, and EnterRoutine
// then sets no name.
void Thread::Init(Runnable* target, const char* name) {
  runable_ref_ = new RunnableReference(target);
  ScopedSpinLock lock(runable_ref_->splock);
  runable_ref_->count = 1;
  int res = pthread_attr_init(&attr_);
  if (0 != res) QASSERT_TEXT2("0 == res", "res=%d", res);
  if (name != nullptr) {
    size_t n = strnlen(name, sizeof(runable_ref_->thread_name) - 1);
    memcpy(runable_ref_->thread_name, name, n);
    runable_ref_->thread_name[n] = '\0';
  }
}

Thread::~Thread() {
  int res = pthread_attr_destroy(&attr_);
  if (0 != res) QASSERT_TEXT2("0 == res", "res=%d", res);
  ScopedSpinLock lock(runable_ref_->splock);
  // A thread nobody joined is detached so the system can reclaim it. With outside_join, Start has
  // already set isjoined, which leaves the handle to the outside joiner.
  if (0 != runable_ref_->tid && !runable_ref_->isjoined) pthread_detach(runable_ref_->tid);
  runable_ref_->RemoveRef(lock);
}

int Thread::Start(int kind, int64_t after, int64_t period, bool* newone) {
  ScopedSpinLock lock(runable_ref_->splock);
  if (newone) *newone = false;
  // A run in progress makes this a successful no-op: 0 is returned and newone stays false.
  if (!runable_ref_->isended) return 0;
  // The tid of the previous run is about to be overwritten, so an unjoined handle must be given up
  // first.
  if (0 != runable_ref_->tid && !runable_ref_->isjoined) pthread_detach(runable_ref_->tid);
  QASSERT(runable_ref_->target);
  if (kind != kPlain) {
    runable_ref_->condtime.cancelAnyWayNotify();
    runable_ref_->iscanceldelaystart = false;
    runable_ref_->aftertime = after;
    if (kind == kPeriodic) runable_ref_->periodictime = period;
  }
  runable_ref_->isended = false;
  runable_ref_->isjoined = outside_join_;
  // This reference belongs to the new thread, which lets the Thread object be destroyed during the
  // run.
  runable_ref_->count += 1;

  void* (*routine)(void*) = kind == kPlain   ? &PlainRoutine
                            : kind == kAfter ? &AfterRoutine
                                             : &PeriodicRoutine;
  int ret = pthread_create(&runable_ref_->tid, &attr_, routine, runable_ref_);
  if (newone) *newone = true;
  // No thread exists to run the exit step, so its work is undone here: the count goes from 2 back
  // to 1 and RemoveRef releases the lock.
  if (0 != ret) {
    QASSERT_TEXT("0 == ret");
    runable_ref_->tid = 0;
    runable_ref_->isended = true;
    if (kind != kPlain) {
      runable_ref_->aftertime = INT64_MAX;
      runable_ref_->periodictime = INT64_MAX;
    }
    runable_ref_->RemoveRef(lock);
  }
  return ret;
}

int Thread::start(bool* newone) { return Start(kPlain, 0, 0, newone); }

int Thread::start_after(int64_t after_ms) { return Start(kAfter, after_ms, 0, nullptr); }

int Thread::start_periodic(int64_t after_ms, int64_t period_ms) {
  return Start(kPeriodic, after_ms, period_ms, nullptr);
}

// Does not interrupt a target already running; a periodic thread sees the flag after that run and
// leaves its loop.
void Thread::cancel_delay() {
  ScopedSpinLock lock(runable_ref_->splock);
  if (runable_ref_->isended) return;
  runable_ref_->iscanceldelaystart = true;
  runable_ref_->condtime.notifyAll(true);
}

int Thread::join() const {
  ScopedSpinLock lock(runable_ref_->splock);
  QASSERT(!outside_join_);
  QASSERT(!runable_ref_->isjoined);
  if (ThreadIsCurrent(runable_ref_->tid)) return EDEADLK;
  // An ended record may still have its thread in clean-up (thread-local
  // destructors run after the exit step), so an unjoined thread is joined
  // whatever the record says; a joined one must not be joined twice.
  if (0 == runable_ref_->tid || runable_ref_->isjoined) return 0;
  // Set before the lock is released, so a second caller sees the join as taken.
  runable_ref_->isjoined = true;
  thread_tid tid = runable_ref_->tid;
  // The exit step needs this lock; keeping it during pthread_join would block both threads for
  // good.
  lock.unlock();
  int ret = pthread_join(tid, nullptr);
  ReportJoin(ret);
  return ret;
}

int Thread::join(thread_tid tid) {
  if (ThreadIsCurrent(tid)) return EDEADLK;
  int ret = pthread_join(tid, nullptr);
  ReportJoin(ret);
  return ret;
}

thread_tid Thread::tid() const {
  ScopedSpinLock lock(runable_ref_->splock);
  return runable_ref_->tid;
}

bool Thread::isruning() const {
  ScopedSpinLock lock(runable_ref_->splock);
  return !runable_ref_->isended;
}

const char* Thread::thread_name() const { return runable_ref_->thread_name; }
