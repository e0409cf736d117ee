/*
 * Turns the reachability flags of one socket address into one of three statuses and keeps the
 * latest result in a process-wide atomic. The factory functions pick the target address, and
 * currentReachabilityStatus() asks GetReachabilityFlags() about it anew on each call. Once an
 * object's notifier is started, its listener thread runs OnChange(), which stores the status and
 * then calls the registered observers. A static object goes through the same steps while the
 * program loads, which gives the cache its first computed value.
 */
#include "platform/network/core_reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/network/reachability_flags.h"

using platform::network::GetReachabilityFlags;
using platform::network::kReachabilityFlagConnectionOnDemand;
using platform::network::kReachabilityFlagConnectionOnTraffic;
using platform::network::kReachabilityFlagConnectionRequired;
using platform::network::kReachabilityFlagInterventionRequired;
using platform::network::kReachabilityFlagIsDirect;
using platform::network::kReachabilityFlagIsWWAN;
using platform::network::kReachabilityFlagReachable;
using platform::network::NetworkChangeListener;

namespace {

// Read without a lock by every core thread; atomic so the reads are not races.
std::atomic<int> g_cached_status{CoreReachability::NotReachable};

// Ids start at 1 and only grow, and the map iterates by ascending id, so observers are called in
// the order they were added.
struct Observers {
  std::mutex mutex;
  int next_id = 1;
  std::map<int, CoreReachability::ChangeObserver> list;
};

// Built on first use, so code that runs during static initialization, such as the load-time
// object's listener, finds a constructed list and mutex.
Observers& GetObservers() {
  static Observers observers;
  return observers;
}

// Address and port stay zero from the value initialization; only the family is set. Any family
// other than AF_INET yields an IPv6 address.
sockaddr_storage ZeroAddress(int family) {
  sockaddr_storage target{};
  if (family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(target);
    v4.sin_family = AF_INET;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(target);
    v6.sin6_family = AF_INET6;
  }
  return target;
}

// The internet object made when the program is loaded, kept for its life.
struct LoadTimeReachability {
  LoadTimeReachability() {
    object = CoreReachability::reachabilityForInternetConnection();
    if (object) {
      // Subscribing before reading the status means that a change just after the read still
      // reaches OnChange().
      object->CorestartNotifier();
      g_cached_status.store(object->currentReachabilityStatus(), std::memory_order_relaxed);
    }
  }
  std::shared_ptr<CoreReachability> object;
};

// Never destroyed: the listener must outlive every other static.
[[gnu::used]] LoadTimeReachability* g_load_time = new LoadTimeReachability();

}  // namespace

CoreReachability::CoreReachability(const sockaddr_storage& target, bool local_wifi)
    : target_(target), local_wifi_ref_(local_wifi) {}

// The listener's callback holds a bare this, so its thread has to be stopped before the members go
// away.
CoreReachability::~CoreReachability() { CorestopNotifier(); }

std::shared_ptr<CoreReachability> CoreReachability::reachabilityWithHostName(
    const std::string& host_name) {
  if (host_name.empty()) return nullptr;
  // No name lookup here: an IP literal is watched as such, any other name by
  // the default route that would carry traffic to it.
  sockaddr_storage target{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(target);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(target);
  // inet_pton() returns 1 only for a complete literal: "::1" fails here and is taken by the IPv6
  // branch, while a DNS name fails both and gets 0.0.0.0.
  if (inet_pton(AF_INET, host_name.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
  } else if (inet_pton(AF_INET6, host_name.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
  } else {
    target = ZeroAddress(AF_INET);
  }
  return std::shared_ptr<CoreReachability>(new CoreReachability(target, false));
}

std::shared_ptr<CoreReachability> CoreReachability::reachabilityWithAddress(
    const sockaddr* address) {
  if (address == nullptr) return nullptr;
  sockaddr_storage target{};
  if (address->sa_family == AF_INET) {
    // The caller's buffer need only be as long as its family requires, so the copy takes that size
    // and not the larger sockaddr_storage.
    memcpy(&target, address, sizeof(sockaddr_in));
  } else if (address->sa_family == AF_INET6) {
    memcpy(&target, address, sizeof(sockaddr_in6));
  } else {
    return nullptr;
  }
  return std::shared_ptr<CoreReachability>(new CoreReachability(target, false));
}

std::shared_ptr<CoreReachability> CoreReachability::reachabilityForInternetConnection() {
  sockaddr_storage v4 = ZeroAddress(AF_INET);
  auto object = reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&v4));
  // The family is chosen once, here, and the object keeps it even if IPv4 comes back later. When
  // neither family is reachable, the IPv6 object is returned.
  if (object && object->currentReachabilityStatus() == NotReachable) {
    sockaddr_storage v6 = ZeroAddress(AF_INET6);
    object = reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&v6));
  }
  return object;
}

std::shared_ptr<CoreReachability> CoreReachability::reachabilityForLocalWiFi() {
  sockaddr_storage target = ZeroAddress(AF_INET);
  auto& v4 = reinterpret_cast<sockaddr_in&>(target);
  v4.sin_addr.s_addr = htonl(0xA9FE0000u);  // 169.254.0.0
  return std::shared_ptr<CoreReachability>(new CoreReachability(target, true));
}

int CoreReachability::getCacheReachabilityStatus(bool refresh) {
  if (refresh) {
    // A refresh uses a temporary object whose notifier is not started, and returns the local
    // value, since another thread may overwrite the cache right after the store.
    auto object = reachabilityForInternetConnection();
    const int status = object ? object->currentReachabilityStatus() : NotReachable;
    g_cached_status.store(status, std::memory_order_relaxed);
    return status;
  }
  return g_cached_status.load(std::memory_order_relaxed);
}

// The order of the tests matters: WWAN is decided before ConnectionRequired, so a mobile link that
// still needs a connection counts as WWAN. Reachable with ConnectionRequired and
// ConnectionOnTraffic gives ReachableViaWiFi, because the connection comes up by itself; adding
// InterventionRequired turns that into NotReachable.
int CoreReachability::StatusForFlags(uint32_t flags) {
  if (!(flags & kReachabilityFlagReachable)) return NotReachable;
  if (flags & kReachabilityFlagIsWWAN) return ReachableViaWWAN;
  if (!(flags & kReachabilityFlagConnectionRequired)) return ReachableViaWiFi;
  if ((flags & (kReachabilityFlagConnectionOnDemand | kReachabilityFlagConnectionOnTraffic)) &&
      !(flags & kReachabilityFlagInterventionRequired)) {
    return ReachableViaWiFi;
  }
  return NotReachable;
}

int CoreReachability::LocalWiFiStatusForFlags(uint32_t flags) {
  const uint32_t both = kReachabilityFlagReachable | kReachabilityFlagIsDirect;
  // Comparing with the whole mask demands both bits; testing for nonzero would accept either one
  // alone.
  return (flags & both) == both ? ReachableViaWiFi : NotReachable;
}

int CoreReachability::AddChangeObserver(ChangeObserver observer) {
  Observers& observers = GetObservers();
  std::lock_guard<std::mutex> lock(observers.mutex);
  const int id = observers.next_id++;
  observers.list.emplace(id, std::move(observer));
  return id;
}

// An unknown id is ignored. OnChange() works on a copy, so an observer removed during a delivery
// can still get that one call.
void CoreReachability::RemoveChangeObserver(int id) {
  Observers& observers = GetObservers();
  std::lock_guard<std::mutex> lock(observers.mutex);
  observers.list.erase(id);
}

bool CoreReachability::CorestartNotifier() {
  // The listener is created once and reused, so the notifier can be started again after a stop.
  if (!listener_) listener_ = std::make_unique<NetworkChangeListener>([this] { OnChange(); });
  return listener_->Start();
}

void CoreReachability::CorestopNotifier() {
  if (listener_) listener_->Stop();
}

int CoreReachability::currentReachabilityStatus() const {
  uint32_t flags = 0;
  // Flags that cannot be read count as no reachability.
  if (!GetReachabilityFlags(target_, &flags)) return NotReachable;
  return local_wifi_ref_ ? LocalWiFiStatusForFlags(flags) : StatusForFlags(flags);
}

bool CoreReachability::connectionRequired() const {
  uint32_t flags = 0;
  if (!GetReachabilityFlags(target_, &flags)) return false;
  return (flags & kReachabilityFlagConnectionRequired) != 0;
}

// The cache is written first, so an observer that asks for the cached status sees one at least as
// new as this change. The observers are copied under the lock and called without it, because one
// that adds or removes observers would otherwise block on the same mutex.
void CoreReachability::OnChange() {
  g_cached_status.store(currentReachabilityStatus(), std::memory_order_relaxed);
  std::vector<ChangeObserver> copy;
  {
    Observers& observers = GetObservers();
    std::lock_guard<std::mutex> lock(observers.mutex);
    for (const auto& entry : observers.list) copy.push_back(entry.second);
  }
  for (const ChangeObserver& observer : copy) {
    observer(kNetworkReachabilityChangedNotification, *this);
  }
}
