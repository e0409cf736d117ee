/*
 * Runs a small TCP server on one background thread that polls an eventfd, the listening socket and
 * the open connections. Calls from a test change the settings or queue a timed item under mutex_,
 * which the thread releases while it sleeps in poll. Due items move into a connection's output
 * buffer and are flushed at the top of the loop. Incoming bytes are cut into packets, recorded,
 * and answered through the same timed queue, so pushes and replies share one order.
 */
#include "tests/support/longlink_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/support/fake_mqtt.h"
#include "tests/support/nonblocking_socket.h"

namespace qtest {
namespace {}  // namespace

LongLinkTestServer::LongLinkTestServer() {
  publish_answer_ = [](uint16_t packet_id, const std::string& topic, const std::string&) {
    return std::optional<std::string>(mqtt::MakeServerPubAck(packet_id, 0, "ack:" + topic));
  };

  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below. port_ stays 0 if
  // bind or listen fails.
  addr.sin_port = 0;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      listen(listen_fd_, 16) == 0) {
    socklen_t len = sizeof(addr);
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  // AcceptLocked calls accept until it fails; on a blocking socket the last call would hang with
  // mutex_ held.
  qtest::SetNonBlocking(listen_fd_);
  wake_fd_ = eventfd(0, EFD_NONBLOCK);
  thread_ = std::thread([this] { Run(); });
}

LongLinkTestServer::~LongLinkTestServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  // With nothing scheduled, poll sleeps without a timeout, so stop_ alone would go unnoticed. The
  // join must precede the closes because the loop still uses these descriptors.
  Wake();
  thread_.join();
  for (auto& [index, conn] : open_) close(conn.fd);
  close(listen_fd_);
  close(wake_fd_);
}

void LongLinkTestServer::SetConnAck(uint8_t return_code, const std::string& payload, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  connack_code_ = return_code;
  connack_payload_ = payload;
  connack_reply_ = reply;
}

void LongLinkTestServer::SetPingResp(Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  pingresp_reply_ = reply;
}

void LongLinkTestServer::SetPublishAnswer(PublishAnswer answer, int delay_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The function runs on the server thread with mutex_ held, so it must not call methods of this
  // server that take the lock.
  publish_answer_ = std::move(answer);
  publish_delay_ms_ = delay_ms;
}

void LongLinkTestServer::CloseOnPacket(uint8_t type) {
  std::lock_guard<std::mutex> lock(mutex_);
  close_on_type_ = type;
}

bool LongLinkTestServer::SendRaw(const std::string& bytes, int delay_ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The target is fixed now, not when the item falls due: a connection accepted during the delay
    // does not receive these bytes. True means queued, not sent.
    int newest = NewestLocked();
    if (newest < 0) return false;
    ScheduleLocked(newest, delay_ms, bytes, false);
  }
  Wake();
  return true;
}

bool LongLinkTestServer::Push(const std::string& topic, const std::string& payload, int qos,
                              uint16_t packet_id, int delay_ms) {
  return SendRaw(mqtt::MakeServerPublish(topic, payload, qos, packet_id), delay_ms);
}

bool LongLinkTestServer::CloseConnection(int delay_ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    int newest = NewestLocked();
    if (newest < 0) return false;
    // The close is queued like data, so bytes due earlier, or queued earlier for the same time, go
    // out first.
    ScheduleLocked(newest, delay_ms, std::string(), true);
  }
  Wake();
  return true;
}

std::vector<LongLinkTestServer::Received> LongLinkTestServer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

size_t LongLinkTestServer::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(accepted_);
}

size_t LongLinkTestServer::open_connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_.size();
}

bool LongLinkTestServer::WaitForPackets(size_t count, int timeout_ms) const {
  return WaitFor([&] { return received_.size() >= count; }, timeout_ms);
}

bool LongLinkTestServer::WaitForConnections(size_t count, int timeout_ms) const {
  return WaitFor([&] { return static_cast<size_t>(accepted_) >= count; }, timeout_ms);
}

bool LongLinkTestServer::WaitForClosed(int index, int timeout_ms) const {
  // closed_ keeps each closed index, so waiting for a connection that is already gone returns at
  // once.
  return WaitFor([&] { return std::find(closed_.begin(), closed_.end(), index) != closed_.end(); },
                 timeout_ms);
}

bool LongLinkTestServer::WaitFor(const std::function<bool()>& ready, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
}

void LongLinkTestServer::Wake() {
  uint64_t one = 1;
  ssize_t ignored = write(wake_fd_, &one, sizeof(one));
  (void)ignored;
}

int LongLinkTestServer::NewestLocked() const { return open_.empty() ? -1 : open_.rbegin()->first; }

void LongLinkTestServer::ScheduleLocked(int connection, int delay_ms, const std::string& bytes,
                                        bool close) {
  Scheduled item;
  item.due = Clock::now() + std::chrono::milliseconds(delay_ms);
  item.connection = connection;
  item.bytes = bytes;
  item.close = close;
  // Keep due order; equal times keep their scheduling order.
  auto it = std::find_if(scheduled_.begin(), scheduled_.end(),
                         [&](const Scheduled& s) { return s.due > item.due; });
  // With items due at 10, 20 and 30, a new one due at 20 goes in just before 30.
  scheduled_.insert(it, item);
}

void LongLinkTestServer::CloseLocked(int index) {
  auto it = open_.find(index);
  if (it == open_.end()) return;
  close(it->second.fd);
  open_.erase(it);
  closed_.push_back(index);
  changed_.notify_all();
}

void LongLinkTestServer::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // Due actions.
    Clock::time_point now = Clock::now();
    while (!scheduled_.empty() && scheduled_.front().due <= now) {
      Scheduled item = scheduled_.front();
      scheduled_.pop_front();
      auto it = open_.find(item.connection);
      // The connection closed after the item was scheduled, so the item is discarded.
      if (it == open_.end()) continue;
      it->second.out += item.bytes;
      if (item.close) it->second.close_after_flush = true;
    }
    // Indexes are collected first because CloseLocked erases from open_, which would invalidate
    // the iterator of the loop over it.
    std::vector<int> drop;
    for (auto& [index, conn] : open_) {
      if (!FlushLocked(conn)) drop.push_back(index);
    }
    for (int index : drop) CloseLocked(index);

    int timeout = -1;
    if (!scheduled_.empty()) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(scheduled_.front().due -
                                                                        Clock::now());
      // The cast drops fractions, so 4.7 ms left becomes 4, and adding 1 gives 5; without it poll
      // could wake early and spin until the item is due. Overdue items clamp to 0.
      timeout = static_cast<int>(std::max<int64_t>(0, wait.count() + 1));
    }

    std::vector<struct pollfd> fds;
    fds.push_back({wake_fd_, POLLIN, 0});
    fds.push_back({listen_fd_, POLLIN, 0});
    std::vector<int> order;
    for (auto& [index, conn] : open_) {
      short events = POLLIN;
      // A socket with room is writable nearly all the time, so asking for POLLOUT with nothing to
      // send would make poll return immediately.
      if (!conn.out.empty()) events |= POLLOUT;
      fds.push_back({conn.fd, events, 0});
      order.push_back(index);
    }

    // Tests can take the lock while the thread sleeps. The polled descriptors stay open meanwhile,
    // since connections are closed on this thread or after it is joined.
    lock.unlock();
    int ret = poll(fds.data(), fds.size(), timeout);
    lock.lock();
    if (ret < 0) continue;

    if (fds[0].revents & POLLIN) {
      uint64_t value = 0;
      ssize_t ignored = read(wake_fd_, &value, sizeof(value));
      (void)ignored;
    }
    if (fds[1].revents & POLLIN) AcceptLocked();

    drop.clear();
    for (size_t i = 0; i < order.size(); ++i) {
      auto it = open_.find(order[i]);
      if (it == open_.end()) continue;
      // The first two entries are the eventfd and the listener, so order[i] matches fds[i + 2].
      // Connections accepted just above are not in order and get polled on the next pass.
      short revents = fds[i + 2].revents;
      if (revents & (POLLIN | POLLHUP | POLLERR)) {
        if (!ReadLocked(it->second)) drop.push_back(order[i]);
      }
    }
    for (int index : drop) CloseLocked(index);
  }
}

void LongLinkTestServer::AcceptLocked() {
  for (;;) {
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    qtest::SetNonBlocking(fd);
    // Answers leave at once, as the long link's own requests do.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    Connection conn;
    conn.fd = fd;
    // Indexes count up from 0 and are not reused, which lets NewestLocked take the last key of the
    // map.
    conn.index = accepted_++;
    open_.emplace(conn.index, conn);
    changed_.notify_all();
  }
}

bool LongLinkTestServer::ReadLocked(Connection& conn) {
  // The result is kept until the buffer is parsed, so packets that arrive together with the peer's
  // close are still recorded.
  const bool peer_closed = qtest::ReadAvailable(conn.fd, conn.in);

  for (;;) {
    mqtt::Frame frame;
    int parsed = mqtt::ParseFrame(conn.in.data(), conn.in.size(), frame);
    if (parsed == mqtt::kFrameIncomplete) break;
    if (parsed != mqtt::kFrameOk) return false;
    Received packet;
    packet.connection = conn.index;
    packet.type = frame.type();
    packet.first_byte = frame.first_byte;
    packet.remaining = frame.remaining;
    packet.raw = conn.in.substr(0, frame.length);
    // Removes just this packet; any following ones, or a partial one, stay buffered for the next
    // turn or read.
    conn.in.erase(0, frame.length);
    received_.push_back(packet);
    changed_.notify_all();
    HandlePacketLocked(conn, packet);
    // Returning false closes the connection in this same pass, before the next flush, so an answer
    // just queued for this packet is dropped even with no delay.
    if (close_on_type_ != 0 && packet.type == close_on_type_) return false;
  }
  return !peer_closed;
}

void LongLinkTestServer::HandlePacketLocked(Connection& conn, const Received& packet) {
  switch (packet.type) {
    case mqtt::kConnect:
      if (connack_reply_.send) {
        // No Wake is needed: this runs on the loop's own thread, which looks at the queue again
        // before its next poll.
        ScheduleLocked(conn.index, connack_reply_.delay_ms,
                       mqtt::MakeConnAck(connack_code_, connack_payload_), false);
      }
      break;
    case mqtt::kPingReq:
      if (pingresp_reply_.send) {
        ScheduleLocked(conn.index, pingresp_reply_.delay_ms, mqtt::MakePingResp(), false);
      }
      break;
    case mqtt::kPublish: {
      mqtt::Frame frame;
      frame.first_byte = packet.first_byte;
      frame.length = packet.raw.size();
      frame.remaining = packet.remaining;
      std::string topic, payload;
      uint16_t packet_id = 0;
      // With an empty answer function or an unreadable publish, the packet stays recorded but gets
      // no reply.
      if (!publish_answer_ || !mqtt::ReadPublish(frame, topic, packet_id, payload)) break;
      std::optional<std::string> answer = publish_answer_(packet_id, topic, payload);
      if (answer) ScheduleLocked(conn.index, publish_delay_ms_, *answer, false);
      break;
    }
    default:
      break;
  }
}

bool LongLinkTestServer::FlushLocked(Connection& conn) {
  while (!conn.out.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // could end the test process.
    ssize_t n = send(conn.fd, conn.out.data(), conn.out.size(), MSG_NOSIGNAL);
    if (n < 0) {
      // The socket buffer is full. The rest stays in conn.out, which makes the loop ask for
      // POLLOUT and try again.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EINTR) continue;
      return false;
    }
    // send may take part of the data: if 10 of 25 bytes go out, the other 15 remain for the next
    // round.
    conn.out.erase(0, static_cast<size_t>(n));
  }
  // Reached once the buffer is empty, so a requested close waits until the pending bytes are
  // handed to the socket.
  return !conn.close_after_flush;
}

}  // namespace qtest
