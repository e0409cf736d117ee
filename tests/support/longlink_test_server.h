// A loopback long-link server for tests. It listens on 127.0.0.1, reads the
// client packets of the fake protocol's MQTT-like framing (fake_mqtt.h) and
// answers them as configured: CONNACK for the identify packet, PINGRESP for
// heartbeats, PUBACK for publishes, each possibly delayed or withheld. Tests
// can also push packets, send arbitrary bytes and close the connection, at
// once or after a delay. All actions apply to the newest connection.
#ifndef TESTS_SUPPORT_LONGLINK_TEST_SERVER_H_
#define TESTS_SUPPORT_LONGLINK_TEST_SERVER_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qtest {

// How the server sends an answer: withheld, or after a delay.
struct LongLinkReply {
  bool send = true;
  int delay_ms = 0;
};

class LongLinkTestServer {
 public:
  struct Received {
    int connection = 0;  // 0 for the first accepted connection
    uint8_t type = 0;    // packet type, the high nibble of the first byte
    uint8_t first_byte = 0;
    std::string remaining;  // bytes after the remaining-length field
    std::string raw;        // the whole packet
  };

  using Reply = LongLinkReply;

  // Bytes to answer a client publish with, or none.
  using PublishAnswer = std::function<std::optional<std::string>(
      uint16_t packet_id, const std::string& topic, const std::string& payload)>;

  LongLinkTestServer();
  ~LongLinkTestServer();

  LongLinkTestServer(const LongLinkTestServer&) = delete;
  LongLinkTestServer& operator=(const LongLinkTestServer&) = delete;

  uint16_t port() const { return port_; }

  // CONNECT is answered with CONNACK (flags 0, |return_code|, |payload|).
  void SetConnAck(uint8_t return_code, const std::string& payload = "", Reply reply = Reply());
  // PINGREQ is answered with PINGRESP.
  void SetPingResp(Reply reply);
  // Answers client publishes; by default with PUBACK (packet id, status 0,
  // payload "ack:" + topic).
  void SetPublishAnswer(PublishAnswer answer, int delay_ms = 0);
  // Closes the connection as soon as a packet of |type| arrived (0: never).
  void CloseOnPacket(uint8_t type);

  // Acting on the newest open connection; false when there is none.
  bool SendRaw(const std::string& bytes, int delay_ms = 0);
  bool Push(const std::string& topic, const std::string& payload, int qos = 0,
            uint16_t packet_id = 0, int delay_ms = 0);
  bool CloseConnection(int delay_ms = 0);

  std::vector<Received> received() const;
  // Accepted connections so far, and those still open.
  size_t connections() const;
  size_t open_connections() const;

  // Wait, with a generous bound, for that many packets or connections.
  bool WaitForPackets(size_t count, int timeout_ms = 10000) const;
  bool WaitForConnections(size_t count, int timeout_ms = 10000) const;
  // Waits until connection |index| was closed (by either side).
  bool WaitForClosed(int index, int timeout_ms = 10000) const;

 private:
  using Clock = std::chrono::steady_clock;

  struct Connection {
    int fd = -1;
    int index = 0;
    std::string in;
    std::string out;
    bool close_after_flush = false;
  };
  struct Scheduled {
    Clock::time_point due;
    int connection = 0;
    std::string bytes;
    bool close = false;
  };

  void Run();
  void Wake();
  void AcceptLocked();
  // Reads what arrived; false when the connection is to be dropped.
  bool ReadLocked(Connection& conn);
  bool FlushLocked(Connection& conn);
  void HandlePacketLocked(Connection& conn, const Received& packet);
  void ScheduleLocked(int connection, int delay_ms, const std::string& bytes, bool close);
  int NewestLocked() const;
  void CloseLocked(int index);
  bool WaitFor(const std::function<bool()>& ready, int timeout_ms) const;

  int listen_fd_ = -1;
  int wake_fd_ = -1;
  uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;

  uint8_t connack_code_ = 0;
  std::string connack_payload_;
  Reply connack_reply_;
  Reply pingresp_reply_;
  PublishAnswer publish_answer_;
  int publish_delay_ms_ = 0;
  uint8_t close_on_type_ = 0;

  std::map<int, Connection> open_;  // by connection index
  std::vector<int> closed_;
  int accepted_ = 0;
  std::list<Scheduled> scheduled_;
  std::vector<Received> received_;

  std::thread thread_;
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_LONGLINK_TEST_SERVER_H_
