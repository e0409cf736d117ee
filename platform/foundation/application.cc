/*
 * Moves the state one step at a time, posting a notification for each step, and keeps a table of
 * background tasks with their expiry handlers. The state is atomic; the mutex guards the task
 * table and its id counter. Handlers run with the mutex free, so they can begin and end tasks.
 */
#include "platform/foundation/application.h"

#include <utility>
#include <vector>

namespace platform::foundation {

Application::Application(NotificationCenter& center) : center_(center) {}

Application& Application::Shared() {
  static Application* application = new Application();
  return *application;
}

void Application::MoveTo(ApplicationState state, const char* notification) {
  // Stored first, so an observer that reads the state sees the new one.
  state_.store(state);
  center_.Post(notification);
}

void Application::BecomeActive() {
  if (state() == ApplicationState::kBackground) {
    MoveTo(ApplicationState::kInactive, kApplicationWillEnterForegroundNotification);
  }
  // Not an else: from background both steps run in one call, and the state is read again in case
  // an observer changed it.
  if (state() == ApplicationState::kInactive) {
    MoveTo(ApplicationState::kActive, kApplicationDidBecomeActiveNotification);
  }
}

void Application::ResignActive() {
  if (state() == ApplicationState::kActive) {
    MoveTo(ApplicationState::kInactive, kApplicationWillResignActiveNotification);
  }
}

void Application::EnterBackground() {
  ResignActive();
  if (state() == ApplicationState::kInactive) {
    MoveTo(ApplicationState::kBackground, kApplicationDidEnterBackgroundNotification);
  }
}

void Application::Terminate() { center_.Post(kApplicationWillTerminateNotification); }

BackgroundTaskId Application::BeginBackgroundTask(std::function<void()> expiry) {
  std::lock_guard<std::mutex> lock(mutex_);
  BackgroundTaskId id = next_task_++;
  tasks_.emplace(id, std::move(expiry));
  return id;
}

void Application::EndBackgroundTask(BackgroundTaskId id) {
  // Declared before the lock, so the handler's captures are destroyed after the mutex is released.
  std::function<void()> released;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return;
  released = std::move(it->second);
  tasks_.erase(it);
}

size_t Application::backgroundTaskCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

void Application::ExpireBackgroundTasks() {
  std::vector<std::pair<BackgroundTaskId, std::function<void()>>> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied, since a handler that ends its own task erases the stored one while it runs; tasks
    // begun meanwhile wait for the next call.
    for (const auto& [id, expiry] : tasks_) due.emplace_back(id, expiry);
  }
  // Handlers end their tasks, so the lock is not held while they run.
  for (auto& [id, expiry] : due) {
    bool held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Looked up again because an earlier handler may have ended this task.
      held = tasks_.count(id) > 0;
    }
    if (held && expiry) expiry();
  }
}

}  // namespace platform::foundation
