/*
 * Runs the blocking send and receive over loopback TCP pairs and checks both results of a call
 * together: the byte count returned and errcode. Neither is enough alone, because a break, a
 * time-out and a peer close can end a call with the same count. Cases that expect errcode 0 start
 * it at another value, so a call that never wrote it would be caught. Helper threads drain the
 * peer, send late bytes or trigger the breaker, and are joined before their results are judged.
 */
#include "core/comm/socket/block_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/socket/testing/tcp_loopback_pair.h"

namespace {

using testing_support::TcpLoopbackPair;

constexpr int kLongWaitMs = 30000;  // only reached when something is lost

TEST(BlockSocketSend, PeerThatDoesNotReadGivesPartialCountAndTimeout) {
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open(true));
  SocketBreaker breaker;
  // The 8 MiB have to exceed what the kernel buffers on both ends take in; otherwise the send
  // would complete and give neither a time-out nor a short count.
  std::vector<char> data(8 * 1024 * 1024, 'a');
  int errcode = 0;
  const ssize_t sent =
      BlockSocketSend(pair.client, data.data(), data.size(), breaker, errcode, 0, 200);
  EXPECT_EQ(errcode, ETIMEDOUT);
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<ssize_t>(data.size()));
}

TEST(BlockSocketSend, ZeroTimeoutOnFullBufferSendsNothing) {
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open(true));
  pair.FillClientSendBuffer();
  SocketBreaker breaker;
  int errcode = 0;
  // A time-out of 0 means one try without waiting, unlike the default of -1, which waits for ever.
  EXPECT_EQ(BlockSocketSend(pair.client, "0123456789", 10, breaker, errcode, 0, 0), 0);
  EXPECT_EQ(errcode, ETIMEDOUT);
}

TEST(BlockSocketSend, SendsEverythingWhenThereIsRoom) {
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  SocketBreaker breaker;
  int errcode = -1;
  EXPECT_EQ(BlockSocketSend(pair.client, "hello", 5, breaker, errcode), 5);
  EXPECT_EQ(errcode, 0);
  AutoBuffer got;
  // TCP may deliver the five bytes in pieces, so the receive has to wait for all of them.
  EXPECT_EQ(BlockSocketReceive(pair.server, got, 5, breaker, errcode, kLongWaitMs, true), 5);
}

TEST(BlockSocketSend, ResetPeerFailsWithoutSigpipe) {
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  pair.ResetServer();
  // Gives the reset time to reach the client before the first send.
  usleep(10 * 1000);
  SocketBreaker breaker;
  int errcode = 0;
  // An unsuppressed SIGPIPE would by default end the whole test process, so reaching the
  // expectations is part of the check.
  std::string data(1024, 'x');
  ssize_t ret = 0;
  // The first send may still be accepted; a later one meets the reset.
  for (int i = 0; i < 3 && ret >= 0; ++i) {
    ret = BlockSocketSend(pair.client, data.data(), data.size(), breaker, errcode, 0, 1000);
  }
  EXPECT_EQ(ret, -1);
  EXPECT_TRUE(errcode == ECONNRESET || errcode == EPIPE) << errcode;
}

// The hook is a plain function pointer and can't carry captures, so the record is reached through
// this global.
std::vector<std::pair<uint32_t, size_t>>* g_progress = nullptr;
void RecordProgress(uint32_t caller, size_t sent, size_t total) {
  if (g_progress != nullptr && total > 0) g_progress->emplace_back(caller, sent);
}

TEST(BlockSocketSendThreads, ProgressHookSeesCallerValueWhileReaderDrains) {
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open(true));
  std::vector<std::pair<uint32_t, size_t>> progress;
  g_progress = &progress;
  SendProgressHook = &RecordProgress;
  const size_t total = 1024 * 1024;
  std::thread reader([&] {
    char chunk[65536];
    size_t got = 0;
    while (got < total) {
      ssize_t n = recv(pair.server, chunk, sizeof(chunk), 0);
      // A failed recv, such as one that finds nothing to read yet, is tried again after 1 ms; a
      // closed peer ends the loop.
      if (n > 0)
        got += static_cast<size_t>(n);
      else if (n == 0)
        break;
      else
        usleep(1000);
    }
  });
  std::vector<char> data(total, 'b');
  SocketBreaker breaker;
  int errcode = -1;
  EXPECT_EQ(BlockSocketSend(pair.client, data.data(), total, breaker, errcode, 42, kLongWaitMs),
            static_cast<ssize_t>(total));
  EXPECT_EQ(errcode, 0);
  reader.join();
  // Unhook before the local vector goes away and before an assertion can leave the test, or a
  // later send would write into a dead object.
  SendProgressHook = nullptr;
  g_progress = nullptr;
  ASSERT_FALSE(progress.empty());
  for (const auto& entry : progress) {
    EXPECT_EQ(entry.first, 42u);
    // The hook runs after partial sends that leave bytes to go, so the full total is never
    // reported.
    EXPECT_LT(entry.second, total);
  }
}

TEST(BlockSocketSendThreads, BreakEndsWaitWithCountSoFar) {
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open(true));
  SocketBreaker breaker;
  std::thread breaker_thread([&] {
    usleep(50 * 1000);
    breaker.Break();
  });
  std::vector<char> data(8 * 1024 * 1024, 'c');
  int errcode = -1;
  const ssize_t sent =
      BlockSocketSend(pair.client, data.data(), data.size(), breaker, errcode, 0, kLongWaitMs);
  breaker_thread.join();
  EXPECT_EQ(errcode, 0);
  EXPECT_GE(sent, 0);
  EXPECT_LT(sent, static_cast<ssize_t>(data.size()));
}

TEST(BlockSocketReceive, TimesOutWithNothingReceived) {
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  SocketBreaker breaker;
  AutoBuffer buffer;
  int errcode = 0;
  // Zero bytes with ETIMEDOUT is a time-out; zero bytes with errcode 0 would mean a break or a
  // peer close.
  EXPECT_EQ(BlockSocketReceive(pair.client, buffer, 10, breaker, errcode, 100), 0);
  EXPECT_EQ(errcode, ETIMEDOUT);
  EXPECT_EQ(buffer.Length(), 0u);
}

TEST(BlockSocketReceive, ReturnsWhatArrivedUnlessWaitingForAll) {
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  SocketBreaker breaker;
  AutoBuffer buffer;
  buffer.Write("ab", 2);
  ASSERT_EQ(send(pair.server, "xyz", 3, MSG_NOSIGNAL), 3);
  int errcode = -1;
  EXPECT_EQ(BlockSocketReceive(pair.client, buffer, 10, breaker, errcode, kLongWaitMs), 3);
  EXPECT_EQ(errcode, 0);
  ASSERT_EQ(buffer.Length(), 5u);  // appended behind the existing data
  EXPECT_EQ(std::string(static_cast<const char*>(buffer.Ptr()), 5), "abxyz");

  // Waiting for all: the time-out ends it with what came, length advanced.
  ASSERT_EQ(send(pair.server, "123", 3, MSG_NOSIGNAL), 3);
  AutoBuffer all;
  EXPECT_EQ(BlockSocketReceive(pair.client, all, 10, breaker, errcode, 200, true), 3);
  EXPECT_EQ(errcode, ETIMEDOUT);
  EXPECT_EQ(all.Length(), 3u);
}

TEST(BlockSocketReceiveThreads, WaitForAllCollectsLaterBytes) {
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  SocketBreaker breaker;
  // These three bytes are there before the call, so without wait_full it could return 3 instead of
  // 10.
  ASSERT_EQ(send(pair.server, "012", 3, MSG_NOSIGNAL), 3);
  std::thread writer([&] {
    usleep(30 * 1000);
    send(pair.server, "3456789", 7, MSG_NOSIGNAL);
  });
  AutoBuffer buffer;
  int errcode = -1;
  EXPECT_EQ(BlockSocketReceive(pair.client, buffer, 10, breaker, errcode, kLongWaitMs, true), 10);
  writer.join();
  EXPECT_EQ(errcode, 0);
  EXPECT_EQ(std::string(static_cast<const char*>(buffer.Ptr()), buffer.Length()), "0123456789");
}

TEST(BlockSocketReceive, PeerCloseAndBreakReportZero) {
  TcpLoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  SocketBreaker breaker;
  AutoBuffer buffer;
  int errcode = -1;
  ASSERT_TRUE(breaker.Break());
  EXPECT_EQ(BlockSocketReceive(pair.client, buffer, 10, breaker, errcode, kLongWaitMs), 0);
  EXPECT_EQ(errcode, 0);
  // Without this the pending break could end the next receive with the same 0 and 0, hiding what
  // the peer close does.
  breaker.Clear();

  close(pair.server);
  pair.server = -1;
  errcode = -1;
  EXPECT_EQ(BlockSocketReceive(pair.client, buffer, 10, breaker, errcode, kLongWaitMs), 0);
  EXPECT_EQ(errcode, 0);
}

}  // namespace
