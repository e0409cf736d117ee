/*
 * Start() opens a netlink socket and a pipe and gives both to a thread in Run(), which sleeps in
 * poll() until one of them has input. Stop() writes a byte to the pipe to end that loop, joins the
 * thread and only then closes the descriptors. The mutex guards the thread handle and the
 * descriptors; the callback runs without it.
 */
#include "platform/network/network_change_listener.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform::network {
namespace {

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

NetworkChangeListener::NetworkChangeListener(std::function<void()> on_change)
    : on_change_(std::move(on_change)) {}

NetworkChangeListener::~NetworkChangeListener() { Stop(); }

bool NetworkChangeListener::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A joinable thread counts as started, so a repeated call opens nothing new.
  if (thread_.joinable()) return true;
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return false;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups =
      RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      pipe2(stop_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(fd);
    stop_pipe_[0] = stop_pipe_[1] = -1;
    return false;
  }
  netlink_fd_ = fd;
  thread_ = std::thread(&NetworkChangeListener::Run, this, netlink_fd_, stop_pipe_[0]);
  return true;
}

void NetworkChangeListener::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    const char byte = 1;
    while (write(stop_pipe_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    // Moving the handle out lets the join happen without the mutex; a callback that calls
    // IsRunning() would otherwise deadlock with this wait.
    thread = std::move(thread_);
  }
  thread.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // Run() uses these descriptors until it returns, so they are closed only after the join.
  CloseFd(&netlink_fd_);
  CloseFd(&stop_pipe_[0]);
  CloseFd(&stop_pipe_[1]);
}

bool NetworkChangeListener::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return thread_.joinable();
}

void NetworkChangeListener::Run(int netlink_fd, int stop_fd) {
  char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {netlink_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe is checked first, so a stop wins over messages that are already waiting.
    if (fds[0].revents != 0) return;
    if (fds[1].revents & (POLLERR | POLLNVAL)) return;
    bool changed = false;
    // Empties the non-blocking socket before calling back: three queued messages lead to one
    // callback.
    for (;;) {
      ssize_t got = recv(netlink_fd, buffer, sizeof(buffer), 0);
      if (got > 0) {
        changed = true;
        continue;
      }
      // ENOBUFS: messages were lost, which still means something changed.
      if (got < 0 && errno == ENOBUFS) {
        changed = true;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    if (changed && on_change_) on_change_();
  }
}

}  // namespace platform::network
