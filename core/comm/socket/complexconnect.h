// Races TCP connects to a list of addresses: attempts start one after another
// at a fixed interval, a few at a time, and the first one that is connected
// (and, where the observer asks for it, verified by an exchange of data) wins.
// Through a proxy every attempt first opens an HTTP CONNECT tunnel or runs
// the SOCKS5 handshake.
#ifndef CORE_COMM_SOCKET_COMPLEXCONNECT_H_
#define CORE_COMM_SOCKET_COMPLEXCONNECT_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/comm/socket/socket_address.h"
#include "core/comm/socket/tcpclient_fsm.h"
#include "core/comm/unix/socket/socketbreaker.h"

// The caller's view of every attempt; called on the racing thread.
class MComplexConnect {
 public:
  virtual ~MComplexConnect() {}

  virtual void OnCreated(unsigned int /*index*/, const socket_address& /*addr*/, int /*sock*/) {}
  virtual void OnConnect(unsigned int /*index*/, const socket_address& /*addr*/, int /*sock*/) {}
  virtual void OnConnected(unsigned int /*index*/, const socket_address& /*addr*/, int /*sock*/,
                           int /*error*/, int /*rtt*/) {}

  // True: the attempt may only win once OnVerifyRecv accepted an answer.
  virtual bool OnShouldVerify(unsigned int /*index*/, const socket_address& /*addr*/) {
    return false;
  }
  virtual bool OnVerifySend(unsigned int /*index*/, const socket_address& /*addr*/, int /*sock*/,
                            AutoBuffer& /*send_buf*/) {
    return true;
  }
  // Gets everything received so far; the first call decides.
  virtual bool OnVerifyRecv(unsigned int /*index*/, const socket_address& /*addr*/, int /*sock*/,
                            const AutoBuffer& /*recv_buf*/) {
    return true;
  }
  virtual void OnVerifyTimeout(int /*elapsed_ms*/) {}

  virtual void OnFinished(unsigned int /*index*/, const socket_address& /*addr*/, int /*sock*/,
                          int /*error*/, int /*conn_rtt*/, int /*conn_totalcost*/,
                          int /*complex_totalcost*/) {}
};

enum TCheckStatus {
  CheckInit = 0,
  ProxyStart = 1,
  HttpTunnelWaitReply = 2,
  Socks5WaitMethod = 3,
  Socks5SendAuth = 4,
  Socks5WaitAuth = 5,
  Socks5SendConnect = 6,
  Socks5WaitConnect = 7,
  ProxyVerify = 8,
  CheckOK = 9,
  CheckFail = 10,
};

// One plain attempt: TCP connect, then the observer's verification if wanted.
class ConnectCheckFSM : public TcpClientFSM {
 public:
  ConnectCheckFSM(const socket_address& addr, unsigned int connect_timeout, unsigned int index,
                  MComplexConnect* observer);

  TCheckStatus CheckStatus() const { return check_status_; }
  uint64_t CheckFinishTime() const { return check_finish_time_; }
  unsigned int Index() const { return index_; }
  uint64_t ConnectStartTime() const { return start_connecttime_; }
  // Received bytes no check consumed: what a server sent through a tunnel in
  // the same read as the proxy's reply.
  const AutoBuffer& UnreadData() const { return m_recv_buf; }

 protected:
  int ConnectTimeLeft() const override;
  int ReadWriteTimeLeft() const override;
  int ConnectTimeoutLimit() const override;
  int ReadWriteTimeoutLimit() const override;

  void _OnCreate() override;
  void _OnConnect() override;
  void _OnConnected(int rtt) override;
  void _OnRecv(AutoBuffer& recv_buf, ssize_t recv_len) override;
  void _OnRequestSend(AutoBuffer& send_buf) override;
  void _OnSend(AutoBuffer& send_buf, ssize_t send_len) override;
  void _OnClose(TSocketStatus last_status, int error, bool remote_close) override;

  // Starts the verification of a connection that now carries the traffic.
  bool ShouldVerify(const socket_address& addr) const;

  unsigned int connect_timeout_;
  unsigned int index_;
  MComplexConnect* observer_;
  TCheckStatus check_status_;
  uint64_t check_finish_time_ = 0;
};

// An attempt through a proxy (the TCP address is the proxy's): the proxy's
// handshake first, then the verification with the target.
class ConnectProxyCheckFSM : public ConnectCheckFSM {
 protected:
  ConnectProxyCheckFSM(const socket_address& proxy_addr, const socket_address& target_addr,
                       const std::string& proxy_username, const std::string& proxy_pwd,
                       unsigned int connect_timeout, unsigned int index, MComplexConnect* observer);

  void _OnConnected(int rtt) override;

  // The hooks in ProxyVerify: the observer's exchange with the target.
  void VerifySend(AutoBuffer& send_buf);
  void VerifyRecv(AutoBuffer& recv_buf);

  socket_address target_addr_;
  std::string proxy_username_;
  std::string proxy_pwd_;
};

// An attempt through an HTTP proxy: CONNECT tunnel first, then verification.
class ConnectHttpTunelCheckFSM : public ConnectProxyCheckFSM {
 public:
  ConnectHttpTunelCheckFSM(const socket_address& proxy_addr, const socket_address& target_addr,
                           const std::string& proxy_username, const std::string& proxy_pwd,
                           unsigned int connect_timeout, unsigned int index,
                           MComplexConnect* observer);

 protected:
  void _OnRecv(AutoBuffer& recv_buf, ssize_t recv_len) override;
  void _OnRequestSend(AutoBuffer& send_buf) override;
};

// An attempt through a SOCKS5 proxy (RFC 1928, RFC 1929), then verification.
class ConnectSocks5CheckFSM : public ConnectProxyCheckFSM {
 public:
  ConnectSocks5CheckFSM(const socket_address& proxy_addr, const socket_address& target_addr,
                        const std::string& proxy_username, const std::string& proxy_pwd,
                        unsigned int connect_timeout, unsigned int index,
                        MComplexConnect* observer);

 protected:
  void _OnRecv(AutoBuffer& recv_buf, ssize_t recv_len) override;
  void _OnRequestSend(AutoBuffer& send_buf) override;
};

class ComplexConnect {
 public:
  enum ProxyType { kProxyNone = 0, kProxyHttpTunel = 1, kProxySocks5 = 2 };

  ComplexConnect(unsigned int timeout, unsigned int interval);
  ComplexConnect(unsigned int timeout, unsigned int interval, unsigned int error_interval,
                 unsigned int max_connect);
  ~ComplexConnect() {}

  // The winning socket, connected and non-blocking and now the caller's, or -1.
  // |errcode| becomes 1 while every failure was a time-out, refusal or host
  // down, and -1 once another error was seen.
  int ConnectImpatient(const std::vector<socket_address>& addrs, SocketBreaker& breaker,
                       int& errcode, MComplexConnect* observer = nullptr, int proxy_type = 0,
                       const socket_address* proxy_addr = nullptr,
                       const std::string& proxy_username = "", const std::string& proxy_pwd = "");

  unsigned int TryCount() const { return trycount_; }
  int Index() const { return index_; }
  int IndexRtt() const { return index_conn_rtt_; }
  int IndexTotalCost() const { return index_conn_totalcost_; }
  int TotalCost() const { return totalcost_; }
  // Bytes the winner already read that are the caller's: a server that speaks
  // first may have sent them with the proxy's reply. The caller's first read
  // goes on from them.
  const AutoBuffer& UnreadData() const { return unread_; }

 private:
  unsigned int timeout_;
  unsigned int interval_;
  unsigned int error_interval_;
  unsigned int max_connect_;

  unsigned int trycount_ = 0;
  int index_ = -1;
  int index_conn_rtt_ = 0;
  int index_conn_totalcost_ = 0;
  int totalcost_ = 0;
  AutoBuffer unread_;
};

#endif  // CORE_COMM_SOCKET_COMPLEXCONNECT_H_
