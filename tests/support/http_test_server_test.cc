/*
 * Checks the loopback server from the client's side, with plain sockets instead of the project's
 * links. The tests send a fixed request, wait until the server has recorded it, and compare the
 * bytes that come back with what Render produces. They cover an answer held back in pieces, the
 * chunked form, the end of a silent connection on Stop, and a connect that stays pending.
 */
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "core/comm/socket/testing/tcp_loopback_pair.h"

namespace qtest {
namespace {

// Reads until |expected| bytes arrived or nothing comes for 10 s.
std::string ReadBytes(int fd, size_t expected) {
  std::string text;
  char data[4096];
  while (text.size() < expected) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    // May return more than was expected if more has arrived, so an exact comparison also catches
    // bytes that were sent too early.
    ssize_t n = recv(fd, data, sizeof(data), 0);
    if (n <= 0) break;
    text.append(data, static_cast<size_t>(n));
  }
  return text;
}

const char kRequest[] = "POST /im HTTP/1.1\r\nHost: example\r\nContent-Length: 3\r\n\r\nabc";

TEST(HttpTestServerThreads, RecordsTheRequestAndAnswersInHeldPieces) {
  HttpTestServer server;
  ASSERT_TRUE(server.ok());
  HttpTestServer::Reply reply;
  reply.status = 404;
  reply.body = "missing";
  // Cuts the answer into bytes 0 to 4, bytes 5 to 14 and the rest from 15 on: three pieces, hence
  // two releases below.
  reply.pieces = {5, 10};
  server.SetReply(reply);
  const std::string expected = HttpTestServer::Render(reply);

  int fd = testing_support::ConnectLoopback(server.port());
  ASSERT_GE(fd, 0);
  // The minus one leaves out the terminating zero of the array, which is not part of the request.
  ASSERT_TRUE(send(fd, kRequest, sizeof(kRequest) - 1, MSG_NOSIGNAL) > 0);
  ASSERT_TRUE(server.WaitForRequests(1));
  EXPECT_EQ("POST", server.requests()[0].method);
  EXPECT_EQ("/im", server.requests()[0].url);
  EXPECT_EQ("example", server.requests()[0].headers["Host"]);
  EXPECT_EQ("abc", server.requests()[0].body);

  EXPECT_EQ(expected.substr(0, 5), ReadBytes(fd, 5));
  server.ReleasePiece();
  EXPECT_EQ(expected.substr(5, 10), ReadBytes(fd, 10));
  server.ReleasePiece();
  EXPECT_EQ(expected.substr(15), ReadBytes(fd, expected.size() - 15));

  close(fd);
  EXPECT_TRUE(server.WaitForPeerClosed(1));
}

TEST(HttpTestServerThreads, ChunkedAnswerAndStopEndsSilentConnections) {
  HttpTestServer::Reply chunked;
  chunked.chunked = true;
  // Six bytes are split in half, which gives the two chunks of three in the expected text.
  chunked.body = "abcdef";
  EXPECT_EQ(
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: "
      "chunked\r\n\r\n3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n",
      HttpTestServer::Render(chunked));

  HttpTestServer server;
  ASSERT_TRUE(server.ok());
  HttpTestServer::Reply silent;
  silent.silent = true;
  server.SetReply(silent);
  int fd = testing_support::ConnectLoopback(server.port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send(fd, kRequest, sizeof(kRequest) - 1, MSG_NOSIGNAL) > 0);
  // Makes sure the connection is being served before Stop, so the test covers a connection that
  // was left silent and not one still waiting to be accepted.
  ASSERT_TRUE(server.WaitForRequests(1));
  server.Stop();
  // The server's side is closed: the client reads the end of the stream.
  EXPECT_EQ("", ReadBytes(fd, 1));
  close(fd);
}

TEST(HttpTestServerThreads, HangingListenerNeverCompletesAConnect) {
  HangingListener listener;
  ASSERT_TRUE(listener.ok());
  // Non-blocking, so connect returns at once with the attempt pending instead of blocking the
  // test.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(listener.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_NE(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  pollfd p{fd, POLLOUT, 0};
  // Zero means that nothing happened in 300 ms: a completed connect would make the socket
  // writable, and a refused one would wake poll as well.
  EXPECT_EQ(0, poll(&p, 1, 300));
  close(fd);
}

}  // namespace
}  // namespace qtest
