/*
 * Plays the client side of the long link over a blocking loopback socket, with no thread of its
 * own. The constructor connects, logs in and waits for the verdict; after that, bytes are read
 * only in ReadUntil, on which Publish, WaitForPush and HasPush rely. Incomplete packets stay in
 * in_, and pushes that arrive while an answer is awaited are kept in pushes_ for a later call.
 * Nothing is locked, so one thread at a time may use a peer.
 */
#include "tests/support/im_server/im_test_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "tests/support/fake_mqtt.h"
#include "tests/support/im_server/im_cipher.h"

namespace qtest::im {
namespace {

namespace mqtt = qtest::mqtt;

constexpr uint8_t kUserNameAndPassword = 0xC0;
constexpr uint16_t kKeepAliveSeconds = 300;
constexpr int kAnswerWaitMs = 20000;

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ImTestPeer::ImTestPeer(ImTestServer& server, const ImUser& user, const std::string& client_id)
    : user_(user) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.long_port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On this and the other early returns connected_ stays false, and the destructor still closes
  // the socket.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return;
  std::string password = Encrypt(Key(), user_.password, NowSeconds());
  // The CONNECT fields go in the order MQTT fixes: protocol name, level, flags, keep-alive, client
  // id, user name, password.
  std::string body = mqtt::Utf8("MQTT") + std::string(1, '\x04') +
                     std::string(1, static_cast<char>(kUserNameAndPassword)) +
                     mqtt::U16(kKeepAliveSeconds) + mqtt::Utf8(client_id) + mqtt::Utf8(user_.id) +
                     mqtt::Utf8(password);
  if (!SendAll(mqtt::Packet(static_cast<uint8_t>(mqtt::kConnect << 4), body))) return;
  // The CONNACK is the first packet the server sends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    mqtt::Frame frame;
    if (mqtt::ParseFrame(in_.data(), in_.size(), frame) == mqtt::kFrameOk) {
      in_.erase(0, frame.length);
      // The first byte of a CONNACK body holds flags and the second the return code. Any other
      // packet in its place also ends the login as failed.
      connected_ = frame.type() == mqtt::kConnAck && frame.remaining.size() >= 2 &&
                   frame.remaining[1] == static_cast<char>(kConnAckAccepted);
      return;
    }
    pollfd p{fd_, POLLIN, 0};
    // Waits in slices of 100 ms so that the deadline is checked even if the server stays quiet.
    if (poll(&p, 1, 100) > 0) {
      char buf[4096];
      ssize_t n = recv(fd_, buf, sizeof(buf), 0);
      if (n <= 0) return;
      in_.append(buf, static_cast<size_t>(n));
    }
  }
}

ImTestPeer::~ImTestPeer() {
  if (fd_ >= 0) close(fd_);
}

std::string ImTestPeer::Key() const {
  // Cuts or pads the session key to 16 bytes: a 10-byte one gets six zero bytes. The user's key
  // must not start with five zero bytes, because the server then uses its built-in key instead.
  std::string key = user_.session_key.substr(0, 16);
  key.resize(16, '\0');
  return key;
}

bool ImTestPeer::SendAll(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Returns the bytes after the packet id when the wanted answer came, an empty string when a push
// ended the wait, and nothing on a timeout or a closed connection.
std::optional<std::string> ImTestPeer::ReadUntil(uint16_t packet_id, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Past the deadline the socket is still read once, without waiting.
  for (bool last = false;;) {
    mqtt::Frame frame;
    // Packets already buffered are handled before the socket is read. An early return leaves the
    // rest in in_ for the next call.
    while (mqtt::ParseFrame(in_.data(), in_.size(), frame) == mqtt::kFrameOk) {
      in_.erase(0, frame.length);
      if (frame.type() == mqtt::kPublish) {
        ImPush push;
        uint16_t id = 0;
        if (!mqtt::ReadPublish(frame, push.topic, id, push.payload)) continue;
        if (frame.qos() > 0) SendAll(mqtt::MakePubAck(id));
        pushes_.push_back(std::move(push));
        if (packet_id == 0) return std::string();
      } else if (frame.type() == mqtt::kPubAck && packet_id != 0) {
        uint16_t id = 0;
        std::string rest;
        // An answer with another id is dropped, so a late one to an earlier request that timed out
        // is not taken for this one.
        if (mqtt::ReadPacketId(frame, id, rest) && id == packet_id) return rest;
      }
    }
    if (last) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      left = 0;
      last = true;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof(buf), 0);
    if (n <= 0) return std::nullopt;
    in_.append(buf, static_cast<size_t>(n));
  }
}

ImAnswer ImTestPeer::Publish(const std::string& topic, const std::string& payload) {
  const uint16_t id = next_id_++;
  // Skips 0 when the counter wraps after 65535: MQTT does not allow it here, and ReadUntil takes
  // it to mean that no answer is wanted.
  if (next_id_ == 0) next_id_ = 1;
  std::string body = payload.empty() ? payload : Encrypt(Key(), payload, NowSeconds());
  ImAnswer answer{kStatusRejected, ""};
  if (!connected_ || !SendAll(mqtt::MakePublish(topic, body, id, 0x32))) return answer;
  std::optional<std::string> rest = ReadUntil(id, kAnswerWaitMs);
  if (!rest || rest->empty()) return answer;
  // The first byte is the status and the rest the encrypted body. If the body does not decrypt,
  // the status is kept and the body stays empty.
  answer.status = static_cast<uint8_t>((*rest)[0]);
  if (rest->size() > 1) {
    std::optional<Decrypted> plain = Decrypt(Key(), rest->substr(1));
    if (plain) answer.body = plain->data;
  }
  return answer;
}

std::optional<ImPush> ImTestPeer::WaitForPush(const std::string& topic, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (auto it = pushes_.begin(); it != pushes_.end(); ++it) {
      if (it->topic != topic) continue;
      ImPush push = std::move(*it);
      pushes_.erase(it);
      return push;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // ReadUntil comes back after one push of whatever topic, so the list is searched again and the
    // wait goes on with the time left.
    if (left <= 0 || !ReadUntil(0, static_cast<int>(left))) return std::nullopt;
  }
}

bool ImTestPeer::HasPush(const std::string& topic) {
  ReadUntil(0, 0);
  for (const ImPush& push : pushes_) {
    if (push.topic == topic) return true;
  }
  return false;
}

}  // namespace qtest::im
