// One non-blocking TCP client socket driven through connect, read and write
// inside its owner's poll loop. Each round the owner calls PreSelect on every
// state machine, polls with the smallest TimeLeft, then calls AfterSelect;
// the subclass hears of every step through the protected hooks. Lines the
// state machine logs are merged into the owner's pending statement.
#ifndef CORE_COMM_SOCKET_TCPCLIENT_FSM_H_
#define CORE_COMM_SOCKET_TCPCLIENT_FSM_H_

#include <sys/socket.h>

#include <cstdint>

#include "core/comm/autobuffer.h"
#include "core/comm/socket/socket_address.h"
#include "core/comm/socket/unix_socket.h"
#include "core/comm/unix/socket/socketselect.h"
#include "core/log/qlogger.h"

class TcpClientFSM {
 public:
  enum TSocketStatus {
    EStart = 0,
    EConnecting = 1,
    EReadWrite = 2,
    EEnd = 3,
  };

  static constexpr int kNoTimeLimit = 2147483647;

  explicit TcpClientFSM(const sockaddr* addr);
  explicit TcpClientFSM(const socket_address& addr);
  virtual ~TcpClientFSM();

  TcpClientFSM(const TcpClientFSM&) = delete;
  TcpClientFSM& operator=(const TcpClientFSM&) = delete;

  void RequestSend() { request_send_ = true; }

  virtual void PreSelect(SocketSelect& sel, QLogger& log);
  virtual void AfterSelect(SocketSelect& sel, QLogger& log);
  virtual int TimeLeft() const;

  // Closes the socket; reports the end to the subclass only with |notify|
  // and only when the connection had not already ended on its own.
  void Close(bool notify = true);

  TSocketStatus Status() const { return status_; }
  int Error() const { return error_; }
  SOCKET Socket() const { return sock_; }
  // The owner sets INVALID_SOCKET to take the socket over.
  void SetSocket(SOCKET sock) { sock_ = sock; }
  const socket_address& Address() const { return addr_; }
  const char* IP() const { return addr_.ip(); }
  uint16_t Port() const { return addr_.port(); }
  bool IsRemoteClose() const { return remote_close_; }
  int ConnectRtt() const { return static_cast<int>(end_connecttime_ - start_connecttime_); }

 protected:
  virtual void PreConnectSelect(SocketSelect& sel, QLogger& log);
  virtual void AfterConnectSelect(const SocketSelect& sel, QLogger& log);
  virtual void PreReadWriteSelect(SocketSelect& sel, QLogger& log);
  virtual void AfterReadWriteSelect(const SocketSelect& sel, QLogger& log);

  virtual int ConnectTimeLeft() const { return kNoTimeLimit; }
  virtual int ReadWriteTimeLeft() const { return kNoTimeLimit; }
  virtual int ConnectTimeoutLimit() const { return kNoTimeLimit; }
  virtual int ReadWriteTimeoutLimit() const { return kNoTimeLimit; }

  virtual void _OnCreate() = 0;
  virtual void _OnConnect() = 0;
  virtual void _OnConnected(int rtt) = 0;
  virtual void _OnRecv(AutoBuffer& recv_buff, ssize_t recv_len) = 0;
  virtual void _OnRequestSend(AutoBuffer& /*send_buff*/) {}
  virtual void _OnSend(AutoBuffer& send_buff, ssize_t send_len) = 0;
  virtual void _OnClose(TSocketStatus last_status, int error, bool remote_close) = 0;

  TSocketStatus status_ = EStart;
  TSocketStatus last_status_ = EStart;
  int error_ = 0;
  bool remote_close_ = false;
  bool request_send_ = false;
  socket_address addr_;
  SOCKET sock_ = INVALID_SOCKET;
  uint64_t start_connecttime_ = 0;
  uint64_t end_connecttime_ = 0;
  AutoBuffer m_send_buf;
  AutoBuffer m_recv_buf;
};

#endif  // CORE_COMM_SOCKET_TCPCLIENT_FSM_H_
