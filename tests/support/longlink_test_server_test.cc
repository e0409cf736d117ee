/*
 * Drives a LongLinkTestServer over a real loopback socket through connect, publish, heartbeat,
 * push and close. Client sends ready-made packets and turns the byte stream back into whole
 * frames, keeping unparsed bytes from one read to the next. The server answers on its own while
 * the test thread blocks in Next or in one of the server's waits, so settings go in before the
 * packet they affect, and a wait comes before a check on what the server recorded.
 */
#include "tests/support/longlink_test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/fake_mqtt.h"

namespace qtest {
namespace {

// A blocking loopback client that reads whole frames.
class Client {
 public:
  explicit Client(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  ~Client() { close(fd_); }

  bool connected() const { return connected_; }
  // MSG_NOSIGNAL keeps a send to a connection the server already closed from raising SIGPIPE,
  // which would end the whole test program.
  void Send(const std::string& bytes) { send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  // The next frame, or a frame of type 0 after |timeout_ms| or a close.
  mqtt::Frame Next(int timeout_ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Parsing comes before polling, so two frames that arrive in one recv are handed out by two
    // calls, the second without touching the socket.
    for (;;) {
      mqtt::Frame frame;
      if (mqtt::ParseFrame(in_.data(), in_.size(), frame) == mqtt::kFrameOk) {
        in_.erase(0, frame.length);
        return frame;
      }
      // The deadline is fixed once at entry, so a frame that trickles in pieces cannot stretch the
      // total wait beyond |timeout_ms|.
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
      struct pollfd pfd = {fd_, POLLIN, 0};
      if (left <= 0 || poll(&pfd, 1, left) <= 0) return mqtt::Frame();
      char buf[4096];
      ssize_t n = recv(fd_, buf, sizeof(buf), 0);
      if (n <= 0) {
        // A timeout returns the same type 0 frame but leaves closed_ false; this flag is how a
        // test tells the two apart.
        closed_ = true;
        return mqtt::Frame();
      }
      in_.append(buf, static_cast<size_t>(n));
    }
  }
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string in_;
};

TEST(LongLinkTestServerThreads, AnswersIdentifyHeartbeatAndPublishAsConfigured) {
  LongLinkTestServer server;
  server.SetConnAck(5, "xy");
  Client client(server.port());
  ASSERT_TRUE(client.connected());

  client.Send(mqtt::MakeConnect("c1"));
  mqtt::Frame connack = client.Next();
  EXPECT_EQ(mqtt::kConnAck, connack.type());
  // The explicit length 4 is needed because the expected bytes start with a zero, where a plain C
  // string would end.
  EXPECT_EQ(std::string("\x00\x05xy", 4), connack.remaining);

  client.Send(mqtt::MakePublish("a/b", "body", 77));
  mqtt::Frame puback = client.Next();
  ASSERT_EQ(mqtt::kPubAck, puback.type());
  uint16_t packet_id = 0;
  std::string rest;
  ASSERT_TRUE(mqtt::ReadPacketId(puback, packet_id, rest));
  EXPECT_EQ(77, packet_id);
  EXPECT_EQ(std::string(1, '\0') + "ack:a/b", rest);

  // A withheld heartbeat answer never comes; pushes still do.
  server.SetPingResp({false, 0});
  client.Send(mqtt::MakePingReq());
  // Connect, publish and ping make three. Waiting here means the ping was received before the push
  // goes out.
  ASSERT_TRUE(server.WaitForPackets(3));
  ASSERT_TRUE(server.Push("push/t", "p", 0));
  EXPECT_EQ(mqtt::kPublish, client.Next().type());

  std::vector<LongLinkTestServer::Received> got = server.received();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(mqtt::kConnect, got[0].type);
  EXPECT_EQ(mqtt::kPublish, got[1].type);
  EXPECT_EQ(mqtt::kPingReq, got[2].type);
  EXPECT_EQ(mqtt::MakePingReq(), got[2].raw);
}

TEST(LongLinkTestServerThreads, DelaysAndClosesOnDemand) {
  LongLinkTestServer server;
  server.SetPingResp({true, 300});
  Client client(server.port());
  ASSERT_TRUE(server.WaitForConnections(1));

  // Taken before the send, so the measured span covers the full 300 ms delay.
  auto start = std::chrono::steady_clock::now();
  client.Send(mqtt::MakePingReq());
  EXPECT_EQ(mqtt::kPingResp, client.Next().type());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

  // Bytes sent before a close still arrive, then the connection ends.
  server.SendRaw(mqtt::MakePingResp());
  server.CloseConnection();
  EXPECT_EQ(mqtt::kPingResp, client.Next().type());
  EXPECT_EQ(0, client.Next().type());
  EXPECT_TRUE(client.closed());
  EXPECT_TRUE(server.WaitForClosed(0));
  EXPECT_EQ(0u, server.open_connections());
  // With the one connection already gone there is nothing to close, which the server reports as
  // false.
  EXPECT_FALSE(server.CloseConnection());
}

TEST(LongLinkTestServerThreads, ClosesWhenAChosenPacketArrives) {
  LongLinkTestServer server;
  server.CloseOnPacket(mqtt::kPingReq);
  Client client(server.port());
  client.Send(mqtt::MakePingReq());
  EXPECT_EQ(0, client.Next().type());
  EXPECT_TRUE(client.closed());
  EXPECT_TRUE(server.WaitForClosed(0));
}

}  // namespace
}  // namespace qtest
