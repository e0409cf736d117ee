/*
 * Drives a TcpClientFSM subclass against real loopback sockets, one owner round at a time, and
 * checks its states, errors and hook calls. RecordingFSM records each hook and lets a test set the
 * time left and the bytes to send. Round plays the owner's poll loop once, and RunUntil repeats it
 * until a condition holds or the rounds run out. The server side is worked by hand on the same
 * thread, so the client moves on only when a test runs another round.
 */
#include "core/comm/socket/tcpclient_fsm.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "core/comm/socket/testing/tcp_loopback_pair.h"
#include "tests/support/log_capture.h"

namespace {

using testing_support::ClosedLoopbackPort;
using testing_support::ListenLoopback;

// Records every hook call; time left and the reply to a send request are settable.
class RecordingFSM : public TcpClientFSM {
 public:
  explicit RecordingFSM(uint16_t port) : TcpClientFSM(socket_address("127.0.0.1", port)) {}
  ~RecordingFSM() override = default;

  struct Closed {
    TSocketStatus last_status;
    int error;
    bool remote_close;
  };

  // Hook names in call order, with the byte count added for sends ("send:4"); closes are kept
  // apart in the next field.
  std::vector<std::string> calls;
  std::vector<Closed> closes;
  std::string received;
  std::string send_on_connected;
  std::string send_on_request;
  // Neither this limit nor the next expires by default; a test sets one to 0 to force ETIMEDOUT in
  // the next round.
  int connect_time_left = kNoTimeLimit;
  int readwrite_time_left = kNoTimeLimit;

  AutoBuffer& recv_buf() { return m_recv_buf; }
  AutoBuffer& send_buf() { return m_send_buf; }

 protected:
  int ConnectTimeLeft() const override { return connect_time_left; }
  int ReadWriteTimeLeft() const override { return readwrite_time_left; }
  void _OnCreate() override { calls.push_back("create"); }
  void _OnConnect() override { calls.push_back("connect"); }
  void _OnConnected(int rtt) override {
    calls.push_back("connected");
    EXPECT_GE(rtt, 0);
    if (!send_on_connected.empty()) {
      m_send_buf.Write(send_on_connected.data(), send_on_connected.size());
    }
  }
  // Takes the whole buffer, not just the last |len| bytes, so it must be emptied here or the next
  // call would append the same bytes again.
  void _OnRecv(AutoBuffer& buf, ssize_t len) override {
    calls.push_back("recv");
    EXPECT_GT(len, 0);
    received.append(static_cast<const char*>(buf.Ptr()), buf.Length());
    buf.Reset();
  }
  void _OnRequestSend(AutoBuffer& buf) override {
    calls.push_back("request");
    EXPECT_EQ(buf.Length(), 0u);
    buf.Write(send_on_request.data(), send_on_request.size());
  }
  void _OnSend(AutoBuffer&, ssize_t len) override {
    calls.push_back("send:" + std::to_string(len));
  }
  void _OnClose(TSocketStatus last_status, int error, bool remote_close) override {
    closes.push_back({last_status, error, remote_close});
  }
};

// One owner round: PreSelect, poll for at most the time left (capped), AfterSelect.
void Round(TcpClientFSM& fsm, SocketBreaker& breaker, bool poll = true) {
  // Without |poll| the state machine still gets its PreSelect, which is what starts connecting,
  // but AfterSelect sees a second, empty selector. Any readiness of the socket stays hidden, and
  // only the time left can end the connection there.
  SocketSelect sel(breaker);
  sel.PreSelect();
  QLogger log(kLevelInfo, "test", __FILE__, __func__, __LINE__);
  fsm.PreSelect(sel, log);
  if (poll) {
    // TimeLeft may be kNoTimeLimit, so the cap keeps a stuck test to one second per round.
    sel.Select(std::min(fsm.TimeLeft(), 1000));
  } else {
    SocketSelect idle(breaker);  // a round in which nothing triggered
    idle.PreSelect();
    idle.Select(0);
    fsm.AfterSelect(idle, log);
    return;
  }
  fsm.AfterSelect(sel, log);
}

// |done| is tested before each round, so a condition that already holds costs none, and once more
// at the end, so success in the last round counts.
template <typename Pred>
bool RunUntil(TcpClientFSM& fsm, SocketBreaker& breaker, Pred done, int rounds = 60) {
  for (int i = 0; i < rounds && !done(); ++i) Round(fsm, breaker);
  return done();
}

// Gathers bytes over several recv calls, since TCP may split them; a result may be short after
// 3000 tries.
std::string ReadAll(int fd, size_t want) {
  std::string got;
  char chunk[256];
  for (int i = 0; i < 3000 && got.size() < want; ++i) {
    ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
    if (n > 0)
      got.append(chunk, static_cast<size_t>(n));
    else
      usleep(1000);
  }
  return got;
}

TEST(TcpClientFsm, TalksToLoopbackListenerUntilPeerCloses) {
  uint16_t port = 0;
  int listener = ListenLoopback(&port);
  ASSERT_GE(listener, 0);
  RecordingFSM fsm(port);
  fsm.send_on_connected = "ping";
  SocketBreaker breaker;
  EXPECT_EQ(fsm.TimeLeft(), TcpClientFSM::kNoTimeLimit);

  // The kernel completes the handshake from the listen backlog, so the client connects before
  // accept is called.
  ASSERT_TRUE(RunUntil(fsm, breaker, [&] { return fsm.Status() == TcpClientFSM::EReadWrite; }));
  int server = accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);
  ASSERT_TRUE(RunUntil(fsm, breaker, [&] { return fsm.send_buf().Length() == 0; }));
  EXPECT_EQ(ReadAll(server, 4), "ping");
  ASSERT_EQ(send(server, "pong", 4, MSG_NOSIGNAL), 4);
  ASSERT_TRUE(RunUntil(fsm, breaker, [&] { return fsm.received.size() >= 4; }));
  EXPECT_EQ(fsm.received, "pong");

  // The server has read all of "ping", so its close sends a FIN and the client sees an orderly end
  // with error 0, not a reset.
  close(server);
  ASSERT_TRUE(RunUntil(fsm, breaker, [&] { return fsm.Status() == TcpClientFSM::EEnd; }));
  EXPECT_EQ(fsm.Error(), 0);
  EXPECT_TRUE(fsm.IsRemoteClose());
  ASSERT_EQ(fsm.closes.size(), 1u);
  EXPECT_EQ(fsm.closes[0].last_status, TcpClientFSM::EReadWrite);
  EXPECT_EQ(fsm.closes[0].error, 0);
  EXPECT_EQ(fsm.TimeLeft(), 0);

  std::vector<std::string> want_prefix = {"create", "connect", "connected", "send:4", "recv"};
  ASSERT_GE(fsm.calls.size(), want_prefix.size());
  EXPECT_TRUE(std::equal(want_prefix.begin(), want_prefix.end(), fsm.calls.begin()));

  // After a remote close, Close only releases the descriptor.
  fsm.Close(true);
  EXPECT_EQ(fsm.Socket(), INVALID_SOCKET);
  EXPECT_EQ(fsm.closes.size(), 1u);
  close(listener);
}

TEST(TcpClientFsm, RefusedPortEndsWithErrnoAndOneClose) {
  RecordingFSM fsm(ClosedLoopbackPort());
  SocketBreaker breaker;
  ASSERT_TRUE(RunUntil(fsm, breaker, [&] { return fsm.Status() == TcpClientFSM::EEnd; }));
  EXPECT_EQ(fsm.Error(), ECONNREFUSED);
  ASSERT_EQ(fsm.closes.size(), 1u);
  EXPECT_EQ(fsm.closes[0].error, ECONNREFUSED);
  // Refused at once (EStart) or on the first poll (EConnecting), by the kernel's timing.
  EXPECT_TRUE(fsm.closes[0].last_status == TcpClientFSM::EStart ||
              fsm.closes[0].last_status == TcpClientFSM::EConnecting);
  fsm.Close(true);
  EXPECT_EQ(fsm.closes.size(), 1u);
}

// Two idle rounds show the boundary: with 1 left it keeps connecting, with 0 it ends with
// ETIMEDOUT. Loopback may well have finished the handshake by then, but the idle selector hides
// that.
TEST(TcpClientFsm, ConnectTimesOutOnlyWhenNoTimeIsLeft) {
  uint16_t port = 0;
  int listener = ListenLoopback(&port);
  ASSERT_GE(listener, 0);
  RecordingFSM fsm(port);
  SocketBreaker breaker;
  fsm.connect_time_left = 1;
  Round(fsm, breaker, false);
  EXPECT_EQ(fsm.Status(), TcpClientFSM::EConnecting);
  EXPECT_TRUE(fsm.closes.empty());

  fsm.connect_time_left = 0;
  Round(fsm, breaker, false);
  EXPECT_EQ(fsm.Status(), TcpClientFSM::EEnd);
  EXPECT_EQ(fsm.Error(), ETIMEDOUT);
  ASSERT_EQ(fsm.closes.size(), 1u);
  EXPECT_EQ(fsm.closes[0].last_status, TcpClientFSM::EConnecting);
  EXPECT_EQ(fsm.closes[0].error, ETIMEDOUT);
  close(listener);
}

TEST(TcpClientFsm, ReadWriteTimeoutAndRequestSendOnlyWhenWritableAndEmpty) {
  uint16_t port = 0;
  int listener = ListenLoopback(&port);
  ASSERT_GE(listener, 0);
  RecordingFSM fsm(port);
  SocketBreaker breaker;
  ASSERT_TRUE(RunUntil(fsm, breaker, [&] { return fsm.Status() == TcpClientFSM::EReadWrite; }));

  // Not writable this round: no request.
  fsm.RequestSend();
  fsm.send_on_request = "abc";
  Round(fsm, breaker, false);
  EXPECT_EQ(std::count(fsm.calls.begin(), fsm.calls.end(), "request"), 0);
  EXPECT_EQ(fsm.Status(), TcpClientFSM::EReadWrite);

  // Writable with an empty buffer: one request, its bytes sent.
  ASSERT_TRUE(RunUntil(
      fsm, breaker, [&] { return std::count(fsm.calls.begin(), fsm.calls.end(), "send:3") == 1; }));
  // The flag outlived the idle round, so the one RequestSend above was enough, and it led to a
  // single hook call.
  EXPECT_EQ(std::count(fsm.calls.begin(), fsm.calls.end(), "request"), 1);

  // A request that writes nothing must not end the connection.
  fsm.send_on_request.clear();
  fsm.RequestSend();
  ASSERT_TRUE(RunUntil(fsm, breaker, [&] {
    return std::count(fsm.calls.begin(), fsm.calls.end(), "request") == 2;
  }));
  EXPECT_EQ(fsm.Status(), TcpClientFSM::EReadWrite);

  fsm.readwrite_time_left = 0;
  Round(fsm, breaker, false);
  EXPECT_EQ(fsm.Status(), TcpClientFSM::EEnd);
  EXPECT_EQ(fsm.Error(), ETIMEDOUT);
  ASSERT_EQ(fsm.closes.size(), 1u);
  EXPECT_EQ(fsm.closes[0].last_status, TcpClientFSM::EReadWrite);
  close(listener);
}

// Checks the growth rule at its edge. From 16384 bytes with 8193 in use, 8191 are free: the target
// 8193 + 16384 = 24577 is rounded up to 193 * 128 = 24704. With 8192 in use exactly 8192 are free
// and the capacity stays.
TEST(TcpClientFsm, ReceiveBufferGrowsWhenLessThan8192Free) {
  struct Case {
    size_t length;
    size_t want_capacity;
  } cases[] = {
      {8193, 24704},  // 8191 free: grows to length + 16384, in 128-byte units
      {8192, 16384},  // 8192 free: used as is
  };
  for (const Case& c : cases) {
    uint16_t port = 0;
    int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    // Keeps what arrives: the base hook resets the buffer, and its length would then never pass
    // c.length.
    struct KeepFSM : RecordingFSM {
      using RecordingFSM::RecordingFSM;
      void _OnRecv(AutoBuffer&, ssize_t) override { calls.push_back("recv"); }
    } fsm(port);
    SocketBreaker breaker;
    ASSERT_TRUE(RunUntil(fsm, breaker, [&] { return fsm.Status() == TcpClientFSM::EReadWrite; }));
    int server = accept(listener, nullptr, nullptr);
    fsm.recv_buf().AddCapacity(16384);
    ASSERT_EQ(fsm.recv_buf().Capacity(), 16384u);
    // Marks c.length bytes as used without writing them, before anything is sent, so that the next
    // receive meets exactly the wanted free space.
    fsm.recv_buf().Length(0, c.length);
    ASSERT_EQ(send(server, "xyz", 3, MSG_NOSIGNAL), 3);
    ASSERT_TRUE(RunUntil(fsm, breaker, [&] { return fsm.recv_buf().Length() > c.length; }));
    EXPECT_EQ(fsm.recv_buf().Capacity(), c.want_capacity) << c.length;
    close(server);
    close(listener);
  }
}

TEST(TcpClientFsm, PeerResetEndsWithItsError) {
  uint16_t port = 0;
  int listener = ListenLoopback(&port);
  ASSERT_GE(listener, 0);
  RecordingFSM fsm(port);
  SocketBreaker breaker;
  ASSERT_TRUE(RunUntil(fsm, breaker, [&] { return fsm.Status() == TcpClientFSM::EReadWrite; }));
  int server = accept(listener, nullptr, nullptr);
  // Linger switched on with zero seconds makes close drop the connection with an RST, which the
  // client's socket reports as ECONNRESET.
  linger option{1, 0};
  setsockopt(server, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
  close(server);
  ASSERT_TRUE(RunUntil(fsm, breaker, [&] { return fsm.Status() == TcpClientFSM::EEnd; }));
  EXPECT_EQ(fsm.Error(), ECONNRESET);
  ASSERT_EQ(fsm.closes.size(), 1u);
  EXPECT_EQ(fsm.closes[0].error, ECONNRESET);
  close(listener);
}

TEST(TcpClientFsm, LocalCloseNotifiesOnceAndLinesMergeIntoOwner) {
  uint16_t port = 0;
  int listener = ListenLoopback(&port);
  ASSERT_GE(listener, 0);
  LogCapture capture;
  {
    RecordingFSM fsm(port);
    SocketBreaker breaker;
    {
      SocketSelect sel(breaker);
      sel.PreSelect();
      // The statement is written when |log| leaves this block, so the lines can be read only after
      // it.
      QLogger log(kLevelInfo, "owner", __FILE__, __func__, __LINE__);
      log << "round ";
      fsm.PreSelect(sel, log);
    }
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);  // one line per round for the state machine
    EXPECT_EQ(lines[0].tag, "owner");
    // rfind from position 0 tests for a prefix: the owner's "round " must come first, followed by
    // the state machine's text.
    EXPECT_EQ(
        lines[0].text.rfind("round addr:(127.0.0.1:" + std::to_string(port) + "), socket:", 0), 0u)
        << lines[0].text;
    EXPECT_TRUE(lines[0].text.ends_with("connect")) << lines[0].text;

    fsm.Close(true);
    ASSERT_EQ(fsm.closes.size(), 1u);
    EXPECT_EQ(fsm.closes[0].last_status, TcpClientFSM::EConnecting);
    EXPECT_EQ(fsm.Status(), TcpClientFSM::EEnd);
    fsm.Close(true);
    EXPECT_EQ(fsm.closes.size(), 1u);
  }
  close(listener);
}

}  // namespace
