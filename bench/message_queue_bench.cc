// Throughput of immediate posts run to completion on one consumer thread, from
// 1 and from 4 producer threads: the message queue (watched, as every post of
// the core is, and unwatched), Boost.Asio's io_context (a peer) and a bare
// mutex-and-condition-variable queue (the limit). Each iteration posts
// kMessages in all and waits until the consumer has run the last one.
// Then the cost of one immediate post, run and waited for, while D delayed
// posts wait on the same queue (D = 0 is the limit of the others).
#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/messagequeue/message_queue_creater.h"

namespace {

constexpr int kMessages = 20000;

// Counts runs on the consumer and wakes the benchmark at the batch's end.
class Completion {
 public:
  void Reset(int expected) {
    std::lock_guard<std::mutex> lock(mutex_);
    expected_ = expected;
    done_ = 0;
  }
  void RunOne() {
    // Only the consumer writes; the lock is taken once per batch.
    if (++done_ == expected_) {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
      cv_.notify_all();
    }
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return finished_; });
    finished_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int expected_ = 0;
  std::atomic<int> done_{0};
  bool finished_ = false;
};

// Runs |post(i)| kMessages times in all, split over |producers| threads.
template <typename Post>
void Produce(int producers, const Post& post) {
  int share = kMessages / producers;
  if (producers == 1) {
    for (int i = 0; i < share; ++i) post(i);
    return;
  }
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&post, share] {
      for (int i = 0; i < share; ++i) post(i);
    });
  }
  for (auto& t : threads) t.join();
}

void RunMessageQueue(benchmark::State& state, int64_t anr_timeout) {
  int producers = static_cast<int>(state.range(0));
  MessageQueue::MessageQueueCreater creater(true);
  Completion completion;
  MessageQueue::MessageHandler_t handler = MessageQueue::InstallMessageHandler(
      [&completion](const MessageQueue::MessagePost_t&, MessageQueue::Message&) {
        completion.RunOne();
      },
      false, creater.GetMessageQueue());
  MessageQueue::Message message(1, boost::any(), boost::any(), anr_timeout);
  for (auto _ : state) {
    completion.Reset(kMessages / producers * producers);
    Produce(producers, [&](int) { MessageQueue::PostMessage(handler, message); });
    completion.Wait();
  }
  state.SetItemsProcessed(state.iterations() * (kMessages / producers * producers));
  MessageQueue::UnInstallMessageHandler(handler);
}

void BM_MessageQueue(benchmark::State& state) {
  RunMessageQueue(state, MessageQueue::kDefaultAnrTimeout);
}

void BM_MessageQueueUnwatched(benchmark::State& state) { RunMessageQueue(state, 0); }

void BM_MessageQueueAsyncInvoke(benchmark::State& state) {
  int producers = static_cast<int>(state.range(0));
  MessageQueue::MessageQueueCreater creater(true);
  Completion completion;
  MessageQueue::MessageHandler_t handler =
      MessageQueue::QueueAsyncHandler(creater.GetMessageQueue());
  for (auto _ : state) {
    completion.Reset(kMessages / producers * producers);
    Produce(producers, [&](int) {
      MessageQueue::AsyncInvoke([&completion] { completion.RunOne(); }, handler);
    });
    completion.Wait();
  }
  state.SetItemsProcessed(state.iterations() * (kMessages / producers * producers));
}

void BM_ImmediatePostBehindDelayed(benchmark::State& state) {
  int delayed = static_cast<int>(state.range(0));
  MessageQueue::MessageQueueCreater creater(true);
  MessageQueue::MessageHandler_t handler = MessageQueue::InstallMessageHandler(
      [](const MessageQueue::MessagePost_t&, MessageQueue::Message&) {}, false,
      creater.GetMessageQueue());
  // Due long after the run ends; the queue's end drops them.
  for (int i = 0; i < delayed; ++i) {
    MessageQueue::PostMessage(handler, MessageQueue::Message(2),
                              MessageQueue::MessageTiming(3600 * 1000));
  }
  MessageQueue::Message message(1);
  for (auto _ : state) {
    MessageQueue::WaitMessage(MessageQueue::PostMessage(handler, message));
  }
  state.SetItemsProcessed(state.iterations());
  MessageQueue::UnInstallMessageHandler(handler);
}

void BM_AsioIoContext(benchmark::State& state) {
  int producers = static_cast<int>(state.range(0));
  boost::asio::io_context context;
  auto guard = boost::asio::make_work_guard(context);
  std::thread consumer([&context] { context.run(); });
  Completion completion;
  for (auto _ : state) {
    completion.Reset(kMessages / producers * producers);
    Produce(producers,
            [&](int) { boost::asio::post(context, [&completion] { completion.RunOne(); }); });
    completion.Wait();
  }
  state.SetItemsProcessed(state.iterations() * (kMessages / producers * producers));
  guard.reset();
  consumer.join();
}

// The least a locked queue of functions can cost.
class BareQueue {
 public:
  BareQueue() : consumer_([this] { Loop(); }) {}
  ~BareQueue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_one();
    consumer_.join();
  }
  void Post(std::function<void()> f) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(f));
    }
    cv_.notify_one();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::function<void()> f = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      f();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  std::thread consumer_;
};

void BM_BareMutexCondQueue(benchmark::State& state) {
  int producers = static_cast<int>(state.range(0));
  Completion completion;
  BareQueue queue;
  for (auto _ : state) {
    completion.Reset(kMessages / producers * producers);
    Produce(producers, [&](int) { queue.Post([&completion] { completion.RunOne(); }); });
    completion.Wait();
  }
  state.SetItemsProcessed(state.iterations() * (kMessages / producers * producers));
}

BENCHMARK(BM_MessageQueue)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageQueueUnwatched)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageQueueAsyncInvoke)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImmediatePostBehindDelayed)
    ->Arg(0)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsioIoContext)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMutexCondQueue)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
