/*
 * Exercises the TCP snapshot, its text form and several socket helpers on a connected loopback
 * pair. Log capture confirms that a null target and a too small buffer are reported as well as
 * handled.
 */
#include "core/comm/socket/getsocktcpinfo.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <cstring>
#include <string>

#include "core/comm/socket/testing/tcp_loopback_pair.h"
#include "core/comm/socket/unix_socket.h"
#include "tests/support/log_capture.h"

namespace {

TEST(TcpInfo, ReadsConnectedSocket) {
  testing_support::TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  TcpConnectionInfo info;
  ASSERT_EQ(getsocktcpinfo(pair.client, &info), 0);
  EXPECT_EQ(info.tcpi_state, static_cast<uint64_t>(TCP_ESTABLISHED));
  EXPECT_GT(info.tcpi_maxseg, 0u);
  // An invalid descriptor makes getsockopt fail, and that failure is passed on.
  EXPECT_NE(getsocktcpinfo(-1, &info), 0);
  LogCapture capture;
  EXPECT_EQ(getsocktcpinfo(pair.client, nullptr), -1);
  EXPECT_TRUE(capture.Contains("_info"));
}

TEST(TcpInfo, TextFormAndCut) {
  TcpConnectionInfo info;
  info.tcpi_state = 4;
  // Lower-case here, but the text must show 0xAB, since the format prints upper-case digits.
  info.tcpi_snd_wscale = 0xab;
  info.tcpi_rxoutoforderbytes = 0x1F2E;
  char buf[2048];
  tcpinfo2str(&info, buf, sizeof(buf));
  const std::string text = buf;
  EXPECT_EQ(
      text.rfind("tcpi_state=0x4\xEF\xBC\x8C tcpi_snd_wscale=0xAB\xEF\xBC\x8C tcpi_rcv_wscale=0x0",
                 0),
      0u)
      << text;
  EXPECT_TRUE(text.ends_with("tcpi_rxoutoforderbytes=0x1F2E")) << text;

  LogCapture capture;
  char small[16];
  // The filler proves that the terminator comes from tcpinfo2str and not from memory that happened
  // to be zero.
  memset(small, 'z', sizeof(small));
  tcpinfo2str(&info, small, sizeof(small));
  // Of the 16 bytes 15 hold text: 14 for "tcpi_state=0x4" and one for the first byte of the
  // three-byte comma.
  EXPECT_EQ(std::string(small), "tcpi_state=0x4\xEF");
  EXPECT_EQ(strlen(small), sizeof(small) - 1);
  EXPECT_TRUE(capture.Contains("false"));
}

TEST(SocketHelpers, QueueCountsAndErrors) {
  testing_support::TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  EXPECT_EQ(GetSocketError(pair.client), 0);
  EXPECT_EQ(GetSocketError(-1), EBADF);
  EXPECT_EQ(GetSocketUnsentBytes(pair.client), 0);
  ASSERT_EQ(send(pair.server, "12345", 5, MSG_NOSIGNAL), 5);
  // Delivery to the peer's queue may lag behind send, so this polls up to 1000 times with a sleep
  // of 1 ms, about a second at least, before the exact check.
  for (int i = 0; i < 1000 && GetSocketUnreadBytes(pair.client) < 5; ++i) usleep(1000);
  EXPECT_EQ(GetSocketUnreadBytes(pair.client), 5);
  EXPECT_EQ(GetSocketUnreadBytes(-1), -1);
  EXPECT_EQ(socket_set_nobio(-1), -1);
  EXPECT_EQ(SetNonBlocking(pair.client), 0);
  EXPECT_EQ(SetTcpMss(pair.client), 0);
  EXPECT_EQ(socket_disable_nagle(pair.client, 1), 0);
  int value = 0;
  socklen_t length = sizeof(value);
  // Reads the option back from the kernel, so the check does not rest on the helper's return value
  // alone.
  getsockopt(pair.client, IPPROTO_TCP, TCP_NODELAY, &value, &length);
  EXPECT_EQ(value, 1);
}

}  // namespace
