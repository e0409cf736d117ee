// A loopback HTTP/1.1 server for the links' tests. Each connection is served
// on a thread of its own: the server reads one request, asks the test what to
// do with it (answer, stay silent, close) and afterwards keeps the connection
// open until the peer closes it or the server stops. It records every request
// and counts connections, so a test can wait for the link's side of a step.
#ifndef TESTS_SUPPORT_HTTP_TEST_SERVER_H_
#define TESTS_SUPPORT_HTTP_TEST_SERVER_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qtest {

class HttpTestServer {
 public:
  struct Request {
    std::string method;
    std::string url;
    // Names as they were sent.
    std::map<std::string, std::string> headers;
    std::string body;
  };

  struct Reply {
    // Sends nothing; the connection stays open.
    bool silent = false;
    // Closes the connection without an answer.
    bool close = false;
    int status = 200;
    std::string body;
    bool chunked = false;
    // Sent as they are instead of an answer built from status and body.
    std::string raw;
    // The answer goes out in pieces of these sizes (the rest forms a last
    // piece); before each piece after the first the server waits for
    // ReleasePiece.
    std::vector<size_t> pieces;
  };

  using Handler = std::function<Reply(const Request&)>;

  // Listens on 127.0.0.1 with a kernel-chosen port; ok() tells whether it does.
  HttpTestServer();
  ~HttpTestServer();

  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  bool ok() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }

  // The reply to every request; the default answers 200 with an empty body.
  void SetReply(const Reply& reply);
  // Decides per request (called on the connection's thread).
  void SetHandler(Handler handler);
  // Lets one held piece of an answer go out.
  void ReleasePiece();

  std::vector<Request> requests() const;
  int accepted() const;
  // Connections whose peer closed them.
  int peer_closed() const;

  // Wait, with a generous bound, until that many have happened.
  bool WaitForRequests(size_t count, int timeout_ms = 10000) const;
  bool WaitForAccepted(int count, int timeout_ms = 10000) const;
  bool WaitForPeerClosed(int count, int timeout_ms = 10000) const;
  // Until that many pieces have been held back in all, each after the bytes
  // before it were written: a release then sends the next piece separately.
  bool WaitForHeldPieces(int count, int timeout_ms = 10000) const;

  // Ends every connection and joins the threads.
  void Stop();

  // The bytes of |reply| as the server sends them.
  static std::string Render(const Reply& reply);

 private:
  void AcceptLoop();
  void Serve(int fd);
  // Waits until |fd| is readable or the server stops; false on stop.
  bool WaitReadable(int fd) const;
  bool WaitForRelease();
  bool WaitFor(const std::function<bool()>& ready, int timeout_ms) const;

  int listener_ = -1;
  uint16_t port_ = 0;
  int stop_pipe_[2] = {-1, -1};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  Handler handler_;
  std::vector<Request> requests_;
  int accepted_ = 0;
  int peer_closed_ = 0;
  int released_pieces_ = 0;
  int held_pieces_ = 0;

  std::thread accept_thread_;
  std::vector<std::thread> connection_threads_;
};

// A loopback port whose connects never complete: the listener's queue is
// filled by a connection of its own and nobody accepts.
class HangingListener {
 public:
  HangingListener();
  ~HangingListener();

  HangingListener(const HangingListener&) = delete;
  HangingListener& operator=(const HangingListener&) = delete;

  bool ok() const { return ok_; }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  uint16_t port_ = 0;
  bool ok_ = false;
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_HTTP_TEST_SERVER_H_
