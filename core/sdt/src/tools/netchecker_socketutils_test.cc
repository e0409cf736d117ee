/*
 * Runs the socket steps against a real loopback server, partly through TcpQuery and partly by
 * direct calls. FakeTcpServer answers only after it has received a byte, so the reading tests send
 * one first. The cases cover an early close, a short answer, failed connects and empty transfers.
 */
#include "core/sdt/src/tools/netchecker_socketutils.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/sdt/src/checkimpl/tcpquery.h"
#include "core/sdt/testing/fake_tcp_server.h"
#include "tests/support/log_capture.h"

namespace core::sdt {
namespace {

using testing::FakeTcpServer;

// A loopback port where nothing listens.
uint16_t UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back. The socket never
  // listens, and closing it releases the port, so a connect there is refused.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(SocketUtilsThreads, ReadnStopsWhenThePeerCloses) {
  FakeTcpServer server("abcd", true);
  TcpQuery query("127.0.0.1", server.port(), 1000);
  ASSERT_EQ(TcpQuery::kConnected, query.status());
  ASSERT_EQ(0, query.tcp_send("x", 1, 1000));
  AutoBuffer buf;
  // Four of the ten bytes and then a close still count as done, well before the 5000 ms are over.
  EXPECT_EQ(kStepDone, query.tcp_receive(buf, 10, 5000));
  EXPECT_EQ("abcd", std::string(static_cast<const char*>(buf.Ptr()), buf.Length()));
}

TEST(SocketUtilsThreads, ShortAnswerOnAnOpenConnectionCountsAfterTheTimeOut) {
  LogCapture capture;
  FakeTcpServer server("abcd", false);
  TcpQuery query("127.0.0.1", server.port(), 1000);
  ASSERT_EQ(0, query.tcp_send("x", 1, 1000));
  AutoBuffer buf;
  // The server keeps the connection open, so the wait runs its full 200 ms. The four bytes that
  // came turn the time-out into a 0.
  EXPECT_EQ(0, query.tcp_receive(buf, 10, 200));
  EXPECT_EQ(4u, buf.Length());
  EXPECT_TRUE(capture.Contains("receive timeout, success."));
  // Nothing more comes: a second wait times out with nothing new.
  AutoBuffer empty;
  EXPECT_EQ(kStepTimeout, query.tcp_receive(empty, 10, 100));
}

TEST(SocketUtilsThreads, ConnectionFailures) {
  SocketBreaker breaker;
  SocketSelect select(breaker);
  int errcode = 0;
  EXPECT_EQ(kStepFailed, makeNonBlockSocket(select, "127.0.0.1", UnusedPort(), 1000, errcode));
  EXPECT_EQ(ECONNREFUSED, errcode);
  // An IPv6 literal does not parse as IPv4, so this fails without contacting port 80.
  EXPECT_EQ(kStepFailed, makeNonBlockSocket(select, "::1", 80, 1000, errcode));

  TcpQuery query("127.0.0.1", UnusedPort(), 1000);
  EXPECT_EQ(TcpQuery::kConnectFailed, query.status());
  AutoBuffer buf;
  EXPECT_EQ(kStepNotConnected, query.tcp_send("x", 1, 100));
  EXPECT_EQ(kStepNotConnected, query.tcp_receive(buf, 1, 100));
}

TEST(SocketUtilsThreads, NothingToWriteOrRead) {
  FakeTcpServer server("", false);
  SocketBreaker breaker;
  SocketSelect select(breaker);
  int errcode = 0;
  int sock = makeNonBlockSocket(select, "127.0.0.1", server.port(), 1000, errcode);
  ASSERT_GE(sock, 0);
  // A time-out of 0 would mean no limit for the write and 5000 ms for the read, but a size of 0
  // returns before either one waits.
  EXPECT_EQ(kStepOk, writenWithNonBlock(sock, select, 0, "", 0, errcode));
  AutoBuffer buf;
  EXPECT_EQ(kStepOk, readnWithNonBlock(sock, select, 0, buf, 0, errcode));
  close(sock);
}

}  // namespace
}  // namespace core::sdt
