// Reachability of a network target and the process-wide cached status the
// core reads for its network type. The cache is filled when the program is
// loaded, by change callbacks and by a refresh on network change.
#ifndef PLATFORM_NETWORK_CORE_REACHABILITY_H_
#define PLATFORM_NETWORK_CORE_REACHABILITY_H_

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/network/network_change_listener.h"

// Posted to the change observers, with the object whose status changed.
inline constexpr char kNetworkReachabilityChangedNotification[] =
    "kNetworkReachabilityChangedNotification";

class CoreReachability : public std::enable_shared_from_this<CoreReachability> {
 public:
  enum NetworkStatus {
    NotReachable = 0,
    ReachableViaWiFi = 1,
    ReachableViaWWAN = 2,
  };

  using ChangeObserver = std::function<void(const char* name, CoreReachability& object)>;

  static std::shared_ptr<CoreReachability> reachabilityWithHostName(const std::string& host_name);
  static std::shared_ptr<CoreReachability> reachabilityWithAddress(const sockaddr* address);
  // Watches 0.0.0.0, or :: when the IPv4 zero address is unreachable.
  static std::shared_ptr<CoreReachability> reachabilityForInternetConnection();
  // Watches the link-local network 169.254.0.0 with the local Wi-Fi rule.
  static std::shared_ptr<CoreReachability> reachabilityForLocalWiFi();

  // Without |refresh| the cached status; with it, the status of a new internet
  // reachability object, which is also stored in the cache.
  static int getCacheReachabilityStatus(bool refresh);

  // Status rules over reachability flags (values of platform::network::ReachabilityFlag).
  static int StatusForFlags(uint32_t flags);
  static int LocalWiFiStatusForFlags(uint32_t flags);

  // Observers of kNetworkReachabilityChangedNotification; called on the
  // listener thread. Returns an id for RemoveChangeObserver.
  static int AddChangeObserver(ChangeObserver observer);
  static void RemoveChangeObserver(int id);

  ~CoreReachability();

  CoreReachability(const CoreReachability&) = delete;
  CoreReachability& operator=(const CoreReachability&) = delete;

  // Starts or stops change callbacks; start tells whether both the
  // subscription and the callback thread came up.
  bool CorestartNotifier();
  void CorestopNotifier();

  int currentReachabilityStatus() const;
  bool connectionRequired() const;

  const sockaddr_storage& target() const { return target_; }
  bool localWiFiRef() const { return local_wifi_ref_; }

 private:
  CoreReachability(const sockaddr_storage& target, bool local_wifi);

  void OnChange();

  sockaddr_storage target_;
  bool local_wifi_ref_;
  std::unique_ptr<platform::network::NetworkChangeListener> listener_;
};

#endif  // PLATFORM_NETWORK_CORE_REACHABILITY_H_
