/*
 * Builds a snapshot of the network path from interface flags, sysfs and the route tables, and
 * delivers it at the start and after kernel changes. Start() and the listener thread both go
 * through Deliver(), which reads a new path and passes it to the handler by way of the executor.
 * The mutex covers the handler, executor and listener pointer, and is released before any of them
 * is called.
 */
#include "platform/network/path_monitor.h"

#include <net/if.h>
#include <sys/socket.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/network/interface_kind.h"
#include "platform/network/route_table.h"

namespace platform::network {
namespace {

bool LoopbackIsUp() {
  std::ifstream in("/sys/class/net/lo/operstate");
  std::string state;
  in >> state;
  // The loopback reports "unknown" while it is up.
  return in && state != "down";
}

}  // namespace

NetworkPath ReadCurrentPath() {
  NetworkPath path;
  std::set<std::string> usable;
  if (struct if_nameindex* names = if_nameindex()) {
    // The array ends with an entry whose index is 0 and whose name is null.
    for (struct if_nameindex* it = names; it->if_index != 0 && it->if_name != nullptr; ++it) {
      std::string name = it->if_name;
      if (!InterfaceIsUsable(name)) continue;
      usable.insert(name);
      switch (ClassifyInterface(name)) {
        case InterfaceKind::kWiFi:
          path.uses_wifi = true;
          break;
        case InterfaceKind::kMobile:
          path.uses_cellular = true;
          break;
        case InterfaceKind::kWired:
          path.uses_wired = true;
          break;
      }
    }
    if_freenameindex(names);
  }
  path.uses_loopback = LoopbackIsUp();
  for (int family : {AF_INET, AF_INET6}) {
    std::vector<RouteEntry> routes;
    if (!ReadRouteTable(family, &routes)) continue;
    const RouteEntry* route = FindDefaultRoute(routes, family);
    // One family with a suitable default route is enough. A route without an interface name passes
    // here, but the check after the loop still demands a usable interface.
    if (route != nullptr && (route->ifname.empty() || usable.count(route->ifname) > 0)) {
      path.status = NetworkPath::Status::kSatisfied;
    }
  }
  if (usable.empty()) path.status = NetworkPath::Status::kUnsatisfied;
  path.is_expensive = path.uses_cellular;
  return path;
}

LinuxPathMonitor::LinuxPathMonitor() = default;

LinuxPathMonitor::~LinuxPathMonitor() { Cancel(); }

void LinuxPathMonitor::SetUpdateHandler(UpdateHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

void LinuxPathMonitor::Start(Executor executor) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    executor_ = std::move(executor);
    // A second call while a listener exists only replaces the executor and sends no update.
    if (listener_) return;
    listener_ = std::make_unique<NetworkChangeListener>([this] { Deliver(); });
  }
  listener_->Start();
  // Deliver() locks the same mutex, so it is called outside the block above.
  Deliver();
}

void LinuxPathMonitor::Cancel() {
  std::unique_ptr<NetworkChangeListener> listener;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    listener = std::move(listener_);
    handler_ = nullptr;
  }
  // Stopping joins a thread that may be waiting for the mutex in Deliver(), so the lock must be
  // free by now. A task already handed to the executor has its own copy of the handler and can
  // still run.
  if (listener) listener->Stop();
}

void LinuxPathMonitor::Deliver() {
  UpdateHandler handler;
  Executor executor;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler = handler_;
    executor = executor_;
  }
  if (!handler || !executor) return;
  NetworkPath path = ReadCurrentPath();
  executor([handler, path] { handler(path); });
}

}  // namespace platform::network
