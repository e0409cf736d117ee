/*
 * Implements the loop as a thin layer over TaskList, which does the ordering, waiting and locking.
 * Run and RunUntilIdle claim the calling thread, then take tasks one by one and run them outside
 * the list's lock, so tasks may post more.
 */
#include "platform/dispatch/run_loop.h"

#include <utility>

namespace platform::dispatch {

RunLoop::RunLoop(Clock& clock) : tasks_(clock), thread_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() { tasks_.Clear(); }

TaskHandle RunLoop::Async(std::function<void()> task) {
  return TaskHandle(tasks_.Add(std::move(task), std::nullopt));
}

TaskHandle RunLoop::AsyncAfter(Duration delay, std::function<void()> task) {
  return TaskHandle(tasks_.Add(std::move(task), delay));
}

bool RunLoop::IsCurrent() const { return thread_.load() == std::this_thread::get_id(); }

void RunLoop::BindToCallingThread() { thread_.store(std::this_thread::get_id()); }

void RunLoop::Run() {
  BindToCallingThread();
  while (std::shared_ptr<Task> task = tasks_.WaitAndTake()) task->Run();
}

// Not sticky: each Quit ends one Run, and the loop can be run again.
void RunLoop::Quit() { tasks_.Interrupt(/*sticky=*/false); }

size_t RunLoop::RunUntilIdle() {
  BindToCallingThread();
  size_t ran = 0;
  while (std::shared_ptr<Task> task = tasks_.TryTake()) {
    // A task cancelled after it was taken is not counted.
    if (task->Run()) ++ran;
  }
  return ran;
}

void RunLoop::SetWakeHandler(std::function<void()> wake) { tasks_.SetOnAdd(std::move(wake)); }

std::optional<TimePoint> RunLoop::NextDueTime() { return tasks_.NextDueTime(); }

}  // namespace platform::dispatch
