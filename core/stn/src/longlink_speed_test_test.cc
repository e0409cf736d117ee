/*
 * Checks the heartbeat probe over real loopback sockets, with a fake protocol installed in the
 * packer hooks. Drive plays the owner and runs select rounds until a wanted state, a final state
 * or a time bound is reached. The first tests use a ready-made server that answers or stays
 * silent. Later ones use RawPeer, whose bytes are written by hand, to split an answer, close
 * early, or send a packet that is no heartbeat answer.
 */
#include "core/stn/src/longlink_speed_test.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/comm/socket/testing/tcp_loopback_pair.h"
#include "core/comm/unix/socket/socketbreaker.h"
#include "core/stn/src/longlink_packer.h"
#include "tests/support/fake_mqtt.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/log_capture.h"
#include "tests/support/longlink_test_server.h"

namespace core::stn {
namespace {

namespace mqtt = qtest::mqtt;

constexpr int kBoundMs = 10000;  // generous: only a broken test waits this long

// Runs the owner's select loop until |done| holds for the state or the bound
// passes; returns the last state.
int Drive(LongLinkSpeedTestItem& item, const std::function<bool(int)>& done,
          int bound_ms = kBoundMs) {
  SocketBreaker breaker;
  SocketSelect sel(breaker);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done(item.GetState()) && item.GetState() != kProbeSucceeded &&
         item.GetState() != kProbeFailed) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    sel.PreSelect();
    item.HandleSetFD(sel);
    // A wait that times out or fails ends the loop with the state as it was, so the caller's
    // comparison shows how far the probe came.
    if (sel.Select(static_cast<int>(left)) <= 0) break;
    item.HandleFDISSet(sel);
  }
  return item.GetState();
}

bool Final(int state) { return state == kProbeSucceeded || state == kProbeFailed; }

bool Send(int fd, const std::string& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Reads what the probe sent until one whole frame is in.
std::string ReadFrame(int fd) {
  std::string in;
  for (;;) {
    mqtt::Frame frame;
    // Parsing comes before the wait, so no poll is made once the frame is whole. On a time-out or
    // a closed peer the partial bytes go back and the caller's comparison fails.
    if (mqtt::ParseFrame(in.data(), in.size(), frame) == mqtt::kFrameOk) return in;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, kBoundMs) <= 0) return in;
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) return in;
    in.append(buf, static_cast<size_t>(n));
  }
}

class LongLinkSpeedTest : public ::testing::Test {
 protected:
  // The hooks must be in place before a test builds its item, because the item's constructor
  // already packs the heartbeat.
  void SetUp() override { protocol_.Install(); }
  void TearDown() override { protocol_.Uninstall(); }

  qtest::FakeProtocol protocol_;
};

// A raw loopback peer whose bytes the test writes by hand.
class RawPeer {
 public:
  // Done in the body, when all members are initialised: in listener_'s own initialiser the port
  // would be written first and then set back to 0, since port_ is declared later.
  RawPeer() { listener_ = testing_support::ListenLoopback(&port_); }
  ~RawPeer() {
    if (conn_ >= 0) close(conn_);
    close(listener_);
  }
  uint16_t port() const { return port_; }
  int Accept() {
    // Polling first bounds the wait: if no connection comes, conn_ stays -1 and the test's
    // ASSERT_GE stops it, where a bare accept would block.
    struct pollfd p = {listener_, POLLIN, 0};
    if (poll(&p, 1, kBoundMs) > 0) conn_ = accept(listener_, nullptr, nullptr);
    return conn_;
  }
  void CloseConnection() {
    close(conn_);
    conn_ = -1;
  }

 private:
  int listener_ = -1;
  int conn_ = -1;
  uint16_t port_ = 0;
};

using LongLinkSpeedTestThreads = LongLinkSpeedTest;

TEST_F(LongLinkSpeedTestThreads, HeartbeatAnswerOfTheLoopbackServerSucceeds) {
  qtest::LongLinkTestServer server;
  LongLinkSpeedTestItem item("127.0.0.1", server.port());
  EXPECT_EQ(kProbeConnecting, item.GetState());
  EXPECT_EQ(kProbeSucceeded, Drive(item, Final));
  ASSERT_TRUE(server.WaitForPackets(1));
  EXPECT_EQ(mqtt::MakePingReq(), server.received()[0].raw);
  EXPECT_EQ("127.0.0.1", item.GetIP());
}

TEST_F(LongLinkSpeedTestThreads, SilentServerLeavesTheProbeWaiting) {
  qtest::LongLinkTestServer server;
  server.SetPingResp(qtest::LongLinkReply{false, 0});
  LongLinkSpeedTestItem item("127.0.0.1", server.port());
  EXPECT_EQ(kProbeReceiving, Drive(item, [](int s) { return s == kProbeReceiving; }));
  ASSERT_TRUE(server.WaitForPackets(1));
  // Ending the wait is the owner's time-out; a short one is enough here.
  EXPECT_EQ(kProbeReceiving, Drive(item, Final, 200));
}

TEST_F(LongLinkSpeedTestThreads, AnswerSplitOverReadsIsCollected) {
  RawPeer peer;
  LongLinkSpeedTestItem item("127.0.0.1", peer.port());
  int conn = peer.Accept();
  ASSERT_GE(conn, 0);
  EXPECT_EQ(kProbeReceiving, Drive(item, [](int s) { return s == kProbeReceiving; }));
  EXPECT_EQ(mqtt::MakePingReq(), ReadFrame(conn));

  const std::string answer = mqtt::MakePingResp();
  ASSERT_EQ(2u, answer.size());
  ASSERT_TRUE(Send(conn, answer.substr(0, 1)));
  // One round is run by hand because Drive would return at once: the state is already
  // kProbeReceiving, and half an answer must leave it there.
  SocketBreaker breaker;
  SocketSelect sel(breaker);
  sel.PreSelect();
  item.HandleSetFD(sel);
  ASSERT_GT(sel.Select(kBoundMs), 0);
  item.HandleFDISSet(sel);
  EXPECT_EQ(kProbeReceiving, item.GetState());

  ASSERT_TRUE(Send(conn, answer.substr(1)));
  EXPECT_EQ(kProbeSucceeded, Drive(item, Final));
}

TEST_F(LongLinkSpeedTestThreads, UnusableAnswersFail) {
  struct Case {
    const char* name;
    std::string bytes;  // empty: the peer closes instead
  };
  const std::vector<Case> cases = {
      {"peer closes", ""},
      {"not a heartbeat answer", mqtt::MakeConnAck(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer peer;
    LongLinkSpeedTestItem item("127.0.0.1", peer.port());
    int conn = peer.Accept();
    ASSERT_GE(conn, 0);
    EXPECT_EQ(kProbeReceiving, Drive(item, [](int s) { return s == kProbeReceiving; }));
    if (c.bytes.empty()) {
      // Closing makes recv return 0, or an error if the unread heartbeat turns the close into a
      // reset; the probe fails on both.
      peer.CloseConnection();
    } else {
      ASSERT_TRUE(Send(conn, c.bytes));
    }
    EXPECT_EQ(kProbeFailed, Drive(item, Final));
  }
}

TEST_F(LongLinkSpeedTestThreads, RefusedConnectionFails) {
  // The failed connect wakes the select, and either the exception branch or the failing send
  // brings the probe to kProbeFailed.
  LongLinkSpeedTestItem item("127.0.0.1", testing_support::ClosedLoopbackPort());
  EXPECT_EQ(kProbeFailed, Drive(item, Final));
}

// The fake framing has no out-of-band packet: an unpack hook in front of it
// reads a 0xF0 packet as command 72 with a 24-byte body.
int (*g_fake_unpack)(const AutoBuffer&, uint32_t&, uint32_t&, size_t&, AutoBuffer&, AutoBuffer&,
                     longlink_tracker*) = nullptr;

int UnpackWithOutOfBand(const AutoBuffer& packed, uint32_t& cmdid, uint32_t& taskid,
                        size_t& package_len, AutoBuffer& body, AutoBuffer& extension,
                        longlink_tracker* tracker) {
  if (packed.Length() > 0 && *static_cast<const uint8_t*>(packed.Ptr()) == 0xF0) {
    if (packed.Length() < 25) return LONGLINK_UNPACK_CONTINUE;
    cmdid = 72;
    taskid = 0;
    package_len = 25;
    body.Write(static_cast<const char*>(packed.Ptr()) + 1, 24);
    return LONGLINK_UNPACK_OK;
  }
  return g_fake_unpack(packed, cmdid, taskid, package_len, body, extension, tracker);
}

// Restoring in the destructor also covers a test that leaves early through an ASSERT; otherwise
// later tests would unpack through this hook.
class UnpackHookGuard {
 public:
  UnpackHookGuard() {
    g_fake_unpack = longlink_unpack;
    longlink_unpack = UnpackWithOutOfBand;
  }
  ~UnpackHookGuard() { longlink_unpack = g_fake_unpack; }
};

TEST_F(LongLinkSpeedTestThreads, OutOfBandPacketBeforeTheAnswerIsSkipped) {
  UnpackHookGuard hook;

  LogCapture log;
  RawPeer peer;
  LongLinkSpeedTestItem item("127.0.0.1", peer.port());
  int conn = peer.Accept();
  ASSERT_GE(conn, 0);
  EXPECT_EQ(kProbeReceiving, Drive(item, [](int s) { return s == kProbeReceiving; }));

  // The body starts at packet index 1, so the type at body offsets 16 to 19 has its lowest byte at
  // index 20, and a 7 there reads back as 7. The time's lowest byte is at index 24, the last of
  // the 25.
  std::string oob(25, '\0');
  oob[0] = '\xF0';
  oob[1 + 19] = 7;  // type, big-endian at body offset 16
  oob[1 + 23] = 9;  // time, big-endian at body offset 20
  ASSERT_TRUE(Send(conn, oob));
  // kProbeOutOfBand is not final: HandleSetFD still watches for reading in it, which lets the
  // probe go on to the real answer.
  EXPECT_EQ(kProbeOutOfBand, Drive(item, [](int s) { return s == kProbeOutOfBand; }));
  EXPECT_TRUE(log.Contains("out of band,nType:7, nTime:9"));

  // The next answer is unpacked from scratch.
  ASSERT_TRUE(Send(conn, mqtt::MakePingResp()));
  EXPECT_EQ(kProbeSucceeded, Drive(item, Final));
}

}  // namespace
}  // namespace core::stn
