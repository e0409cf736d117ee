/*
 * Drives ProxyTest over real loopback sockets against a scripted proxy that runs on its own
 * thread. A test builds a ScriptedProxy, describes it in a ProxyInfo, calls ProxyIsAvailable on
 * the test thread and compares the verdict with what the proxy recorded. Name lookups go to
 * FakeResolve, so the results do not depend on the machine's DNS. The recorded strings are shared
 * between the two threads under a mutex, the counters as atomics.
 */
#include "core/stn/src/proxy_test.h"

#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/socket/testing/socket_io.h"
#include "core/comm/socket/testing/tcp_loopback_pair.h"
#include "tests/support/log_capture.h"

namespace {

using core::app::ProxyInfo;
using core::stn::ProxyTest;

constexpr int kIoTimeoutMs = 20000;  // generous: only a broken test waits this long

// One-connection proxy on 127.0.0.1: an optional SOCKS5 handshake without
// authentication, then it reads the HTTP request head and answers |reply|
// itself. With |endless| it keeps sending filler until the client goes away.
class ScriptedProxy {
 public:
  struct Options {
    bool socks5 = false;
    std::string reply;
    std::string endless;  // repeated after the reply while the client reads
  };

  // The listener and the stop pipe are set up before the thread starts, so Run finds them ready,
  // and port_ does not change afterwards, which lets port() read it without a lock.
  explicit ScriptedProxy(Options options) : options_(std::move(options)) {
    listener_ = testing_support::ListenLoopback(&port_);
    if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { Run(); });
  }
  // The byte in the stop pipe ends whatever wait the thread is in, as the I/O helpers are given
  // the pipe's read end. The join has to come before the closes, or the thread could still be
  // using a descriptor that has been closed and reused.
  ~ScriptedProxy() {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }

  uint16_t port() const { return port_; }
  int connections() const { return connections_; }
  size_t sent() const { return sent_; }
  std::string request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
  }
  std::string socks_target() {
    std::lock_guard<std::mutex> lock(mutex_);
    return socks_target_;
  }

 private:
  bool Wait(int fd, short events) {
    return testing_support::WaitFor(fd, events, kIoTimeoutMs, stop_[0]);
  }
  bool ReadExact(int fd, std::string& out, size_t n) {
    return testing_support::ReadExact(fd, out, n, kIoTimeoutMs, stop_[0]);
  }
  bool WriteAll(int fd, const std::string& bytes) {
    return testing_support::WriteAll(fd, bytes, kIoTimeoutMs, stop_[0], &sent_);
  }

  // Accepts at most one client, so connections_ ends as 0 or 1. If the stop pipe ends the wait
  // first, nothing is recorded.
  void Run() {
    if (!Wait(listener_, POLLIN)) return;
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    ++connections_;
    Serve(client);
    close(client);
  }

  void Serve(int client) {
    if (options_.socks5) {
      // ReadExact appends to its string. For the greeting 05 01 00 the first two bytes give a
      // method count of 1, so one more byte is read; the answer 05 00 picks "no authentication".
      std::string greeting;
      if (!ReadExact(client, greeting, 2) ||
          !ReadExact(client, greeting, static_cast<uint8_t>(greeting[1])) ||
          !WriteAll(client, std::string("\x05\x00", 2))) {
        return;
      }
      std::string req;
      // Four bytes of fixed header, then six for an IPv4 address and port; another address type
      // ends the session. The port is in network order at bytes 8 and 9: 00 50 gives 80.
      if (!ReadExact(client, req, 4) || req[3] != 0x01 || !ReadExact(client, req, 6)) return;
      char ip[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, req.data() + 4, ip, sizeof(ip));
      int port = (static_cast<uint8_t>(req[8]) << 8) | static_cast<uint8_t>(req[9]);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        socks_target_ = std::string(ip) + ":" + std::to_string(port);
      }
      if (!WriteAll(client, std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10))) return;
    }
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (!ReadExact(client, head, 1)) return;
    }
    {
      // Stored before the reply goes out, so a test that has received an answer also finds the
      // request.
      std::lock_guard<std::mutex> lock(mutex_);
      request_ = head;
    }
    if (!WriteAll(client, options_.reply)) return;
    // Ends when a write fails, because the client closed or the destructor signalled the stop
    // pipe.
    while (!options_.endless.empty() && WriteAll(client, options_.endless)) {
    }
  }

  Options options_;
  int listener_ = -1;
  uint16_t port_ = 0;
  int stop_[2];
  std::mutex mutex_;
  std::string request_;
  std::string socks_target_;
  std::atomic<int> connections_{0};
  std::atomic<size_t> sent_{0};
  std::thread thread_;
};

// Maps names of the test to loopback IPs; never asks the system.
std::vector<std::string> FakeResolve(const std::string& host) {
  if (host == "proxy.test") return {"127.0.0.1"};
  // Not dialled by the tests: connections go to the proxy on loopback, and the SOCKS5 test expects
  // this address in the proxy's record.
  if (host == "target.test") return {"10.20.30.40"};
  return {};
}

ProxyInfo HttpProxy(uint16_t port, const std::string& user = "", const std::string& pwd = "") {
  return ProxyInfo(core::app::kProxyHttp, "", "127.0.0.1", port, user, pwd);
}

// The empty reply still expects a recorded request, since Serve reads the whole head before it
// closes the connection.
TEST(ProxyTestThreads, HttpProxyAnswerDecides) {
  struct Case {
    const char* name;
    std::string reply;
    bool available;
  };
  const std::vector<Case> cases = {
      {"ok", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", true},
      {"ok without body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true},
      {"redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", false},
      {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", false},
      {"proxy auth", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", false},
      {"garbage", "SSH-2.0-hello\r\n\r\n", false},
      {"closed at once", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedProxy proxy({false, c.reply, ""});
    ProxyTest test(FakeResolve);
    EXPECT_EQ(c.available, test.ProxyIsAvailable(HttpProxy(proxy.port()), "target.test", {}));
    // One connection to the proxy, carrying the absolute target.
    EXPECT_EQ(1, proxy.connections());
    EXPECT_EQ(0u, proxy.request().find("GET http://target.test HTTP/1.1\r\n"));
    EXPECT_NE(std::string::npos, proxy.request().find("Host: target.test\r\n"));
    EXPECT_NE(std::string::npos, proxy.request().find("User-Agent: Ombrixa\r\n"));
  }
}

// The expected value is the base64 form of user, colon and password: 12 bytes become 16 characters
// without padding. The log must not show the password either.
TEST(ProxyTestThreads, ProxyAuthorizationOnlyWithUserAndPassword) {
  struct Case {
    std::string user;
    std::string pwd;
    std::string header;  // empty: none expected
  };
  const std::vector<Case> cases = {
      {"alice", "s3cret", "Proxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n"},
      {"alice", "", ""},
      {"", "s3cret", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + "/" + c.pwd);
    LogCapture log;
    ScriptedProxy proxy({false, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""});
    ProxyTest test(FakeResolve);
    EXPECT_TRUE(test.ProxyIsAvailable(HttpProxy(proxy.port(), c.user, c.pwd), "target.test", {}));
    if (c.header.empty()) {
      EXPECT_EQ(std::string::npos, proxy.request().find("Proxy-Authorization"));
    } else {
      EXPECT_NE(std::string::npos, proxy.request().find(c.header));
    }
    if (!c.pwd.empty()) {
      EXPECT_FALSE(log.Contains(c.pwd));
    }
  }
}

// An empty ip with a host name forces the lookup through the resolver. The second call fails at
// that lookup, so it does not matter that the proxy has already served its one client.
TEST(ProxyTestThreads, ProxyHostIsResolvedWhenNoIpIsGiven) {
  ScriptedProxy proxy({false, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""});
  ProxyTest test(FakeResolve);
  ProxyInfo info(core::app::kProxyHttp, "proxy.test", "", proxy.port(), "", "");
  EXPECT_TRUE(test.ProxyIsAvailable(info, "target.test", {}));

  LogCapture log;
  ProxyInfo unknown(core::app::kProxyHttp, "nowhere.test", "", proxy.port(), "", "");
  EXPECT_FALSE(test.ProxyIsAvailable(unknown, "target.test", {}));
  EXPECT_TRUE(log.Contains("dns proxy host error, host:nowhere.test"));
}

// The tunnel target is the address from FakeResolve with port 80. Inside the tunnel the request
// line has a plain path, unlike the absolute URL sent to an HTTP proxy.
TEST(ProxyTestThreads, Socks5RacesTheTestHostUnconverted) {
  ScriptedProxy proxy({true, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""});
  ProxyTest test(FakeResolve);
  ProxyInfo info(core::app::kProxySocks5, "", "127.0.0.1", proxy.port(), "", "");
  EXPECT_TRUE(test.ProxyIsAvailable(info, "target.test", {}));
  EXPECT_EQ("10.20.30.40:80", proxy.socks_target());
  EXPECT_EQ(0u, proxy.request().find("GET / HTTP/1.1\r\n"));
}

// One proxy serves all cases because none may reach it. Its thread is still waiting for a client
// at the end and is released by the destructor.
TEST(ProxyTestThreads, UnusableParametersFailWithoutTraffic) {
  ScriptedProxy proxy({false, "HTTP/1.1 200 OK\r\n\r\n", ""});
  ProxyTest test(FakeResolve);
  struct Case {
    const char* name;
    ProxyInfo info;
    std::string test_host;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"tunnel without port", ProxyInfo(core::app::kProxyHttpTunel, "", "127.0.0.1", 0, "", ""),
       "target.test", "parameter is invalid"},
      {"no test host", HttpProxy(proxy.port()), "", "parameter is invalid"},
      {"test host unknown",
       ProxyInfo(core::app::kProxySocks5, "", "127.0.0.1", proxy.port(), "", ""), "nowhere.test",
       "dns test_host error, host:nowhere.test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_FALSE(test.ProxyIsAvailable(c.info, c.test_host, {}));
    EXPECT_TRUE(log.Contains(c.log));
  }
  EXPECT_EQ(0, proxy.connections());
}

// The replies never finish: the body announces almost a terabyte, the chunk 0xFFFFFFFF bytes,
// about 4 GiB. The 32 MiB bound is 512 times kMaxBodyBytes, which leaves ample room for data
// sitting in socket buffers.
TEST(ProxyTestThreads, HostileProxyCannotGrowTheAnswerWithoutEnd) {
  struct Case {
    const char* name;
    std::string reply;
    std::string endless;
    bool available;
  };
  const std::vector<Case> cases = {
      // The status line was read: its code stands.
      {"endless head", "HTTP/1.1 200 OK\r\n", "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n",
       true},
      {"endless body", "HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\n",
       std::string(4096, 'b'), true},
      {"endless chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n",
       std::string(4096, 'c'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedProxy proxy({false, c.reply, c.endless});
    ProxyTest test(FakeResolve);
    EXPECT_EQ(c.available, test.ProxyIsAvailable(HttpProxy(proxy.port()), "target.test", {}));
    // What the proxy got out is what the test read plus the socket buffers.
    EXPECT_LT(proxy.sent(), 32u * 1024 * 1024);
  }
}

}  // namespace
