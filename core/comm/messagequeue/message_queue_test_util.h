// Test helpers: a latch and a queue of its own that records what it receives.
#ifndef CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_TEST_UTIL_H_
#define CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_TEST_UTIL_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/messagequeue/message_queue_creater.h"

namespace MessageQueue {
namespace testing_util {

class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }
  // False when |ms| passed first.
  bool WaitFor(int64_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Records "<title><string body1>" of every message its handler gets. Block()
// holds the queue until Release(), so a test can line up its posts first.
class RecordingQueue {
 public:
  static constexpr MessageTitle_t kBlock = 1000001;
  static constexpr MessageTitle_t kSentinel = 1000002;

  RecordingQueue() {
    queue_ = creater_.CreateMessageQueue();
    handler_ = InstallMessageHandler(
        [this](const MessagePost_t&, Message& message) { Receive(message); }, false, queue_);
  }
  ~RecordingQueue() { creater_.Stop(); }

  MessageQueue_t queue() const { return queue_; }
  const MessageHandler_t& handler() const { return handler_; }

  void Block() {
    PostMessage(handler_, Message(kBlock));
    entered_.Wait();
  }
  void Release() { gate_.Open(); }

  // Returns once every message posted so far that is due has run.
  void Drain() { WaitMessage(PostMessage(handler_, Message(kSentinel))); }

  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void Receive(Message& message) {
    if (message.title == kBlock) {
      entered_.Open();
      gate_.Wait();
      return;
    }
    if (message.title == kSentinel) return;
    std::string text = std::to_string(message.title);
    if (auto* body = boost::any_cast<std::string>(&message.body1)) text += *body;
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(text);
  }

  MessageQueueCreater creater_;
  MessageQueue_t queue_ = 0;
  MessageHandler_t handler_;
  Gate gate_;
  Gate entered_;
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

}  // namespace testing_util
}  // namespace MessageQueue

#endif  // CORE_COMM_MESSAGEQUEUE_MESSAGE_QUEUE_TEST_UTIL_H_
