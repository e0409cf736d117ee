#include "core/baseevent/baseevent.h"

#include <atomic>

#include "platform/network/core_reachability.h"

namespace core::baseevent {
namespace {

std::atomic<bool (*)()> g_has_server_host{nullptr};
std::atomic<void (*)(bool)> g_request_route{nullptr};

// True when the protocol has no server host yet; the route was then requested.
bool RequestRouteWhenNoHost() {
  bool (*has_host)() = g_has_server_host.load(std::memory_order_acquire);
  if (has_host == nullptr || has_host()) return false;
  if (void (*request)(bool) = g_request_route.load(std::memory_order_acquire)) request(false);
  return true;
}

}  // namespace

// Each signal is made on first use and never destroyed, so static initialisers
// elsewhere may connect to it in any order, and late emitters find it alive.
boost::signals2::signal<void()>& GetSignalOnCreate() {
  static auto* signal = new boost::signals2::signal<void()>();
  return *signal;
}

boost::signals2::signal<void()>& GetSignalOnDestroy() {
  static auto* signal = new boost::signals2::signal<void()>();
  return *signal;
}

boost::signals2::signal<void(int)>& GetSignalOnSignalCrash() {
  static auto* signal = new boost::signals2::signal<void(int)>();
  return *signal;
}

boost::signals2::signal<void()>& GetSignalOnExceptionCrash() {
  static auto* signal = new boost::signals2::signal<void()>();
  return *signal;
}

boost::signals2::signal<void(bool)>& GetSignalOnForeground() {
  static auto* signal = new boost::signals2::signal<void(bool)>();
  return *signal;
}

boost::signals2::signal<void()>& GetSignalOnNetworkChange() {
  static auto* signal = new boost::signals2::signal<void()>();
  return *signal;
}

boost::signals2::signal<void(const char*, int64_t, int64_t)>& GetSignalOnNetworkDataChange() {
  static auto* signal = new boost::signals2::signal<void(const char*, int64_t, int64_t)>();
  return *signal;
}

void OnCreate() { GetSignalOnCreate()(); }

void OnDestroy() { GetSignalOnDestroy()(); }

void OnForeground(bool isforeground) {
  if (isforeground && RequestRouteWhenNoHost()) return;
  GetSignalOnForeground()(isforeground);
}

void OnNetworkChange() {
  CoreReachability::getCacheReachabilityStatus(true);
  RequestRouteWhenNoHost();
  GetSignalOnNetworkChange()();
}

void SetRouteHooks(const RouteHooks& hooks) {
  g_request_route.store(hooks.request_route, std::memory_order_release);
  g_has_server_host.store(hooks.has_server_host, std::memory_order_release);
}

}  // namespace core::baseevent
