// Watches whether the network can be reached at all (the zero IPv4 address)
// and tells its delegate the reachability flags after each change, on the
// queue of the thread that started watching. Flags are those of
// platform/network: 2 reachable, 4 connection required.
#ifndef LEGACYIM_SERVICE_QUORVELNETWORKSTATUS_H_
#define LEGACYIM_SERVICE_QUORVELNETWORKSTATUS_H_

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/dispatch/queue.h"
#include "platform/network/network_change_listener.h"

class QuorvelNetworkStatusDelegate {
 public:
  virtual ~QuorvelNetworkStatusDelegate() = default;
  virtual void reachabilityDidChange(uint32_t flags) = 0;
};

class QuorvelNetworkStatus {
 public:
  static QuorvelNetworkStatus& sharedInstance();

  // Keeps |delegate| weakly. Starting again while watching keeps the watch.
  void startMonitoringWithDelegate(std::weak_ptr<QuorvelNetworkStatusDelegate> delegate);
  // No report reaches the delegate after this returns.
  void stopMonitoring();
  bool isMonitoring() const;

  // The current flags; 0 while not watching or when they cannot be read.
  uint32_t connectionFlags() const;
  // Needs the reachable bit: "connection required" alone is no connection.
  bool isConnectionAvailable() const;
  // Reads the flags and tells the delegate, unless they are 0.
  void refreshReachability();

 private:
  QuorvelNetworkStatus();

  void OnChange(uint64_t generation);

  mutable std::mutex mutex_;
  std::weak_ptr<QuorvelNetworkStatusDelegate> delegate_;
  sockaddr_storage target_{};
  // The watch; shared by every user of the monitor, absent while stopped.
  std::unique_ptr<platform::network::NetworkChangeListener> reference_;
  platform::dispatch::Queue* queue_ = nullptr;
  // Bumped by each stop, so a report already posted is dropped.
  uint64_t generation_ = 0;
  bool watching_ = false;
};

#endif  // LEGACYIM_SERVICE_QUORVELNETWORKSTATUS_H_
