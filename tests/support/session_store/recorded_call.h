// The calls a recording fake received, in order, with their arguments and
// the means to complete each one as its real counterpart would. For the
// main thread only.
#ifndef TESTS_SUPPORT_SESSION_STORE_RECORDED_CALL_H_
#define TESTS_SUPPORT_SESSION_STORE_RECORDED_CALL_H_

#include <any>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct RecordedCall {
  std::string name;
  std::vector<std::any> args;
  // Calls the success path with the value (an empty any for none).
  std::function<void(std::any)> succeed;
  // Calls the failure path with an IM code.
  std::function<void(int64_t)> fail;
  // Calls the failure path with an error value (App API: QuorvelClientError).
  std::function<void(std::any)> failWith;
  // Set when the caller cancelled what the call started; shared with the
  // cancel action, which may outlive the fake.
  std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
  bool isCancelled() const { return *cancelled; }

  template <typename T>
  const T& arg(size_t index) const {
    return std::any_cast<const T&>(args.at(index));
  }
};

class CallLog {
 public:
  RecordedCall& add(std::string name, std::vector<std::any> args = {}) {
    RecordedCall call;
    call.name = std::move(name);
    call.args = std::move(args);
    calls_.push_back(std::move(call));
    return calls_.back();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const RecordedCall& call : calls_) names.push_back(call.name);
    return names;
  }
  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const RecordedCall& call : calls_) n += call.name == name ? 1 : 0;
    return n;
  }
  // The latest call of that name; null when there was none.
  RecordedCall* last(const std::string& name) {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
      if (it->name == name) return &*it;
    }
    return nullptr;
  }
  std::deque<RecordedCall>& calls() { return calls_; }
  void clear() { calls_.clear(); }

 private:
  std::deque<RecordedCall> calls_;  // a deque: references stay valid as calls come in
};

#endif  // TESTS_SUPPORT_SESSION_STORE_RECORDED_CALL_H_
