// Runs functions on one shared operation queue (a worker thread of its own).
// Nothing in the core depends on it; it is the platform-side way to run a
// target's operation off the caller's thread.
#ifndef CORE_COMM_OBJC_THREAD_QUEUE_H_
#define CORE_COMM_OBJC_THREAD_QUEUE_H_

#include <functional>

// One function to run: with an argument pointer when |funp| is set, else |fun|.
struct __CThreadWarp {
  void (*m_funp)(void*) = nullptr;
  std::function<void()> m_fun;
  void* m_arg = nullptr;

  void init() {
    m_funp = nullptr;
    m_fun = nullptr;
    m_arg = nullptr;
  }
  void Run() {
    if (m_funp) {
      m_funp(m_arg);
    } else if (m_fun) {
      m_fun();
    }
  }
};

class ThreadQueue {
 public:
  // Queues |operation| on the shared queue; false when it could not be queued.
  static bool RunWithTarget(std::function<void()> operation);
};

#endif  // CORE_COMM_OBJC_THREAD_QUEUE_H_
