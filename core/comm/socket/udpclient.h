// Datagrams to one IPv4 destination, sent in order by a worker thread that
// otherwise waits for incoming datagrams on the same socket. SendAsync only
// queues and wakes the worker; the sink hears everything on the worker.
#ifndef CORE_COMM_SOCKET_UDPCLIENT_H_
#define CORE_COMM_SOCKET_UDPCLIENT_H_

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/comm/socket/unix_socket.h"
#include "core/comm/thread/mutex.h"
#include "core/comm/thread/thread.h"
#include "core/comm/unix/socket/socketbreaker.h"
#include "core/comm/unix/socket/socketselect.h"

class UdpClient;

class IAsyncUdpClientEvent {
 public:
  virtual ~IAsyncUdpClientEvent() {}
  virtual void OnError(UdpClient* _this, int errcode) = 0;
  virtual void OnDataReceived(UdpClient* _this, const void* buf, size_t len) = 0;
  virtual void OnDataSent(UdpClient* _this) = 0;
};

class UdpClient {
 public:
  // The sink is not owned and must not destroy the client from its calls.
  UdpClient(const std::string& ip, int port, IAsyncUdpClientEvent* event);
  ~UdpClient();

  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  void SendAsync(void* buf, size_t len);
  bool HasBufferToSend();
  void SetIpPort(const std::string& ip, int port);

 private:
  void __InitSocket(const std::string& ip, int port);
  void __RunLoop();
  // 0 time-out, -1 failure, -2 breaker, else the bytes moved.
  int __DoSelect(bool _bReadSet, bool _bWriteSet, void* buf, size_t len, int& errcode, int timeout);

  SOCKET fd_socket_;
  sockaddr_in addr_;
  std::atomic<IAsyncUdpClientEvent*> event_;
  SocketBreaker breaker_;
  SocketSelect selector_;
  Thread* thread_;
  std::list<AutoBuffer> list_buffer_;
  Mutex mutex_;
  // Under mutex_: whether the worker will still look at the queue. It drops
  // to false only at the worker's last look, so a send either lands before
  // that look or starts a new run.
  bool worker_active_;
  // Under mutex_: datagrams accepted so far; tells the worker whether a send
  // came in while it reported an error.
  uint64_t accepted_count_;
};

#endif  // CORE_COMM_SOCKET_UDPCLIENT_H_
