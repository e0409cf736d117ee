// A serial queue run by the thread that calls Run or RunUntilIdle: the
// program's main loop, and the main queue of tests. Tasks run one at a time, in
// the order they became ready.
#ifndef PLATFORM_DISPATCH_RUN_LOOP_H_
#define PLATFORM_DISPATCH_RUN_LOOP_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/task_list.h"

namespace platform::dispatch {

class RunLoop : public Queue {
 public:
  // The loop belongs to the constructing thread until another thread runs it.
  explicit RunLoop(Clock& clock = Clock::Real());
  ~RunLoop() override;

  TaskHandle Async(std::function<void()> task) override;
  TaskHandle AsyncAfter(Duration delay, std::function<void()> task) override;
  bool IsCurrent() const override;
  Clock& clock() const override { return tasks_.clock(); }

  // Runs tasks as they become ready, waiting in between, until Quit.
  void Run();
  // Makes Run return after the task in progress (or at once when none runs).
  // Safe from any thread; a Quit while nothing runs ends the next Run at once.
  void Quit();
  // Runs every task that may run now, including those that they post for now,
  // and returns how many ran. Does not wait: delayed tasks run only once the
  // clock has reached their time.
  size_t RunUntilIdle();

  // For a loop that another event loop drives (the toolkit's, in the app):
  // |wake| is called on the posting thread after every Async or AsyncAfter,
  // so that the driver runs RunUntilIdle on the loop's thread and arms a timer
  // for NextDueTime. It must not block; replacing it waits for a call under way.
  void SetWakeHandler(std::function<void()> wake);
  // When the earliest delayed task falls due on clock(), if there is one.
  std::optional<TimePoint> NextDueTime();

 private:
  void BindToCallingThread();

  TaskList tasks_;
  std::atomic<std::thread::id> thread_;
};

}  // namespace platform::dispatch

#endif  // PLATFORM_DISPATCH_RUN_LOOP_H_
