// The device's network path as the app's services watch it: which kinds of
// interface carry traffic, whether the path is usable, and updates when the
// kernel's links, addresses or routes change.
#ifndef PLATFORM_NETWORK_PATH_MONITOR_H_
#define PLATFORM_NETWORK_PATH_MONITOR_H_

#include <functional>
#include <memory>
#include <mutex>

#include "platform/network/network_change_listener.h"

namespace platform::network {

struct NetworkPath {
  enum class Status { kSatisfied, kUnsatisfied, kRequiresConnection };

  bool operator==(const NetworkPath&) const = default;

  Status status = Status::kUnsatisfied;
  bool uses_wifi = false;
  bool uses_cellular = false;
  bool uses_wired = false;
  bool uses_loopback = false;
  bool is_expensive = false;  // a cellular link carries it
  bool is_constrained = false;
};

class PathMonitor {
 public:
  using UpdateHandler = std::function<void(const NetworkPath&)>;
  // Runs a task where the owner wants its updates (its queue).
  using Executor = std::function<void(std::function<void()>)>;

  virtual ~PathMonitor() = default;

  virtual void SetUpdateHandler(UpdateHandler handler) = 0;
  // Delivers the current path, then one update per change, through |executor|.
  virtual void Start(Executor executor) = 0;
  virtual void Cancel() = 0;
};

// The path of the interfaces that are up now: kinds from sysfs, satisfied
// when a default route leaves through one of them.
NetworkPath ReadCurrentPath();

// Follows rtnetlink's link, address and route events.
class LinuxPathMonitor : public PathMonitor {
 public:
  LinuxPathMonitor();
  ~LinuxPathMonitor() override;

  void SetUpdateHandler(UpdateHandler handler) override;
  void Start(Executor executor) override;
  void Cancel() override;

 private:
  void Deliver();

  std::mutex mutex_;
  UpdateHandler handler_;
  Executor executor_;
  std::unique_ptr<NetworkChangeListener> listener_;
};

}  // namespace platform::network

#endif  // PLATFORM_NETWORK_PATH_MONITOR_H_
