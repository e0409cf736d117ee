// Watches rtnetlink for link, address and route changes on a thread of its
// own and calls back once per burst of kernel messages.
#ifndef PLATFORM_NETWORK_NETWORK_CHANGE_LISTENER_H_
#define PLATFORM_NETWORK_NETWORK_CHANGE_LISTENER_H_

#include <functional>
#include <mutex>
#include <thread>

namespace platform::network {

class NetworkChangeListener {
 public:
  explicit NetworkChangeListener(std::function<void()> on_change);
  ~NetworkChangeListener();

  NetworkChangeListener(const NetworkChangeListener&) = delete;
  NetworkChangeListener& operator=(const NetworkChangeListener&) = delete;

  // Opens the netlink subscription and starts the thread; false when either
  // step failed (nothing is left running then).
  bool Start();
  // Stops and joins the thread; the callback is not called afterwards.
  void Stop();
  bool IsRunning() const;

 private:
  void Run(int netlink_fd, int stop_fd);

  std::function<void()> on_change_;
  mutable std::mutex mutex_;
  std::thread thread_;
  int netlink_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
};

}  // namespace platform::network

#endif  // PLATFORM_NETWORK_NETWORK_CHANGE_LISTENER_H_
