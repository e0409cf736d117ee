// A function result carried across queues: the function runs on the target
// queue (through AsyncInvoke), the caller reads Result() after WaitMessage.
// Copies share one wrapper; when the last copy goes without the function having
// run, the completion (when set) is told so with false.
#ifndef CORE_COMM_MESSAGEQUEUE_ASYNC_RESULT_H_
#define CORE_COMM_MESSAGEQUEUE_ASYNC_RESULT_H_

#include <functional>
#include <memory>
#include <utility>

namespace MessageQueue {

template <typename R>
class AsyncResult {
 public:
  struct AsyncResultWrapper {
    ~AsyncResultWrapper() {
      if (!result_valid && callback) callback(result, false);
    }

    std::function<R()> invoke_function;
    std::function<void(const R&, bool)> callback;
    R result{};
    bool result_valid = false;
  };

  explicit AsyncResult(const std::function<R()>& func,
                       const std::function<void(const R&, bool)>& callback = {})
      : wrapper_(std::make_shared<AsyncResultWrapper>()) {
    wrapper_->invoke_function = func;
    wrapper_->callback = callback;
  }

  void operator()() const {
    wrapper_->result = wrapper_->invoke_function();
    wrapper_->result_valid = true;
    if (wrapper_->callback) wrapper_->callback(wrapper_->result, true);
  }

  const R& Result() const { return wrapper_->result; }
  bool IsValid() const { return wrapper_->result_valid; }

 private:
  std::shared_ptr<AsyncResultWrapper> wrapper_;
};

}  // namespace MessageQueue

#endif  // CORE_COMM_MESSAGEQUEUE_ASYNC_RESULT_H_
