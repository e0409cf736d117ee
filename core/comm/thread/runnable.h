// What a Thread runs.
#ifndef CORE_COMM_THREAD_RUNNABLE_H_
#define CORE_COMM_THREAD_RUNNABLE_H_

#include <utility>

// Lets code hold a callable behind one virtual run(); the functor template stores its own copy, or
// moved value, and deletion works through the base pointer.
class Runnable {
 public:
  virtual ~Runnable() {}
  virtual void run() = 0;
};

namespace detail {

template <class T>
class RunnableFunctor : public Runnable {
 public:
  explicit RunnableFunctor(const T& f) : func_(f) {}
  explicit RunnableFunctor(T&& f) : func_(std::move(f)) {}
  void run() override { func_(); }

 private:
  T func_;
};

}  // namespace detail

#endif  // CORE_COMM_THREAD_RUNNABLE_H_
