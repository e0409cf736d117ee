#include "core/sdt/src/checkimpl/pingquery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/sdt/testing/loopback_netns.h"
#include "tests/support/log_capture.h"

namespace core::sdt {
namespace {

using testing::AllowDatagramPing;
using testing::RunInLoopbackNetns;

// An echo reply of |len| ICMP bytes stamped |age_us| before |now|.
std::string Reply(uint8_t type, uint16_t identifier, uint16_t seq, size_t len, const timeval& now,
                  int64_t age_us) {
  // Everything not written below stays zero, the checksum included.
  std::string icmp(len, '\0');
  icmp[0] = static_cast<char>(type);
  // A message under 8 bytes carries its type alone; writing the other header fields would run past
  // the end of the 6-byte case.
  if (len >= 8) {
    // The identifier keeps host byte order, while the sequence goes out high byte first.
    memcpy(&icmp[4], &identifier, 2);
    icmp[6] = static_cast<char>(seq >> 8);
    icmp[7] = static_cast<char>(seq & 0xff);
  }
  // Subtracting in whole microseconds borrows across the second: 10 s 2000 us less 5000 us gives 9
  // s 997000 us. A negative age puts the stamp after now.
  int64_t sent = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec - age_us;
  uint32_t sec = htonl(static_cast<uint32_t>(sent / 1000000));
  uint32_t usec = htonl(static_cast<uint32_t>(sent % 1000000));
  if (len >= 12) memcpy(&icmp[8], &sec, 4);
  if (len >= 20) memcpy(&icmp[16], &usec, 4);
  return icmp;
}

TEST(PingQueryTest, RepliesTable) {
  const uint16_t kId = 0x4242;
  timeval now{};
  gettimeofday(&now, nullptr);
  struct Case {
    const char* what;
    std::string datagram;
    bool ip_header;
    PingQuery::ReplyKind kind;
    bool rtt_kept;
  };
  // 0x45 means IPv4 with a header of five 32-bit words, so 19 more bytes complete the 20.
  const std::string ip_header = std::string("\x45", 1) + std::string(19, '\0');
  // With four requests sent, sequences 0 to 3 are valid and 4 is the first never sent. A kCounted
  // row without a kept time is a genuine reply whose stamp is missing or gives an unusable time,
  // such as zero, negative or ten seconds.
  const Case cases[] = {
      {"valid", Reply(0, kId, 1, 64, now, 5000), false, PingQuery::ReplyKind::kCounted, true},
      {"valid behind an IP header", ip_header + Reply(0, kId, 0, 64, now, 5000), true,
       PingQuery::ReplyKind::kCounted, true},
      {"shorter than an ICMP header", Reply(0, kId, 1, 6, now, 5000), false,
       PingQuery::ReplyKind::kNotOurs, false},
      {"IP header only", ip_header + std::string(4, '\0'), true, PingQuery::ReplyKind::kNotOurs,
       false},
      {"our own request", Reply(8, kId, 1, 64, now, 5000), false, PingQuery::ReplyKind::kNotOurs,
       false},
      {"another identifier", Reply(0, kId + 1, 1, 64, now, 5000), false,
       PingQuery::ReplyKind::kNotOurs, false},
      {"a sequence never sent", Reply(0, kId, 4, 64, now, 5000), false,
       PingQuery::ReplyKind::kNotOurs, false},
      {"too short for a time stamp", Reply(0, kId, 1, 20, now, 5000), false,
       PingQuery::ReplyKind::kCounted, false},
      {"stamped in the future", Reply(0, kId, 1, 64, now, -3000), false,
       PingQuery::ReplyKind::kCounted, false},
      {"stamped now", Reply(0, kId, 1, 64, now, 0), false, PingQuery::ReplyKind::kCounted, false},
      {"ten seconds old", Reply(0, kId, 1, 64, now, 10000000), false,
       PingQuery::ReplyKind::kCounted, false},
  };
  for (const Case& c : cases) {
    // A new query for each row keeps the times of earlier rows out of the size check.
    PingQuery query;
    query.SetSeriesForTesting(kId, 4);
    PingQuery::ReplyKind kind = query.proc_v4(reinterpret_cast<const uint8_t*>(c.datagram.data()),
                                              c.datagram.size(), now, c.ip_header);
    EXPECT_EQ(c.kind, kind) << c.what;
    EXPECT_EQ(c.rtt_kept ? 1u : 0u, query.rtts().size()) << c.what;
    if (c.rtt_kept) {
      // Times are in milliseconds: the 5000 us age reads as 5.0.
      EXPECT_DOUBLE_EQ(5.0, query.rtts().at(0)) << c.what;
    }
  }
}

TEST(PingQueryTest, DuplicateRepliesNeverMakeTheLossNegative) {
  timeval now{};
  gettimeofday(&now, nullptr);
  PingQuery query;
  // One request and two identical replies: a plain (sent - received) / sent would give -1, yet the
  // loss must be 0. Both replies are 2 ms old, so the average is 2.0 whether or not the second
  // time is kept.
  query.SetSeriesForTesting(7, 1);
  std::string reply = Reply(0, 7, 0, 64, now, 2000);
  for (int i = 0; i < 2; ++i) {
    query.proc_v4(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), now, false);
  }
  PingStatus status;
  EXPECT_EQ(0, query.GetPingStatus(status));
  EXPECT_EQ(0.0, status.loss_rate);
  EXPECT_DOUBLE_EQ(2.0, status.avg_rtt);
}

TEST(PingQueryTest, NoDestinationAndNoGateway) {
  LogCapture capture;
  PingQuery::SetGatewayReader([](in_addr*) { return -1; });
  PingQuery query;
  // The zeros select the default count, interval and time-out; the empty destination forces the
  // gateway lookup, which fails here.
  EXPECT_EQ(-1, query.RunPingQuery(0, 0, 0, "", 0));
  PingQuery::SetGatewayReader(nullptr);
  // The log line shows that the -1 came from the lookup and not from a later step.
  EXPECT_TRUE(capture.Contains("get default gateway error."));
  PingStatus status;
  EXPECT_EQ(-1, query.GetPingStatus(status));
}

class PingQueryNetnsThreads : public ::testing::TestWithParam<PingQuery::SocketKind> {
 protected:
  // Runs after a skipped test too, so a forced socket kind never reaches the next test.
  void TearDown() override {
    PingQuery::SetSocketKind(PingQuery::SocketKind::kAuto);
    PingQuery::SetGatewayReader(nullptr);
  }
};

// Four requests to the loopback, one a second: every reply counts.
TEST_P(PingQueryNetnsThreads, LoopbackAnswersEveryRequest) {
  // 99 is none of RunPingQuery's results, so a body that never ran cannot pass for success.
  int ret = 99;
  PingStatus status;
  std::vector<double> rtts;
  bool allowed = true;
  bool ran = RunInLoopbackNetns([&] {
    // Only the datagram socket needs this permission; the raw variant leaves allowed true.
    if (GetParam() == PingQuery::SocketKind::kDatagram) allowed = AllowDatagramPing();
    PingQuery::SetSocketKind(GetParam());
    PingQuery query;
    ret = query.RunPingQuery(0, 0, 0, "127.0.0.1", 0);
    query.GetPingStatus(status);
    // Copied out because the query is gone when the body returns.
    rtts = query.rtts();
  });
  // Comes before the expectations, since ret and status mean nothing when the body did not run or
  // the socket was not permitted.
  if (!ran || !allowed) GTEST_SKIP() << "network namespaces cannot be made here";
  EXPECT_EQ(0, ret);
  EXPECT_EQ(4u, rtts.size());
  EXPECT_EQ(0.0, status.loss_rate);
  EXPECT_EQ("127.0.0.1", status.ip);
  EXPECT_GT(status.avg_rtt, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PingQueryNetnsThreads,
                         ::testing::Values(PingQuery::SocketKind::kDatagram,
                                           PingQuery::SocketKind::kRaw));

// A fresh namespace grants no group the datagram socket, so the query falls
// back to the raw socket; an empty destination pings the gateway.
TEST(PingGatewayNetnsThreads, GatewayWhenNoDestination) {
  int ret = 99;
  PingStatus status;
  bool ran = RunInLoopbackNetns([&] {
    PingQuery::SetGatewayReader(
        [](in_addr* addr) { return inet_pton(AF_INET, "127.0.0.1", addr) == 1 ? 0 : -1; });
    PingQuery query;
    ret = query.RunPingQuery(0, 0, 0, nullptr, 0);
    query.GetPingStatus(status);
    PingQuery::SetGatewayReader(nullptr);
  });
  if (!ran) GTEST_SKIP() << "network namespaces cannot be made here";
  EXPECT_EQ(0, ret);
  EXPECT_EQ("127.0.0.1", status.ip);
  EXPECT_EQ(0.0, status.loss_rate);
}

}  // namespace
}  // namespace core::sdt
