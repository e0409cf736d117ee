/*
 * Checks ComplexConnect against real sockets on the loopback address, with no mock network. Echo
 * servers and the two proxies run on their own threads, while the race itself is started by a
 * blocking call in the test. A test sets up its peers, passes their addresses to ConnectImpatient,
 * then compares the result, the counters and the texts gathered by the observer, and finally sends
 * bytes through a winning socket. Servers listen before their thread starts, and their destructors
 * fire a stop pipe and join the thread, so they must outlive the traffic. What the server threads
 * record is shared with the test under a mutex or in an atomic.
 */
#include "core/comm/socket/complexconnect.h"

#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/socket/testing/socket_io.h"
#include "core/comm/time_utils.h"
#include "core/comm/unix/socket/socketbreaker.h"
#include "tests/support/log_capture.h"

namespace {

// The server threads use the same limit in poll, so a server that sees no traffic for this long
// leaves its loop even without a stop signal.
constexpr int kIoTimeoutMs = 20000;  // generous: only a broken test waits this long

bool WaitReadable(int fd, int timeout_ms) {
  return testing_support::WaitFor(fd, POLLIN, timeout_ms);
}
// The proxies call this repeatedly with one string and index into the whole message, so they
// depend on new bytes being appended to |out|.
bool ReadExact(int fd, std::string& out, size_t n) {
  return testing_support::ReadExact(fd, out, n, kIoTimeoutMs);
}
bool WriteAll(int fd, const std::string& bytes) {
  return testing_support::WriteAll(fd, bytes, kIoTimeoutMs);
}

// A stream socket bound to a loopback address on a free port.
class BoundSocket {
 public:
  // The port in the address stays 0, which makes bind pick a free one; getsockname then tells
  // which. The socket does not listen yet: a test that wants refused connects leaves it so, the
  // others call listen on fd().
  explicit BoundSocket(int family = AF_INET) : family_(family) {
    fd_ = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (family == AF_INET) {
      struct sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    } else {
      struct sockaddr_in6 a = {};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    // Large enough for either family; the family decides below which view of it holds the port.
    struct sockaddr_storage got = {};
    socklen_t len = sizeof(got);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&got), &len);
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&got)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&got)->sin6_port);
  }
  ~BoundSocket() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

  int fd() const { return fd_; }
  uint16_t port() const { return port_; }
  const char* ip() const { return family_ == AF_INET ? "127.0.0.1" : "::1"; }

 private:
  int family_;
  int fd_;
  uint16_t port_ = 0;
};

// Takes an address in text form, tried as IPv4 and then as IPv6. Returns a blocking, connected
// socket that the caller must close, or -1 when the text is neither form or the connect fails.
int ConnectTo(const std::string& ip, uint16_t port) {
  struct sockaddr_storage a = {};
  socklen_t len = 0;
  int family = AF_INET;
  // Both pointers view the same storage; |len| and |family| are set by whichever parse succeeds.
  auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
  auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
  if (inet_pton(AF_INET, ip.c_str(), &a4->sin_addr) == 1) {
    a4->sin_family = AF_INET;
    a4->sin_port = htons(port);
    len = sizeof(*a4);
  } else if (inet_pton(AF_INET6, ip.c_str(), &a6->sin6_addr) == 1) {
    family = AF_INET6;
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(port);
    len = sizeof(*a6);
  } else {
    return -1;
  }
  int fd = socket(family, SOCK_STREAM, IPPROTO_TCP);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A pipe that tells a server thread to stop.
class StopSignal {
 public:
  StopSignal() {
    // With both ends at -1 poll skips the entry, and the servers then end only through their time
    // limit or a closed connection.
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~StopSignal() {
    close(fds_[0]);
    close(fds_[1]);
  }
  // The byte is never read back, so the pipe stays readable: one call ends the current poll and
  // also those a server thread starts later, such as the one in Relay after a handshake.
  void Fire() { (void)!write(fds_[1], "x", 1); }
  int fd() const { return fds_[0]; }

 private:
  int fds_[2];
};

// Copies bytes both ways until one side closes or the test stops.
void Relay(int a, int b, const StopSignal& stop) {
  for (;;) {
    // Slots 0 and 1 are the two peers, slot 2 is the stop pipe. Neither socket is closed here;
    // that is left to the caller.
    struct pollfd p[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    if (poll(p, 3, kIoTimeoutMs) <= 0 || p[2].revents != 0) return;
    for (int i = 0; i < 2; ++i) {
      // Hang-ups and errors count as well as data: they lead to recv, whose result of 0 or less
      // then ends the relay.
      if (p[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = recv(p[i].fd, buf, sizeof(buf), 0);
      if (n <= 0 || !WriteAll(i == 0 ? b : a, std::string(buf, static_cast<size_t>(n)))) return;
    }
  }
}

// Echoes every byte of every connection; one thread polls them all.
class EchoServer {
 public:
  // A server that speaks first writes |banner| on every connection it accepts.
  explicit EchoServer(int family = AF_INET, std::string banner = "")
      : listener_(family), banner_(std::move(banner)) {
    // Listening starts in the constructor, so a client may connect as soon as it returns; the
    // kernel queues the connection until Run accepts it.
    listen(listener_.fd(), 16);
    // Started in the body and not in the initialiser list, because |accepted_| is declared after
    // |thread_| and must exist before Run touches it.
    thread_ = std::thread([this] { Run(); });
  }
  ~EchoServer() {
    stop_.Fire();
    thread_.join();
  }
  uint16_t port() const { return listener_.port(); }
  const char* ip() const { return listener_.ip(); }
  int accepted() const { return accepted_.load(); }

 private:
  void Run() {
    std::vector<int> conns;
    for (;;) {
      // Rebuilt on every round: slot 0 is the stop pipe, slot 1 the listener, and the open
      // connections follow from slot 2.
      std::vector<struct pollfd> p = {{stop_.fd(), POLLIN, 0}, {listener_.fd(), POLLIN, 0}};
      for (int c : conns) p.push_back({c, POLLIN, 0});
      if (poll(p.data(), p.size(), kIoTimeoutMs) <= 0 || p[0].revents != 0) break;
      if (p[1].revents & POLLIN) {
        int c = accept(listener_.fd(), nullptr, nullptr);
        if (c >= 0) {
          conns.push_back(c);
          ++accepted_;
          // Sent before anything is read, so the client gets the banner without having asked for
          // it.
          if (!banner_.empty()) WriteAll(c, banner_);
        }
      }
      // Walks the polled set and not |conns|, which accept and the erase below change in the
      // meantime. A connection accepted in this round is not in |p| yet and gets its first poll in
      // the next one.
      for (size_t i = 2; i < p.size(); ++i) {
        if (p[i].revents == 0) continue;
        char buf[4096];
        ssize_t n = recv(p[i].fd, buf, sizeof(buf), 0);
        if (n <= 0 || !WriteAll(p[i].fd, std::string(buf, static_cast<size_t>(n)))) {
          close(p[i].fd);
          conns.erase(std::find(conns.begin(), conns.end(), p[i].fd));
        }
      }
    }
    for (int c : conns) close(c);
  }

  BoundSocket listener_;
  std::string banner_;
  StopSignal stop_;
  std::thread thread_;
  // Atomic because the test reads it while the server thread may be counting.
  std::atomic<int> accepted_{0};
};

// Waits for the target's first bytes; "" when none come.
std::string FirstBytes(int upstream) {
  if (!WaitReadable(upstream, kIoTimeoutMs)) return "";
  char buf[4096];
  // A single read is enough for the short banner used here. A closed connection or an error gives
  // the same empty string as a time-out.
  ssize_t n = recv(upstream, buf, sizeof(buf), 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// A loopback listener whose accept queue is full: new connects stay pending
// (the kernel drops their SYNs) and never complete.
class FullBacklogListener {
 public:
  FullBacklogListener() {
    // Nothing ever accepts, so finished connects pile up in the smallest queue that can be asked
    // for.
    listen(listener_.fd(), 0);
    // Adds connects until one is still unfinished after 500 ms, which shows that the queue is
    // full. If the first completes and the second hangs, the loop stops with two fillers. Should
    // all eight complete, full() stays false, and the tests assert on it before they go on.
    for (int i = 0; i < 8; ++i) {
      // Non-blocking, so connect returns at once and the poll below can measure whether it
      // completes.
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, IPPROTO_TCP);
      struct sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_port = htons(listener_.port());
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
      struct pollfd p = {fd, POLLOUT, 0};
      bool done = poll(&p, 1, 500) > 0;
      // Kept open until the destructor, so that the queue stays occupied for the whole test.
      fillers_.push_back(fd);
      if (!done) {
        full_ = true;
        break;
      }
    }
  }
  ~FullBacklogListener() {
    for (int fd : fillers_) close(fd);
  }
  bool full() const { return full_; }
  uint16_t port() const { return listener_.port(); }

 private:
  BoundSocket listener_;
  std::vector<int> fillers_;
  bool full_ = false;
};

// Serves one client: reads the CONNECT head, answers with |reply| (its pieces
// sent apart), and on a 200 answer relays to the target of the request.
class HttpConnectProxy {
 public:
  // With |with_first_bytes| the proxy opens the tunnel first and sends its
  // reply and the target's first bytes in one write.
  explicit HttpConnectProxy(std::vector<std::string> reply, bool with_first_bytes = false)
      : reply_(std::move(reply)), with_first_bytes_(with_first_bytes) {
    listen(listener_.fd(), 4);
    thread_ = std::thread([this] { Run(); });
  }
  ~HttpConnectProxy() {
    stop_.Fire();
    thread_.join();
  }
  uint16_t port() const { return listener_.port(); }
  // The head the client sent; complete once the connect call returned.
  std::string request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
  }

 private:
  void Run() {
    struct pollfd p[2] = {{listener_.fd(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    if (poll(p, 2, kIoTimeoutMs) <= 0 || p[1].revents != 0) return;
    int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    std::string head;
    // Reads one byte at a time so that nothing behind the blank line is taken; bytes the client
    // sends after the head stay in the socket for Relay. The size limit ends a head that never
    // finishes.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
      if (!ReadExact(client, head, 1)) break;
    }
    {
      // Stored before any part of the reply goes out, which is why a client that has its answer
      // can rely on request().
      std::lock_guard<std::mutex> lock(mutex_);
      request_ = head;
    }
    std::string all_reply;
    for (const auto& piece : reply_) all_reply += piece;
    int upstream = -1;
    size_t begin = head.find(' ');
    size_t end = head.find(' ', begin + 1);
    if (all_reply.rfind("HTTP/1.1 200", 0) == 0 && begin != std::string::npos &&
        end != std::string::npos) {
      std::string target = head.substr(begin + 1, end - begin - 1);
      // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:80"
      // splits into "[::1]" and 80, and the brackets are then cut off for ConnectTo.
      size_t colon = target.rfind(':');
      std::string host = target.substr(0, colon);
      if (!host.empty() && host.front() == '[') host = host.substr(1, host.size() - 2);
      upstream = ConnectTo(host, static_cast<uint16_t>(atoi(target.c_str() + colon + 1)));
    }
    if (with_first_bytes_ && upstream >= 0) {
      // One write for both parts lets the client find the target's bytes behind the reply in the
      // same read.
      WriteAll(client, all_reply + FirstBytes(upstream));
    } else {
      for (size_t i = 0; i < reply_.size(); ++i) {
        // The pause gives the client time to read and parse an incomplete reply before the next
        // piece comes.
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        WriteAll(client, reply_[i]);
      }
    }
    if (upstream >= 0) {
      Relay(client, upstream, stop_);
      close(upstream);
    } else {
      // Keeps the client's connection open until the test ends, so the client has to fail on the
      // reply itself and not on a close.
      WaitReadable(stop_.fd(), kIoTimeoutMs);
    }
    close(client);
  }

  std::vector<std::string> reply_;
  bool with_first_bytes_;
  BoundSocket listener_;
  StopSignal stop_;
  std::thread thread_;
  std::mutex mutex_;
  std::string request_;
};

// Serves one SOCKS5 client (RFC 1928/1929) and records each message it got.
class Socks5Proxy {
 public:
  // The test tables fill this by position, as in {0x02, true, false}, so the order of the fields
  // matters. A field left out at the end keeps its default.
  struct Options {
    uint8_t method = 0x00;            // the method the proxy chooses
    bool auth_ok = true;              // answer to user name and password
    bool domain_reply_split = false;  // answer with a 20-byte name in two pieces
    bool with_first_bytes = false;    // the target's first bytes in the reply's write
  };

  explicit Socks5Proxy(Options options) : options_(options) {
    listen(listener_.fd(), 4);
    thread_ = std::thread([this] { Run(); });
  }
  ~Socks5Proxy() {
    stop_.Fire();
    thread_.join();
  }
  uint16_t port() const { return listener_.port(); }
  std::string greeting() { return Get(greeting_); }
  std::string auth() { return Get(auth_); }
  std::string connect_request() { return Get(connect_); }

 private:
  // Takes the field by reference so that the copy handed to the test is made while the lock is
  // held.
  std::string Get(const std::string& field) {
    std::lock_guard<std::mutex> lock(mutex_);
    return field;
  }
  void Set(std::string& field, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    field = value;
  }

  void Run() {
    struct pollfd p[2] = {{listener_.fd(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    if (poll(p, 2, kIoTimeoutMs) <= 0 || p[1].revents != 0) return;
    int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    int upstream = Handshake(client);
    if (upstream >= 0) {
      Relay(client, upstream, stop_);
      close(upstream);
    } else {
      // A refused client also keeps its connection until the test ends; it must give up because of
      // the answer it read.
      WaitReadable(stop_.fd(), kIoTimeoutMs);
    }
    close(client);
  }

  // Plays the proxy's side up to the reply to the connect request. Returns the socket to the
  // target, which Run relays and closes, or -1 when a step fails or the options call for a
  // refusal.
  int Handshake(int client) {
    std::string greeting;
    // Byte 1 of the greeting counts the methods that follow, so its length is known only after the
    // first two bytes. The cast keeps a count above 127 from turning negative.
    if (!ReadExact(client, greeting, 2) ||
        !ReadExact(client, greeting, static_cast<uint8_t>(greeting[1]))) {
      return -1;
    }
    Set(greeting_, greeting);
    // Answers with the configured method whether or not the client offered it, which is how a test
    // makes the proxy demand a password the client lacks.
    WriteAll(client, std::string{'\x05', static_cast<char>(options_.method)});
    if (options_.method == 0x02) {
      std::string auth;
      // The message is version, name length, name, password length, password. For "alice" and
      // "secret" the reads take 2, 5, 1 and 6 bytes, 14 in all; after the third one the last byte
      // is the password length.
      if (!ReadExact(client, auth, 2) || !ReadExact(client, auth, static_cast<uint8_t>(auth[1])) ||
          !ReadExact(client, auth, 1) ||
          !ReadExact(client, auth, static_cast<uint8_t>(auth.back()))) {
        Set(auth_, auth);
        return -1;
      }
      Set(auth_, auth);
      // The braces build the string from single characters, so the zero byte of a positive answer
      // is kept.
      WriteAll(client, std::string{'\x01', options_.auth_ok ? '\x00' : '\x01'});
      if (!options_.auth_ok) return -1;
    } else if (options_.method != 0x00) {
      return -1;
    }
    std::string request;
    if (!ReadExact(client, request, 4)) return -1;
    std::string host;
    // Each address type has its own remaining length: 4 address bytes and 2 port bytes for IPv4,
    // 16 and 2 for IPv6. Another type is recorded with its first four bytes only and ends the
    // handshake.
    if (request[3] == 0x01) {
      if (!ReadExact(client, request, 6)) return -1;
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, request.data() + 4, text, sizeof(text));
      host = text;
    } else if (request[3] == 0x04) {
      if (!ReadExact(client, request, 18)) return -1;
      char text[INET6_ADDRSTRLEN];
      inet_ntop(AF_INET6, request.data() + 4, text, sizeof(text));
      host = text;
    } else {
      Set(connect_, request);
      return -1;
    }
    Set(connect_, request);
    // The port comes high byte first: 0x01 0xbb gives 256 + 187 = 443. Without the casts to
    // uint8_t a byte such as 0xbb could be sign-extended and spoil the result.
    uint16_t port = static_cast<uint16_t>((static_cast<uint8_t>(request[request.size() - 2]) << 8) |
                                          static_cast<uint8_t>(request.back()));
    int upstream = ConnectTo(host, port);
    if (upstream < 0) {
      // Reply code 5 is "connection refused". The explicit length is needed because the text
      // contains zero bytes.
      WriteAll(client, std::string("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
      return -1;
    }
    if (options_.domain_reply_split) {
      // The whole reply has 5 + 20 + 2 = 27 bytes. The first write ends after 26, between the two
      // port bytes, so a client must work out the length from the name's length byte and wait for
      // the last byte; assuming the 10 bytes of an IPv4 reply would leave the rest in the stream.
      std::string reply("\x05\x00\x00\x03\x14", 5);
      reply += std::string(20, 'n');
      reply += std::string("\x01\xbb", 2);
      WriteAll(client, reply.substr(0, 26));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      WriteAll(client, reply.substr(26));
    } else {
      std::string reply("\x05\x00\x00\x01\x7f\x00\x00\x01\x01\xbb", 10);
      // Waits for the target to speak before replying, so the reply and the target's bytes leave
      // in one write.
      if (options_.with_first_bytes) reply += FirstBytes(upstream);
      WriteAll(client, reply);
    }
    return upstream;
  }

  Options options_;
  BoundSocket listener_;
  StopSignal stop_;
  std::thread thread_;
  std::mutex mutex_;
  std::string greeting_;
  std::string auth_;
  std::string connect_;
};

// ---- the observer ----

// Records every call as a short text; verifies the indexes in |verify| by an
// echo of |probe| and refuses the answers of the indexes in |reject|.
class Observer : public MComplexConnect {
 public:
  std::set<unsigned int> verify;
  std::set<unsigned int> reject;
  std::string probe = "ping\n";
  SocketBreaker* break_on_connect = nullptr;
  // Read without a lock, because the tests look at it only after ConnectImpatient has returned.
  std::vector<std::string> events;

  void OnCreated(unsigned int index, const socket_address&, int) override { Add("created", index); }
  void OnConnect(unsigned int index, const socket_address&, int) override {
    Add("connect", index);
    // Breaks from inside the callback, while the attempt is just starting, so the moment does not
    // depend on timing.
    if (break_on_connect != nullptr) break_on_connect->Break();
  }
  void OnConnected(unsigned int index, const socket_address& addr, int, int error, int) override {
    // The port shows which peer a callback was given: through a proxy this one gets the proxy's
    // address, while the verification callbacks get the target's.
    Add("connected", index, error, addr.port());
  }
  bool OnShouldVerify(unsigned int index, const socket_address& addr) override {
    Add("should_verify", index, 0, addr.port());
    return verify.count(index) != 0;
  }
  bool OnVerifySend(unsigned int index, const socket_address& addr, int,
                    AutoBuffer& send_buf) override {
    Add("verify_send", index, 0, addr.port());
    send_buf.Write(probe.data(), probe.size());
    return true;
  }
  bool OnVerifyRecv(unsigned int index, const socket_address& addr, int,
                    const AutoBuffer& recv_buf) override {
    Add("verify_recv", index, 0, addr.port());
    // The answer must equal the whole probe. As the first call decides, an echo that arrived in
    // parts would count as a refusal.
    std::string got(static_cast<const char*>(recv_buf.Ptr()), recv_buf.Length());
    return reject.count(index) == 0 && got == probe;
  }
  void OnVerifyTimeout(int) override { events.push_back("verify_timeout"); }
  void OnFinished(unsigned int index, const socket_address&, int, int error, int, int,
                  int) override {
    Add("finished", index, error);
  }

  bool Has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  // Ignores the error and port at the end of an event. "connected 1" would also match index 10,
  // which does not matter for the short address lists used here.
  bool HasPrefix(const std::string& prefix) const {
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  }

  // Builds texts such as "connected 0 e5 p80". Error 0 is left out, so Has() with "finished 0"
  // matches only a finish without an errno; one with an error reads "finished 0 e" and the number.
  static std::string Text(const char* what, unsigned int index, int error = 0, int port = -1) {
    std::string text = std::string(what) + " " + std::to_string(index);
    if (error != 0) text += " e" + std::to_string(error);
    if (port >= 0) text += " p" + std::to_string(port);
    return text;
  }

 private:
  void Add(const char* what, unsigned int index, int error = 0, int port = -1) {
    events.push_back(Text(what, index, error, port));
  }
};

socket_address Loopback(uint16_t port) { return socket_address("127.0.0.1", port); }

// The returned socket must carry bytes to the echo server and back.
void ExpectEcho(int sock, const std::string& text) {
  // A failed ASSERT leaves only this helper; the calling test goes on and still closes the socket.
  ASSERT_TRUE(WriteAll(sock, text));
  std::string got;
  ASSERT_TRUE(ReadExact(sock, got, text.size()));
  EXPECT_EQ(text, got);
}

// ---- racing ----

TEST(ComplexConnectThreads, EmptyListFailsAtOnce) {
  ComplexConnect connect(10000, 4000);
  SocketBreaker breaker;
  // Starts at a value the call does not produce, to show that |errcode| is reset even when there
  // is nothing to try.
  int errcode = 7;
  EXPECT_EQ(-1, connect.ConnectImpatient({}, breaker, errcode));
  EXPECT_EQ(0, errcode);
  EXPECT_EQ(0u, connect.TryCount());
  EXPECT_EQ(-1, connect.Index());
  EXPECT_EQ(0, connect.TotalCost());
}

TEST(ComplexConnectThreads, RefusedThenPendingThenListening) {
  BoundSocket refused;  // bound, never listening: connects are refused
  FullBacklogListener pending;
  ASSERT_TRUE(pending.full());
  EchoServer listening;

  // The third start is due after 200 ms (error interval) plus 400 ms (interval), so 600 ms; the
  // cost check below allows 10 ms of slack. The second attempt, with its 5000 ms limit, is still
  // open at that time.
  ComplexConnect connect(5000, 400, 200, 3);
  SocketBreaker breaker;
  Observer observer;
  int errcode = 0;
  int sock = connect.ConnectImpatient(
      {Loopback(refused.port()), Loopback(pending.port()), Loopback(listening.port())}, breaker,
      errcode, &observer);
  ASSERT_GE(sock, 0);
  EXPECT_EQ(2, connect.Index());
  EXPECT_EQ(3u, connect.TryCount());
  // The refusal made the second start due after the error interval, the third
  // came one interval later.
  EXPECT_GE(connect.TotalCost(), 590);
  EXPECT_TRUE(observer.Has(Observer::Text("finished", 0, ECONNREFUSED)));
  EXPECT_TRUE(observer.Has(Observer::Text("finished", 2)));
  // The pending attempt was dropped without a report.
  EXPECT_TRUE(observer.Has(Observer::Text("connect", 1)));
  EXPECT_FALSE(observer.HasPrefix("connected 1"));
  EXPECT_FALSE(observer.HasPrefix("finished 1"));
  ExpectEcho(sock, "winner");
  close(sock);
}

TEST(ComplexConnectThreads, PendingTargetTimesOut) {
  FullBacklogListener pending;
  ASSERT_TRUE(pending.full());
  ComplexConnect connect(1000, 4000);
  SocketBreaker breaker;
  Observer observer;
  int errcode = 0;
  EXPECT_EQ(-1, connect.ConnectImpatient({Loopback(pending.port())}, breaker, errcode, &observer));
  EXPECT_EQ(1, errcode);
  EXPECT_EQ(1u, connect.TryCount());
  // The 1000 ms connect limit less 10 ms of slack for timer rounding.
  EXPECT_GE(connect.TotalCost(), 990);
  // A connect that times out is reported through OnConnected with the error as well as through
  // OnFinished.
  EXPECT_TRUE(observer.Has(Observer::Text("connected", 0, ETIMEDOUT, pending.port())));
  EXPECT_TRUE(observer.Has(Observer::Text("finished", 0, ETIMEDOUT)));
}

TEST(ComplexConnectThreads, FailureKindTurnsToOtherOnVerificationFailure) {
  BoundSocket refused;
  EchoServer echo;
  ComplexConnect connect(5000, 100, 100, 3);
  SocketBreaker breaker;
  Observer observer;
  // Index 0 is refused by the kernel and never gets as far as verification; index 1 connects and
  // has its echo rejected.
  observer.verify = {0, 1};
  observer.reject = {1};
  int errcode = 0;
  EXPECT_EQ(-1, connect.ConnectImpatient({Loopback(refused.port()), Loopback(echo.port())}, breaker,
                                         errcode, &observer));
  // A refusal alone gives 1; the refused verification (no errno) makes it -1.
  EXPECT_EQ(-1, errcode);
  EXPECT_EQ(2u, connect.TryCount());
  // Shows that the second attempt got its answer and failed on the observer's verdict, not
  // earlier.
  EXPECT_TRUE(observer.Has(Observer::Text("verify_recv", 1, 0, echo.port())));
}

TEST(ComplexConnectThreads, RejectedVerificationFailsThatAttemptOnly) {
  EchoServer first;
  EchoServer second;
  ComplexConnect connect(5000, 100, 100, 3);
  SocketBreaker breaker;
  Observer observer;
  observer.verify = {0, 1};
  observer.reject = {0};
  int errcode = 0;
  int sock = connect.ConnectImpatient({Loopback(first.port()), Loopback(second.port())}, breaker,
                                      errcode, &observer);
  ASSERT_GE(sock, 0);
  EXPECT_EQ(1, connect.Index());
  // No error number here does not mean success: a rejected verification fails without an errno.
  EXPECT_TRUE(observer.Has(Observer::Text("finished", 0)));
  // The winner's verification bytes came back; the socket is clean for use.
  ExpectEcho(sock, "after");
  close(sock);
}

TEST(ComplexConnectThreads, SilentPeerEndsInVerifyTimeout) {
  BoundSocket silent;
  listen(silent.fd(), 16);  // the kernel accepts; nobody answers
  ComplexConnect connect(5000, 4000);
  SocketBreaker breaker;
  Observer observer;
  observer.verify = {0};
  int errcode = 0;
  EXPECT_EQ(-1, connect.ConnectImpatient({Loopback(silent.port())}, breaker, errcode, &observer));
  // The connect itself worked, but a missing verification answer is counted as a time-out too,
  // hence 1.
  EXPECT_EQ(1, errcode);
  // The read-write limit is at least a second after the connect.
  EXPECT_GE(connect.TotalCost(), 990);
  EXPECT_TRUE(observer.Has("verify_timeout"));
  EXPECT_TRUE(observer.Has(Observer::Text("finished", 0, ETIMEDOUT)));
}

TEST(ComplexConnectThreads, BreakerEndsTheRaceWithoutReports) {
  FullBacklogListener pending;
  ASSERT_TRUE(pending.full());
  ComplexConnect connect(10000, 4000);
  SocketBreaker breaker;
  Observer observer;
  // The break comes during the first attempt's OnConnect, so the second address is never tried and
  // the count below stays at 1.
  observer.break_on_connect = &breaker;
  int errcode = 0;
  EXPECT_EQ(-1, connect.ConnectImpatient({Loopback(pending.port()), Loopback(pending.port())},
                                         breaker, errcode, &observer));
  EXPECT_EQ(1u, connect.TryCount());
  // No attempt had failed by the time of the break, so no failure kind was recorded.
  EXPECT_EQ(0, errcode);
  EXPECT_LT(connect.TotalCost(), 10000);
  EXPECT_FALSE(observer.HasPrefix("connected"));
  EXPECT_FALSE(observer.HasPrefix("finished"));
}

// ---- HTTP CONNECT tunnel ----

std::string ConnectRequest(uint16_t port, const std::string& authorization) {
  // Spells out the complete head, because the test compares it byte for byte: header order and
  // line ends count too. An empty |authorization| means that its header line must be absent.
  std::string target = "127.0.0.1:" + std::to_string(port);
  std::string head = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (!authorization.empty()) head += "Proxy-Authorization: " + authorization + "\r\n";
  return head + "Proxy-Connection: keep-alive\r\nUser-Agent: Ombrixa\r\n\r\n";
}

TEST(ComplexConnectThreads, HttpTunnelRequestAndRelay) {
  // |authorization| is the header value the proxy must receive; it is empty where none may be
  // sent, as for a user name without a password.
  struct Case {
    const char* name;
    bool observer;
    bool verify;
    std::string user;
    std::string password;
    std::string authorization;
  };
  const Case cases[] = {
      {"verified, with credentials", true, true, "user", "s3cr3tpw", "Basic dXNlcjpzM2NyM3Rwdw=="},
      {"unverified, user only", true, false, "user", "", ""},
      {"no observer", false, false, "", "", ""},
  };
  // Spans all the cases, so the checks after the loop cover the log of every run.
  LogCapture log;
  for (const Case& c : cases) {
    EchoServer echo;
    // The answer comes in two pieces and is parsed again as a whole.
    HttpConnectProxy proxy({"HTTP/1.1 200 Connection established\r\n", "\r\n"});
    ComplexConnect connect(5000, 4000);
    SocketBreaker breaker;
    Observer observer;
    if (c.verify) observer.verify = {0};
    int errcode = 0;
    socket_address proxy_addr = Loopback(proxy.port());
    int sock = connect.ConnectImpatient({Loopback(echo.port())}, breaker, errcode,
                                        c.observer ? &observer : nullptr, 1, &proxy_addr, c.user,
                                        c.password);
    ASSERT_GE(sock, 0) << c.name;
    EXPECT_EQ(ConnectRequest(echo.port(), c.authorization), proxy.request()) << c.name;
    if (c.observer) {
      EXPECT_TRUE(observer.Has(Observer::Text("connected", 0, 0, proxy.port()))) << c.name;
      // Compares in both directions: without verification the callback must not be called at all.
      EXPECT_EQ(c.verify, observer.Has(Observer::Text("verify_recv", 0, 0, echo.port()))) << c.name;
    }
    ExpectEcho(sock, "through the tunnel");
    close(sock);
  }
  // Neither the password nor the encoded credentials may show up in the log.
  EXPECT_FALSE(log.Contains("s3cr3tpw"));
  EXPECT_FALSE(log.Contains("dXNlcjpzM2NyM3Rwdw=="));
}

TEST(ComplexConnectThreads, HttpTunnelRefusedByProxy) {
  EchoServer echo;
  // The status is not 200, so the proxy opens no connection to the target and only sends the
  // reply.
  HttpConnectProxy proxy({"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"});
  LogCapture log;
  ComplexConnect connect(5000, 4000);
  SocketBreaker breaker;
  Observer observer;
  int errcode = 0;
  socket_address proxy_addr = Loopback(proxy.port());
  EXPECT_EQ(-1, connect.ConnectImpatient({Loopback(echo.port())}, breaker, errcode, &observer, 1,
                                         &proxy_addr, "", ""));
  // A refusal by the proxy is not a time-out, a refused connect or a host that is down, so it
  // gives -1.
  EXPECT_EQ(-1, errcode);
  EXPECT_TRUE(observer.Has(Observer::Text("finished", 0)));
  EXPECT_TRUE(log.Contains("proxy error, proxy status code:407"));
  // The attempt must not go around the proxy and reach the target directly.
  EXPECT_EQ(0, echo.accepted());
}

// ---- SOCKS5 ----

std::string PortBytes(uint16_t port) {
  // High byte first, as the request carries it: 443 becomes 0x01 0xbb.
  return std::string{static_cast<char>(port >> 8), static_cast<char>(port & 0xff)};
}

TEST(ComplexConnectThreads, Socks5HandshakeAndRelay) {
  struct Case {
    const char* name;
    bool observer;
    bool ipv6;
    std::string user;
    std::string password;
    Socks5Proxy::Options options;
  };
  const Case cases[] = {
      {"no auth", true, false, "", "", {0x00, true, false}},
      {"user and password", true, false, "alice", "secret", {0x02, true, false}},
      {"no observer", false, false, "alice", "secret", {0x02, true, false}},
      {"name reply in two pieces", true, false, "", "", {0x00, true, true}},
      {"IPv6 target", true, true, "", "", {0x00, true, false}},
  };
  LogCapture log;
  for (const Case& c : cases) {
    EchoServer echo(c.ipv6 ? AF_INET6 : AF_INET);
    Socks5Proxy proxy(c.options);
    ComplexConnect connect(5000, 4000);
    SocketBreaker breaker;
    Observer observer;
    observer.verify = {0};
    int errcode = 0;
    socket_address proxy_addr = Loopback(proxy.port());
    socket_address target(echo.ip(), echo.port());
    int sock =
        connect.ConnectImpatient({target}, breaker, errcode, c.observer ? &observer : nullptr, 2,
                                 &proxy_addr, c.user, c.password);
    ASSERT_GE(sock, 0) << c.name;
    bool auth = !c.user.empty();
    // The client offers exactly one method: 2 when it has a user name, otherwise 0. Adding the
    // method as a character keeps the zero byte, which a string literal would drop.
    EXPECT_EQ(std::string("\x05\x01", 2) + (auth ? '\x02' : '\x00'), proxy.greeting()) << c.name;
    if (auth) {
      std::string expected = std::string("\x01") + static_cast<char>(c.user.size()) + c.user +
                             static_cast<char>(c.password.size()) + c.password;
      EXPECT_EQ(expected, proxy.auth()) << c.name;
    }
    // An IPv6 request has 4 + 16 + 2 = 22 bytes, with ::1 written as fifteen zero bytes and a one;
    // an IPv4 request has 4 + 4 + 2 = 10.
    std::string request =
        c.ipv6 ? std::string("\x05\x01\x00\x04", 4) + std::string(15, '\0') + '\x01' +
                     PortBytes(echo.port())
               : std::string("\x05\x01\x00\x01\x7f\x00\x00\x01", 8) + PortBytes(echo.port());
    EXPECT_EQ(request, proxy.connect_request()) << c.name;
    if (c.observer) {
      EXPECT_TRUE(observer.Has(Observer::Text("verify_recv", 0, 0, echo.port()))) << c.name;
    }
    ExpectEcho(sock, "through socks");
    close(sock);
  }
  EXPECT_FALSE(log.Contains("secret"));
}

TEST(ComplexConnectThreads, Socks5Failures) {
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    Socks5Proxy::Options options;
    const char* warning;
  };
  const Case cases[] = {
      {"proxy wants a password we do not have",
       "",
       "",
       {0x02, true, false},
       "username/password error:0 0"},
      {"password refused", "alice", "wrong", {0x02, false, false}, "socks5 proxy auth fail: 1 1"},
      {"no acceptable method", "", "", {0xff, true, false}, "auth method not support:255"},
  };
  for (const Case& c : cases) {
    // One capture per case, so a warning logged by an earlier case cannot satisfy the check of a
    // later one.
    LogCapture log;
    EchoServer echo;
    Socks5Proxy proxy(c.options);
    ComplexConnect connect(5000, 4000);
    SocketBreaker breaker;
    Observer observer;
    int errcode = 0;
    socket_address proxy_addr = Loopback(proxy.port());
    EXPECT_EQ(-1, connect.ConnectImpatient({Loopback(echo.port())}, breaker, errcode, &observer, 2,
                                           &proxy_addr, c.user, c.password))
        << c.name;
    EXPECT_TRUE(observer.Has(Observer::Text("finished", 0))) << c.name;
    EXPECT_TRUE(log.Contains(c.warning)) << c.name;
    EXPECT_EQ(0, echo.accepted()) << c.name;
  }
}

// ---- a server that speaks first ----

TEST(ComplexConnectThreads, TargetBytesThatCameWithTheProxyReplyAreHandedOver) {
  struct Case {
    const char* name;
    int proxy_type;
    bool observer;
  };
  const Case cases[] = {
      {"HTTP tunnel, observer that does not verify", 1, true},
      {"HTTP tunnel, no observer", 1, false},
      {"SOCKS5, observer that does not verify", 2, true},
      {"SOCKS5, no observer", 2, false},
  };
  const std::string banner = "220 ready\r\n";
  for (const Case& c : cases) {
    EchoServer server(AF_INET, banner);
    // Pointers, because the proxies can be neither copied nor moved and each case creates just one
    // of the two.
    std::unique_ptr<HttpConnectProxy> http;
    std::unique_ptr<Socks5Proxy> socks;
    uint16_t proxy_port;
    if (c.proxy_type == 1) {
      http = std::make_unique<HttpConnectProxy>(
          std::vector<std::string>{"HTTP/1.1 200 Connection established\r\n\r\n"}, true);
      proxy_port = http->port();
    } else {
      Socks5Proxy::Options options;
      // The reply and the banner then leave the proxy in one write, as with the HTTP proxy above.
      options.with_first_bytes = true;
      socks = std::make_unique<Socks5Proxy>(options);
      proxy_port = socks->port();
    }
    ComplexConnect connect(5000, 4000);
    SocketBreaker breaker;
    Observer observer;
    int errcode = 0;
    socket_address proxy_addr = Loopback(proxy_port);
    int sock =
        connect.ConnectImpatient({Loopback(server.port())}, breaker, errcode,
                                 c.observer ? &observer : nullptr, c.proxy_type, &proxy_addr);
    ASSERT_GE(sock, 0) << c.name;
    // No verification runs in these cases, so nothing may consume the banner: its 11 bytes must be
    // here in full, without any remains of the proxy's reply.
    EXPECT_EQ(banner, std::string(static_cast<const char*>(connect.UnreadData().Ptr()),
                                  connect.UnreadData().Length()))
        << c.name;
    // The stream goes on right after them.
    ExpectEcho(sock, "next");
    close(sock);
  }
}

}  // namespace
