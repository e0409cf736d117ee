/*
 * Drives a real server on a loopback port through blocking clients, and checks the lines of the
 * request log. The fixture's handler echoes method, path and body, or opens stream "s" for
 * "/stream", while its observer collects exchanges for the test thread. Clients gather all they
 * receive in one buffer, so checks search the whole conversation so far.
 */
#include "tools/dev_api/http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "tools/dev_api/app_api_service.h"
#include "tools/dev_api/request_log.h"

namespace devserver {
namespace {

// A blocking loopback client that reads with a generous bound.
class Client {
 public:
  explicit Client(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  ~Client() { close(fd_); }
  bool connected() const { return connected_; }
  // The ASSERT leaves only this function; a test goes on after a failed send and fails at its next
  // read.
  void Send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), send(fd_, bytes.data(), bytes.size(), 0));
  }
  // Reads until |text| has arrived (true) or the peer closed (false).
  bool ReadUntil(const std::string& text) {
    // Searches from the start of the buffer, so text that came with an earlier read counts at
    // once.
    while (in_.find(text) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  // Reads until the peer closes; false when it did not within the bound.
  bool ReadToEnd() {
    while (ReadSome()) {
    }
    // Tells the two ways ReadSome can fail apart: closed_ is set when the peer ended the
    // connection, not when the 20 seconds ran out.
    return closed_;
  }
  const std::string& in() const { return in_; }

 private:
  bool ReadSome() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return false;
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof(buf), 0);
    // A receive error counts as closed too, for instance a reset by the server.
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    in_.append(buf, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string in_;
};

class HttpServerThreads : public ::testing::Test {
 protected:
  HttpServerThreads()
      : server_(
            "127.0.0.1", 0,
            [this](const HttpRequest& r) {
              HttpResponse response;
              if (r.path == "/stream") {
                response.stream = "s";
                return response;
              }
              response.body = r.method + " " + r.path + " " + r.body;
              response.envelope_code = 0;
              return response;
            },
            &AppApiService::Reject,
            [this](const HttpServer::Exchange& e) {
              // The observer runs on the server's thread while the test reads the list, hence the
              // lock here and the copy returned by exchanges().
              std::lock_guard<std::mutex> lock(mutex_);
              exchanges_.push_back(e);
            }) {}

  void SetUp() override { ASSERT_TRUE(server_.ok()); }

  std::vector<HttpServer::Exchange> exchanges() {
    std::lock_guard<std::mutex> lock(mutex_);
    return exchanges_;
  }

  // Order matters: members are destroyed in reverse, so the server joins its thread before the
  // list and mutex its observer uses go away.
  std::mutex mutex_;
  std::vector<HttpServer::Exchange> exchanges_;
  HttpServer server_;
};

TEST_F(HttpServerThreads, AnswersPipelinedRequestsOnOneConnectionInOrder) {
  Client client(server_.port());
  ASSERT_TRUE(client.connected());
  client.Send(
      "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nonePOST /b HTTP/1.1\r\nContent-Length: "
      "3\r\n\r\ntw");
  // Completes the second body, which stood at 2 of 3 bytes. The first request can be answered
  // before this arrives, the second cannot.
  client.Send("o");
  ASSERT_TRUE(client.ReadUntil("POST /b two"));
  EXPECT_LT(client.in().find("POST /a one"), client.in().find("POST /b two"));
  // Asked to close, the server closes after the answer.
  client.Send("GET /c HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(client.ReadToEnd());
  EXPECT_NE(std::string::npos, client.in().find("GET /c "));
  EXPECT_NE(std::string::npos, client.in().find("Connection: close"));
}

TEST_F(HttpServerThreads, BytesThatAreNoRequestGetAnEnvelopeAndTheConnectionEnds) {
  Client client(server_.port());
  client.Send("HELLO\r\n\r\n");
  ASSERT_TRUE(client.ReadToEnd());
  EXPECT_EQ(0u, client.in().rfind("HTTP/1.1 400 ", 0)) << client.in();
  EXPECT_NE(std::string::npos, client.in().find("\"code\":400"));
  Client large(server_.port());
  // Only the head is sent. The announced 999999999 bytes exceed the 32 MiB limit, so the refusal
  // has to come without waiting for a body.
  large.Send("POST /x HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n");
  ASSERT_TRUE(large.ReadToEnd());
  EXPECT_EQ(0u, large.in().rfind("HTTP/1.1 413 ", 0)) << large.in();
  std::vector<HttpServer::Exchange> seen = exchanges();
  // Both entries are sure to be there: the server calls the observer before it flushes the answer
  // and closes, and both clients have seen the close.
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("", seen[0].method);
  EXPECT_EQ(400, seen[0].status);
  // The server still serves others.
  Client next(server_.port());
  next.Send("GET /ok HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(next.ReadUntil("GET /ok "));
}

TEST_F(HttpServerThreads, AnEventReachesEveryOpenStreamAsDataLinesAndAnEmptyLine) {
  Client one(server_.port()), two(server_.port());
  one.Send("GET /stream HTTP/1.1\r\nAccept: text/event-stream\r\n\r\n");
  two.Send("GET /stream HTTP/1.1\r\n\r\n");
  // Publish reaches only streams already open, so without this wait it could find fewer than two.
  ASSERT_TRUE(server_.WaitForListeners("s", 2));
  // Waits for the end of the head, so that the missing Content-Length is checked on complete
  // header fields.
  ASSERT_TRUE(one.ReadUntil("\r\n\r\n"));
  EXPECT_NE(std::string::npos, one.in().find("Content-Type: text/event-stream"));
  EXPECT_EQ(std::string::npos, one.in().find("Content-Length"));
  EXPECT_EQ(0u, server_.Publish("other", "x"));
  // The line break in the data must arrive as two data lines of one event, with a single empty
  // line after them.
  EXPECT_EQ(2u, server_.Publish("s", "{\"a\":1}\nsecond"));
  for (Client* c : {&one, &two}) {
    ASSERT_TRUE(c->ReadUntil("data: {\"a\":1}\ndata: second\n\n")) << c->in();
  }
}

TEST(RequestLogTest, ALineNamesTheEndpointButNeverAQueryBodyOrSecretInThePath) {
  // The values follow the order of Exchange: status 200, envelope code 1001, 90 bytes in, 120 out.
  // The time is in milliseconds, so the final 005 shows up as ".005Z".
  HttpServer::Exchange login{"127.0.0.1", "POST", "/app-api/quorvel/auth/login", 200, 1001,
                             90,          120};
  EXPECT_EQ(
      "2023-11-14T22:13:20.005Z 127.0.0.1 POST /app-api/quorvel/auth/login 200 code 1001 in 90 "
      "out 120",
      RequestLog::Line(login, 1'700'000'000'005));
  // A path that is not logged as it stands is replaced by its length: 8 + 8 + 5 + 7 + 9 = 37 bytes
  // for its five segments.
  HttpServer::Exchange secret{"127.0.0.1", "GET", "/app-api/quorvel/auth/654321/QmFzZTY0", 404, 404,
                              10,          20};
  std::string line = RequestLog::Line(secret, 0);
  EXPECT_EQ(std::string::npos, line.find("654321"));
  EXPECT_EQ(std::string::npos, line.find("QmFzZTY0"));
  EXPECT_NE(std::string::npos, line.find("(path of 37 bytes)"));
  // An empty method marks bytes that never parsed as a request, and the line says so in place of
  // method and path.
  HttpServer::Exchange garbage{"10.0.0.2", "", "", 400, 400, 9, 80};
  EXPECT_NE(std::string::npos, RequestLog::Line(garbage, 0).find("(no request) 400"));
}

}  // namespace
}  // namespace devserver
