// The application's life cycle as the app layer sees it: its state, the
// notifications of each change, and background tasks that ask for time to
// finish work after the app has left the foreground. There is no phone here
// to drive it: the program's main loop (and each test) calls the transitions,
// and says when the background time is up.
#ifndef PLATFORM_FOUNDATION_APPLICATION_H_
#define PLATFORM_FOUNDATION_APPLICATION_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "platform/foundation/notification_center.h"

namespace platform::foundation {

enum class ApplicationState : int {
  kActive = 0,
  kInactive = 1,
  kBackground = 2,
};

inline constexpr char kApplicationDidBecomeActiveNotification[] =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr char kApplicationWillResignActiveNotification[] =
    "UIApplicationWillResignActiveNotification";
inline constexpr char kApplicationDidEnterBackgroundNotification[] =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr char kApplicationWillEnterForegroundNotification[] =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr char kApplicationWillTerminateNotification[] =
    "UIApplicationWillTerminateNotification";

using BackgroundTaskId = uint64_t;
inline constexpr BackgroundTaskId kInvalidBackgroundTask = 0;

class Application {
 public:
  // Starts inactive, as a launching app does. Notifications go to |center|,
  // which must outlive the application.
  explicit Application(NotificationCenter& center = NotificationCenter::Default());
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The process's application, on the default center.
  static Application& Shared();

  // Readable from any thread; the transitions belong to the main thread.
  ApplicationState state() const { return state_.load(); }

  // Each transition posts, on the calling thread, the notifications of the
  // steps it passes through and does nothing from the state it leads to:
  // background -> inactive posts "will enter foreground", inactive -> active
  // "did become active", active -> inactive "will resign active", inactive ->
  // background "did enter background".
  void BecomeActive();
  void ResignActive();
  void EnterBackground();
  // Posts "will terminate"; the state stays as it is.
  void Terminate();

  // Asks for background time; |expiry| is called if the time runs out while
  // the task is held (ExpireBackgroundTasks). Never returns the invalid id.
  BackgroundTaskId BeginBackgroundTask(std::function<void()> expiry);
  // Unknown and invalid ids are ignored.
  void EndBackgroundTask(BackgroundTaskId id);
  size_t backgroundTaskCount() const;
  // The background time is up: calls the expiry handler of every task held
  // (in the order they were begun) on the calling thread. A task its handler
  // does not end stays held.
  void ExpireBackgroundTasks();

 private:
  void MoveTo(ApplicationState state, const char* notification);

  NotificationCenter& center_;
  std::atomic<ApplicationState> state_{ApplicationState::kInactive};

  mutable std::mutex mutex_;
  BackgroundTaskId next_task_ = 1;
  std::map<BackgroundTaskId, std::function<void()>> tasks_;
};

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_APPLICATION_H_
