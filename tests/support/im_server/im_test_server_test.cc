// The IM test server driven by a raw loopback client written here from the
// wire format: packets built by hand, payloads with the server's cipher.
#include "tests/support/im_server/im_test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include "tests/support/fake_mqtt.h"
#include "tests/support/im_server/im_cipher.h"
#include "tests/support/im_server/im_http.h"
#include "tests/support/im_server/im_schema.h"

namespace qtest::im {
namespace {

namespace mqtt = qtest::mqtt;

// Upper bound for one read. A read returns as soon as its answer is whole or the peer closes, so
// the full wait is spent only when nothing more arrives.
constexpr int kWaitMs = 20000;
const std::string kServerBuiltin = "builtin-key-0016";
const ImUser kAlice{"alice", "alice-pass", "alice-session-key-0016", "alice-db"};

// The current time goes in as the third argument, so the tests compare decrypted text and not
// ciphertext.
std::string Seal(const std::string& key, const std::string& data) {
  return Encrypt(key, data, std::time(nullptr));
}

// A failed decryption becomes a marker string instead of an empty one, so a test can tell "did not
// decrypt" from "decrypted to nothing". No plaintext used here equals the marker.
std::string Open(const std::string& key, const std::string& data) {
  std::optional<Decrypted> plain = Decrypt(key, data);
  return plain ? plain->data : std::string("<unreadable>");
}

// The cipher key is the first 16 bytes of the 22-character session key text: "alice-session-ke".
// It must stay below kAlice, because globals of one source file are initialized in the order they
// are written.
const std::string kAliceKey = kAlice.session_key.substr(0, 16);

// One TCP connection to the server, read with a bound.
class RawClient {
 public:
  // Connects while constructing and blocks until that succeeds or fails. A failure does not stop
  // the test here; it is kept in connected_.
  explicit RawClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  ~RawClient() { close(fd_); }

  bool connected() const { return connected_; }
  void Send(const std::string& bytes) {
    // MSG_NOSIGNAL keeps a send to a connection the server has closed from raising SIGPIPE, which
    // would end the whole test process. The result is dropped because the tests judge by what they
    // read back.
    ssize_t ignored = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)ignored;
  }

  // Reads until |complete| says the buffer holds a whole answer, the peer
  // closes (closed() turns true) or |timeout_ms| pass.
  template <typename Complete>
  bool ReadUntil(Complete complete, int timeout_ms = kWaitMs) {
    // The deadline is fixed once, so an answer that trickles in cannot extend the wait with each
    // piece.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The buffer is checked before the socket: an earlier recv may have brought two packets at
    // once, and the second must be found without waiting for more bytes.
    while (!complete()) {
      // poll takes whole milliseconds. The cast rounds down, so a remainder under one millisecond
      // counts as 0 and ends the wait.
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) return false;
      pollfd pfd{fd_, POLLIN, 0};
      // A timeout returns false with closed_ unchanged. That is how a test tells a silent server
      // from one that hung up.
      if (poll(&pfd, 1, left) <= 0) return false;
      char buf[65536];
      ssize_t n = recv(fd_, buf, sizeof(buf), 0);
      // 0 is an orderly close and a negative value an error such as a reset; both count as closed,
      // as a server that drops a connection can cause either.
      if (n <= 0) {
        closed_ = true;
        return false;
      }
      in_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // The next MQTT packet.
  std::optional<mqtt::Frame> Packet(int timeout_ms = kWaitMs) {
    mqtt::Frame frame;
    // A result of 0 is taken as one whole packet, parsed into frame; any other result keeps the
    // loop reading. The parse starts over from the front of the buffer after each recv.
    if (!ReadUntil([&] { return mqtt::ParseFrame(in_.data(), in_.size(), frame) == 0; },
                   timeout_ms)) {
      return std::nullopt;
    }
    // Removes just this packet, so bytes of a following one stay for the next call.
    in_.erase(0, frame.length);
    return frame;
  }

  // The body of the next HTTP answer.
  std::optional<std::string> HttpBody() {
    size_t length = 0;
    size_t head_end = std::string::npos;
    // Runs again after each recv and leaves head_end and length behind for the code below. With
    // the blank line at offset 60 and a length of 33, the answer is whole at 60 + 4 + 33 = 97
    // bytes.
    auto complete = [&] {
      head_end = in_.find("\r\n\r\n");
      if (head_end == std::string::npos) return false;
      size_t at = in_.find("Content-Length: ");
      // 16 is the length of "Content-Length: "; stoul stops by itself at the line end after the
      // digits.
      length = std::stoul(in_.substr(at + 16));
      return in_.size() >= head_end + 4 + length;
    };
    if (!ReadUntil(complete)) return std::nullopt;
    std::string body = in_.substr(head_end + 4, length);
    in_.erase(0, head_end + 4 + length);
    return body;
  }

  const std::string& pending() const { return in_; }
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  // Set by ReadUntil when recv reports the end or an error, and not reset afterwards.
  bool closed_ = false;
  // Bytes received but not yet taken by Packet or HttpBody, which both consume from the front.
  std::string in_;
};

// Builds an MQTT CONNECT. The password arrives already encrypted, so a caller can seal it with a
// wrong key.
std::string ConnectPacketOf(const std::string& client_id, const std::string& user,
                            const std::string& encrypted_password) {
  // Protocol name, level 5, flags and keep-alive. Flags 0xC2 announce a user name and a password
  // and ask for a clean session; 0x01 0x2C is 1 * 256 + 44 = 300 seconds, the value a test below
  // expects to be recorded. The cast is needed because 0xC2 does not fit a signed char inside
  // braces.
  std::string variable =
      mqtt::Utf8("MQTT") + std::string{0x05, static_cast<char>(0xC2), 0x01, 0x2C};
  // MQTT fixes this order: client id, user name, password. No will fields come between them
  // because the flags announce none.
  return mqtt::Packet(
      0x10, variable + mqtt::Utf8(client_id) + mqtt::Utf8(user) + mqtt::Utf8(encrypted_password));
}

// Builds a short-link request for either path. The wrapper is sealed with the caller's key, the
// identity headers with the built-in key, so the server can read who is asking before it knows a
// session key.
std::string RoutePost(const std::string& path, const std::string& key, const std::string& token,
                      const std::string& client_id, const std::string& user_id,
                      const std::string& topic, const std::string& payload) {
  PbMessage wrapper("ImHttpRequest");
  wrapper.Set("token", token)
      .Set("client_id", client_id)
      .Set("request_topic", topic)
      .Set("payload", payload);
  // Encrypted first, then Base64: the server has to undo the two steps in reverse.
  std::string body = Base64Encode(Seal(key, wrapper.Bytes()));
  // The cid header repeats the client id inside the wrapper. The two must agree, or the request is
  // refused with kStatusTokenInvalid.
  std::string head = "POST " + path + " HTTP/1.1\r\nAccept: */*\r\ncid: " +
                     Base64Encode(Seal(kServerBuiltin, client_id)) + "\r\n";
  // An empty user_id leaves the header out altogether, which the tests use as a case of its own.
  if (!user_id.empty()) head += "userId: " + Base64Encode(Seal(kServerBuiltin, user_id)) + "\r\n";
  // The length counts the Base64 text that is sent, not the shorter ciphertext under it.
  return head + "Content-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: application/octet-stream\r\n\r\n" + body;
}

// Each test gets a new server on ports the kernel chose, so recorded requests, scripts and
// handlers do not carry over from one test to the next.
class ImTestServerThreads : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running against a server that does not
    // listen.
    ASSERT_TRUE(server_.ok());
    server_.AddUser(kAlice);
  }

  // A long link of alice's that CONNACK accepted.
  std::unique_ptr<RawClient> LoggedIn() {
    // Returns null on failure, since ASSERT macros cannot be used in a function that returns a
    // value; callers assert the pointer. The login itself is recorded, so a CONNECT comes first in
    // requests() for tests that use this.
    auto client = std::make_unique<RawClient>(server_.long_port());
    client->Send(ConnectPacketOf("device-1", "alice", Seal(kAliceKey, "alice-pass")));
    std::optional<mqtt::Frame> ack = client->Packet();
    // Byte 0 of the CONNACK body holds its flags and byte 1 the return code, so the size is
    // checked before byte 1 is read.
    if (!ack || ack->remaining.size() < 2 || ack->remaining[1] != 0) return nullptr;
    return client;
  }

  ImTestServer server_{kServerBuiltin};
};

TEST_F(ImTestServerThreads, TokenCarriesTheThreeSecretsUnderTheBuiltinKey) {
  std::optional<std::string> bytes = Base64Decode(server_.TokenFor("alice"));
  ASSERT_TRUE(bytes);
  // The order of the parts is fixed: password, session key text, then the fourth field of kAlice.
  EXPECT_EQ("alice-pass|alice-session-key-0016|alice-db", Open(kServerBuiltin, *bytes));
  EXPECT_EQ("", server_.TokenFor("nobody"));
}

TEST_F(ImTestServerThreads, RouteAnswersTheServersAddressUnderTheSessionKey) {
  RawClient client(server_.short_port());
  PbMessage route("RouteRequest");
  route.Set("application_name", "app").Set("push_provider_type", 3);
  client.Send(
      RoutePost("/route", kAliceKey, "alice-pass", "device-1", "alice", "ROUTE", route.Bytes()));
  std::optional<std::string> body = client.HttpBody();
  ASSERT_TRUE(body);
  ASSERT_FALSE(body->empty());
  // Byte 0 is the status in the clear and the ciphertext starts at byte 1. The cast matters for
  // statuses above 127: 245 in a signed char would read as -11.
  EXPECT_EQ(kStatusOk, static_cast<uint8_t>((*body)[0]));
  auto answer = PbMessage::Parse("RouteResponse", Open(kAliceKey, body->substr(1)));
  ASSERT_TRUE(answer);
  EXPECT_EQ("127.0.0.1", answer->Str("server_host"));
  EXPECT_EQ(server_.long_port(), answer->Int("long_port"));
  EXPECT_EQ(server_.short_port(), answer->Int("short_port"));

  std::vector<ImRequest> seen = server_.requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(ImRequest::kRoute, seen[0].kind);
  EXPECT_EQ("alice", seen[0].user);
  EXPECT_EQ("device-1", seen[0].client_id);
  EXPECT_EQ("ROUTE", seen[0].topic);
  auto request = PbMessage::Parse("RouteRequest", seen[0].payload);
  ASSERT_TRUE(request);
  EXPECT_EQ(3, request->Int("push_provider_type"));
}

TEST_F(ImTestServerThreads, RouteRefusalsNameTheirCause) {
  struct Case {
    const char* name;
    std::string key, token, client_id, user_id;
    uint8_t status;
  } cases[] = {
      {"token of another", kAliceKey, "stolen", "device-1", "alice", kStatusTokenInvalid},
      {"wrapper for another device", kAliceKey, "alice-pass", "device-1", "alice",
       kStatusTokenInvalid},
      {"wrong session key", "another-key-0016", "alice-pass", "device-1", "alice",
       kStatusKeyMismatch},
      {"no user id header", kAliceKey, "alice-pass", "device-1", "", kStatusKeyMismatch},
  };
  for (const Case& c : cases) {
    RawClient client(server_.short_port());
    std::string post = RoutePost("/route", c.key, c.token, c.client_id, c.user_id, "ROUTE", "");
    // Told apart by name because RoutePost puts the same client id in both places; the mismatch
    // has to be patched in afterwards.
    if (std::string(c.name) == "wrapper for another device") {
      // The cid header names another device than the wrapper inside.
      size_t at = post.find("cid: ") + 5;
      size_t end = post.find("\r\n", at);
      // The patch touches a header alone, so Content-Length still fits the body even if the new
      // value has another length.
      post.replace(at, end - at, Base64Encode(Seal(kServerBuiltin, "device-2")));
    }
    client.Send(post);
    std::optional<std::string> body = client.HttpBody();
    ASSERT_TRUE(body) << c.name;
    // A refusal is the bare status byte, with no encrypted part after it.
    ASSERT_EQ(1u, body->size()) << c.name;
    EXPECT_EQ(c.status, static_cast<uint8_t>((*body)[0])) << c.name;
  }
}

TEST_F(ImTestServerThreads, ConnAckAcceptsTheRightPasswordWithHeadsAndServerTime) {
  server_.SetClock([] { return int64_t{1700000000500}; });
  // The heads get different values, 7, 9 and 1 (one message added), so fields swapped in the
  // answer would show up.
  server_.Update([](ImServerState& state) {
    state.heads("alice").friends = 7;
    state.heads("alice").setting = 9;
    state.AddMessage("alice", "m");
  });
  RawClient client(server_.long_port());
  client.Send(ConnectPacketOf("device-1", "alice", Seal(kAliceKey, "alice-pass")));
  std::optional<mqtt::Frame> ack = client.Packet();
  ASSERT_TRUE(ack);
  EXPECT_EQ(0x20, ack->first_byte);
  ASSERT_GE(ack->remaining.size(), 2u);
  EXPECT_EQ(kConnAckAccepted, ack->remaining[1]);
  // The payload follows the two CONNACK bytes and is parsed without decryption.
  auto payload = PbMessage::Parse("ConnectAckPayload", ack->remaining.substr(2));
  ASSERT_TRUE(payload);
  EXPECT_EQ(1700000000500, payload->Int("server_time"));
  EXPECT_EQ(7, payload->Int("friend_head"));
  EXPECT_EQ(9, payload->Int("setting_head"));
  EXPECT_EQ(1, payload->Int("message_head"));

  ImRequest connect = server_.requests().at(0);
  EXPECT_EQ("device-1", connect.client_id);
  EXPECT_EQ("alice-pass", connect.payload);
  EXPECT_EQ(300, connect.keep_alive);
  EXPECT_EQ(5, connect.level);
  EXPECT_EQ(0, connect.answer);
}

TEST_F(ImTestServerThreads, ConnAckRefusesWrongCredentialsAndObeysAForcedCode) {
  struct Case {
    const char* name;
    std::string user, key, password;
    std::optional<uint8_t> forced;
    uint8_t code;
  } cases[] = {
      {"wrong password", "alice", kAliceKey, "guess", std::nullopt, kConnAckRejected},
      {"unknown user", "mallory", kAliceKey, "alice-pass", std::nullopt, kConnAckRejected},
      {"other key", "alice", "another-key-0016", "alice-pass", std::nullopt, kConnAckRejected},
      {"forced redirect", "alice", kAliceKey, "alice-pass", kConnAckRedirect, kConnAckRedirect},
      {"forced refusal", "alice", kAliceKey, "alice-pass", 5, 5},
  };
  for (const Case& c : cases) {
    // Set anew for each case: nullopt brings the credential check back, so a forced code does not
    // leak into the next case.
    server_.SetConnAckCode(c.forced);
    RawClient client(server_.long_port());
    client.Send(ConnectPacketOf("device-1", c.user, Seal(c.key, c.password)));
    std::optional<mqtt::Frame> ack = client.Packet();
    ASSERT_TRUE(ack) << c.name;
    EXPECT_EQ(c.code, static_cast<uint8_t>(ack->remaining.at(1))) << c.name;
  }
}

TEST_F(ImTestServerThreads, PublishIsAnsweredByItsTopicsHandler) {
  server_.Handle("UPUI", [](const ImRequest& request) {
    // The handler sees the decrypted payload and returns plain text; the server does the
    // encryption, as the Open below shows.
    return ImAnswer{0, "users of " + request.user + ": " + request.payload};
  });
  server_.Handle("MR", [](const ImRequest&) { return ImAnswer{17, ""}; });
  auto client = LoggedIn();
  ASSERT_TRUE(client);

  client->Send(mqtt::MakePublish("UPUI", Seal(kAliceKey, "who"), 7));
  std::optional<mqtt::Frame> ack = client->Packet();
  ASSERT_TRUE(ack);
  EXPECT_EQ(0x40, ack->first_byte);
  ASSERT_GE(ack->remaining.size(), 3u);
  // The length 3 is spelled out because the string starts with a zero byte, where a plain literal
  // would end. The bytes are packet id 7, high byte first, and status 0.
  EXPECT_EQ(std::string("\x00\x07\x00", 3), ack->remaining.substr(0, 3));
  EXPECT_EQ("users of alice: who", Open(kAliceKey, ack->remaining.substr(3)));

  client->Send(mqtt::MakePublish("MR", Seal(kAliceKey, "uid"), 8));
  ack = client->Packet();
  ASSERT_TRUE(ack);
  // Status 17 is 0x11. Comparing the whole remainder also proves that no body follows.
  EXPECT_EQ(std::string("\x00\x08\x11", 3), ack->remaining);

  // No handler: success without a body.
  client->Send(mqtt::MakePublish("XX", "", 9));
  ack = client->Packet();
  ASSERT_TRUE(ack);
  EXPECT_EQ(std::string("\x00\x09\x00", 3), ack->remaining);
  EXPECT_EQ(3u, server_.Count(ImRequest::kPublish));
}

TEST_F(ImTestServerThreads, ImRequestsOnTheShortLinkReachTheSameHandlers) {
  server_.Handle("US", [](const ImRequest& r) { return ImAnswer{0, "found " + r.payload}; });
  RawClient client(server_.short_port());
  // No userId header is sent here, yet the request is still read as alice's; on "/route" the same
  // omission is refused with kStatusKeyMismatch.
  client.Send(RoutePost("/im", kAliceKey, "alice-pass", "device-1", "", "US", "bob"));
  std::optional<std::string> body = client.HttpBody();
  ASSERT_TRUE(body);
  ASSERT_FALSE(body->empty());
  EXPECT_EQ(0, (*body)[0]);
  EXPECT_EQ("found bob", Open(kAliceKey, body->substr(1)));
  EXPECT_EQ("alice", server_.requests().at(0).user);
}

TEST_F(ImTestServerThreads, PublishBeforeConnAckEndsTheConnection) {
  RawClient client(server_.long_port());
  client.Send(mqtt::MakePublish("MS", Seal(kAliceKey, "x"), 1));
  // A timeout would also give no packet, so closed() is checked as well.
  EXPECT_FALSE(client.Packet());
  EXPECT_TRUE(client.closed());
}

TEST_F(ImTestServerThreads, PingPushAndDisconnect) {
  auto client = LoggedIn();
  ASSERT_TRUE(client);
  client->Send(mqtt::MakePingReq());
  std::optional<mqtt::Frame> pong = client->Packet();
  ASSERT_TRUE(pong);
  EXPECT_EQ(0xD0, pong->first_byte);

  // The id 0x0102 has two different bytes, so a swapped byte order would be noticed.
  ASSERT_TRUE(server_.Push("alice", "MN", "plain", 1, 0x0102));
  std::optional<mqtt::Frame> push = client->Packet();
  ASSERT_TRUE(push);
  // 0x32 is packet type 3, PUBLISH, with QoS 1 in the low bits; QoS 1 is why a packet id follows
  // the topic.
  EXPECT_EQ(0x32, push->first_byte);
  EXPECT_EQ(mqtt::Utf8("MN") + std::string("\x01\x02", 2) + "plain", push->remaining);
  EXPECT_FALSE(server_.Push("nobody", "MN", "plain"));

  client->Send(mqtt::MakePubAck(0x0102));
  // DISCONNECT, type 14, with 8 in the low nibble, which the server records as flags.
  client->Send(std::string("\xE8\x00", 2));
  // Waiting for the close also ensures that the server has read both packets before requests() is
  // looked at.
  EXPECT_FALSE(client->Packet());
  EXPECT_TRUE(client->closed());
  std::vector<ImRequest> seen = server_.requests();
  // CONNECT, PINGREQ, PUBACK and DISCONNECT, in that order. The server's own push is not counted.
  ASSERT_EQ(4u, seen.size());
  EXPECT_EQ(ImRequest::kPubAck, seen[2].kind);
  EXPECT_EQ(0x0102, seen[2].packet_id);
  EXPECT_EQ(ImRequest::kDisconnect, seen[3].kind);
  EXPECT_EQ(8, seen[3].flags);
}

TEST_F(ImTestServerThreads, ScriptedFaultsReplaceTheAnswerForAsManyExchangesAsAsked) {
  auto client = LoggedIn();
  ASSERT_TRUE(client);

  // The values are fault, delay in ms and number of exchanges. With 1, the next ping is spoiled
  // and the one after it is answered normally.
  server_.Script(ImPoint::kPing, {ImFault::kGarbage, 0, 1});
  client->Send(mqtt::MakePingReq());
  std::optional<mqtt::Frame> garbage = client->Packet();
  ASSERT_TRUE(garbage);
  EXPECT_EQ(0xF0, garbage->first_byte);
  client->Send(mqtt::MakePingReq());
  std::optional<mqtt::Frame> pong = client->Packet();
  ASSERT_TRUE(pong);
  EXPECT_EQ(0xD0, pong->first_byte);

  server_.Script(ImPoint::kPublish, {ImFault::kGarbage, 0, 1});
  client->Send(mqtt::MakePublish("MS", Seal(kAliceKey, "x"), 3));
  std::optional<mqtt::Frame> ack = client->Packet();
  ASSERT_TRUE(ack);
  EXPECT_EQ("<unreadable>", Open(kAliceKey, ack->remaining.substr(3)));

  // A delayed answer comes no sooner than asked.
  server_.Script(ImPoint::kPublish, {ImFault::kNone, 300, 1});
  // Taken before the send, so the span covers the whole delay. Just a lower bound is checked, so a
  // slow machine cannot fail the test.
  auto sent = std::chrono::steady_clock::now();
  client->Send(mqtt::MakePublish("MS", Seal(kAliceKey, "x"), 4));
  ack = client->Packet();
  ASSERT_TRUE(ack);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(300));

  server_.Script(ImPoint::kPublish, {ImFault::kSilence, 0, 1});
  client->Send(mqtt::MakePublish("MS", Seal(kAliceKey, "x"), 5));
  // The ping serves as a marker: it follows the publish on the same connection, so an answer to
  // the publish would have arrived ahead of the pong.
  client->Send(mqtt::MakePingReq());
  // The ping's answer comes; the silenced publish's never does.
  std::optional<mqtt::Frame> next = client->Packet();
  ASSERT_TRUE(next);
  EXPECT_EQ(0xD0, next->first_byte);

  // A dropped publish is neither handled nor answered; the next one is both.
  std::atomic<int> handled{0};
  // The counter is atomic because the handler runs on the server's thread while the test reads it
  // here.
  server_.Handle("DR", [&](const ImRequest&) {
    ++handled;
    return ImAnswer();
  });
  server_.Script(ImPoint::kPublish, {ImFault::kDrop, 0, 1});
  client->Send(mqtt::MakePublish("DR", Seal(kAliceKey, "x"), 9));
  client->Send(mqtt::MakePingReq());
  next = client->Packet();
  ASSERT_TRUE(next);
  EXPECT_EQ(0xD0, next->first_byte);
  // The pong shows the server is past the dropped publish, so the count is final without any
  // sleep.
  EXPECT_EQ(0, handled.load());
  client->Send(mqtt::MakePublish("DR", Seal(kAliceKey, "x"), 10));
  ack = client->Packet();
  ASSERT_TRUE(ack);
  EXPECT_EQ(std::string("\x00\x0a\x00", 3), ack->remaining.substr(0, 3));
  EXPECT_EQ(1, handled.load());

  // Bound to a topic, a script waits for a publish of that topic; the others
  // are answered as usual meanwhile.
  server_.ScriptTopic("MS", {ImFault::kGarbage, 0, 1});
  client->Send(mqtt::MakePublish("XX", Seal(kAliceKey, "x"), 7));
  ack = client->Packet();
  ASSERT_TRUE(ack);
  EXPECT_EQ(std::string("\x00\x07\x00", 3), ack->remaining);
  client->Send(mqtt::MakePublish("MS", Seal(kAliceKey, "x"), 8));
  ack = client->Packet();
  ASSERT_TRUE(ack);
  EXPECT_EQ("<unreadable>", Open(kAliceKey, ack->remaining.substr(3)));

  // -1 applies to each publish from now on, and the close ends this connection, so this step has
  // to come last.
  server_.Script(ImPoint::kPublish, {ImFault::kClose, 0, -1});
  client->Send(mqtt::MakePublish("MS", Seal(kAliceKey, "x"), 6));
  EXPECT_FALSE(client->Packet());
  EXPECT_TRUE(client->closed());
}

TEST_F(ImTestServerThreads, ConnectFaults) {
  server_.Script(ImPoint::kConnect, {ImFault::kGarbage, 0, 1});
  RawClient first(server_.long_port());
  first.Send(ConnectPacketOf("device-1", "alice", Seal(kAliceKey, "alice-pass")));
  std::optional<mqtt::Frame> short_ack = first.Packet();
  ASSERT_TRUE(short_ack);
  EXPECT_EQ(0x20, short_ack->first_byte);
  // Still a complete MQTT packet, so Packet returns it; its single byte leaves no room for the
  // return code at index 1.
  EXPECT_EQ(1u, short_ack->remaining.size());

  server_.Script(ImPoint::kConnect, {ImFault::kClose, 0, 1});
  // The garbage script was used up by the first client, so this connection meets the close script
  // alone.
  RawClient second(server_.long_port());
  second.Send(ConnectPacketOf("device-1", "alice", Seal(kAliceKey, "alice-pass")));
  EXPECT_FALSE(second.Packet());
  EXPECT_TRUE(second.closed());
}

TEST_F(ImTestServerThreads, RouteFaultsOnTheShortLink) {
  server_.Script(ImPoint::kRoute, {ImFault::kGarbage, 0, 1});
  RawClient client(server_.short_port());
  client.Send(RoutePost("/route", kAliceKey, "alice-pass", "device-1", "alice", "ROUTE", ""));
  std::optional<std::string> body = client.HttpBody();
  ASSERT_TRUE(body);
  EXPECT_EQ(0, (*body)[0]);
  // The status byte says success, so the fault shows only when the rest is decrypted.
  EXPECT_EQ("<unreadable>", Open(kAliceKey, body->substr(1)));

  server_.Script(ImPoint::kRoute, {ImFault::kClose, 0, 1});
  RawClient closing(server_.short_port());
  closing.Send(RoutePost("/route", kAliceKey, "alice-pass", "device-1", "alice", "ROUTE", ""));
  // The server closes without sending a complete answer, so HttpBody gives up on the close and not
  // on the timeout.
  EXPECT_FALSE(closing.HttpBody());
  EXPECT_TRUE(closing.closed());
}

}  // namespace
}  // namespace qtest::im
