/*
 * Exercises the packer hooks through the core::stn functions the transport itself calls, after
 * FakeProtocol::Install has filled them in. Pack, Unpack and ShortPack turn strings into
 * AutoBuffers and back, so that the tests can compare plain bytes. Long-link output is checked
 * against literal bytes or parsed again with the mqtt helpers, and short-link output is searched
 * as HTTP text. The last test does without the fixture because it looks at the hooks after the
 * protocol has gone.
 */
#include "tests/support/fake_packer.h"

#include <gtest/gtest.h>

#include "core/stn/src/longlink_packer.h"
#include "core/stn/src/shortlink_packer.h"
#include "tests/support/fake_mqtt.h"
#include "tests/support/fake_payload_cipher.h"
#include "tests/support/fake_protocol.h"

namespace qtest {
namespace {

using core::stn::LONGLINK_UNPACK_CONTINUE;
using core::stn::LONGLINK_UNPACK_FALSE;
using core::stn::LONGLINK_UNPACK_OK;

// Everything one unpack call reports, with both output buffers turned into strings so that
// EXPECT_EQ can compare them and print a difference.
struct Unpacked {
  int result = 0;
  uint32_t cmdid = 0;
  uint32_t taskid = 0;
  size_t length = 0;
  std::string body;
  std::string extend;
};

Unpacked Unpack(const std::string& bytes) {
  AutoBuffer in, body, extend;
  Assign(in, bytes);
  // Rewinds, so that unpacking starts at the first byte wherever the write in Assign left the
  // position.
  in.Seek(0, AutoBuffer::ESeekStart);
  Unpacked out;
  out.result =
      core::stn::longlink_unpack(in, out.cmdid, out.taskid, out.length, body, extend, nullptr);
  out.body = ToString(body);
  out.extend = ToString(extend);
  // The packet's size comes back in out.length and the buffer stays whole, so dropping the used
  // bytes is left to the caller.
  EXPECT_EQ(bytes, ToString(in)) << "unpack must not consume its input";
  return out;
}

std::string Pack(uint32_t cmdid, uint32_t taskid, const std::string& body,
                 const std::string& extend) {
  AutoBuffer b, e, out;
  Assign(b, body);
  Assign(e, extend);
  core::stn::longlink_pack(cmdid, taskid, b, e, out, nullptr);
  // The packed buffer has to be left at position 0, even when the command produced nothing.
  EXPECT_EQ(0, out.Pos());
  return ToString(out);
}

class FakePackerTest : public ::testing::Test {
 protected:
  // A new fixture object is built for each test, and its protocol_ uninstalls itself on
  // destruction, so no ids or records carry over between tests.
  void SetUp() override { protocol_.Install(); }
  FakeProtocol protocol_;
};

TEST_F(FakePackerTest, PacksClientPacketsByCommand) {
  // A ping is just the type byte 0xC0 and a remaining length of 0.
  EXPECT_EQ(std::string("\xC0\x00", 2), Pack(kCmdNoop, kNoopTaskId, "", ""));
  // An unknown command packs to nothing, even with a body and an extension at hand.
  EXPECT_EQ("", Pack(99, 1, "x", "y"));
  // The packet id is the low 16 bits of the task id: 0x10102 becomes 0x0102, sent high byte first
  // after a remaining length of 2.
  EXPECT_EQ(std::string("\x40\x02\x01\x02", 4), Pack(kCmdPubAck, 0x10102, "", ""));

  mqtt::Frame frame;
  std::string publish = Pack(kCmdPublish, 0x12345, "topic/a", "payload");
  ASSERT_EQ(mqtt::kFrameOk, mqtt::ParseFrame(publish.data(), publish.size(), frame));
  // 0x3B is type 3 (publish) with the flag bits 1011: DUP set, QoS 1, RETAIN set.
  EXPECT_EQ(0x3B, frame.first_byte);
  std::string topic, payload;
  uint16_t packet_id = 0;
  ASSERT_TRUE(mqtt::ReadPublish(frame, topic, packet_id, payload));
  EXPECT_EQ("topic/a", topic);
  // Cut to 16 bits as above: task 0x12345 travels as packet id 0x2345.
  EXPECT_EQ(0x2345, packet_id);
  EXPECT_EQ("payload", payload);

  // CONNECT takes its client id from the protocol object, so the body and extension given to Pack
  // must not show up.
  protocol_.SetClientId("client-7");
  std::string connect = Pack(kCmdConnect, 1, "ignored", "ignored");
  ASSERT_EQ(mqtt::kFrameOk, mqtt::ParseFrame(connect.data(), connect.size(), frame));
  std::string client_id;
  ASSERT_TRUE(mqtt::ReadConnect(frame, client_id));
  EXPECT_EQ("client-7", client_id);

  std::string subscribe = Pack(kCmdSubscribe, 5, "topic/b", "");
  ASSERT_EQ(mqtt::kFrameOk, mqtt::ParseFrame(subscribe.data(), subscribe.size(), frame));
  EXPECT_EQ(mqtt::kSubscribe, frame.type());
}

TEST_F(FakePackerTest, UnpacksServerPacketsByType) {
  // One server packet and what unpacking must make of it. Acknowledgements turn their packet id
  // into the task id (17, 18, 19), while a publish gets command and task 0, with the topic as body
  // and the payload as extension. Bodies with zero bytes need the explicit length, or the literal
  // would end at the first zero.
  struct Case {
    std::string packet;
    uint32_t cmdid;
    uint32_t taskid;
    std::string body;
    std::string extend;
  } cases[] = {
      {mqtt::MakeConnAck(0, "srv"), kCmdConnect, kConnAckTaskId, std::string("\0\0srv", 5), ""},
      {mqtt::MakeServerPublish("notify", "data", 0), 0, 0, "notify", "data"},
      {mqtt::MakeServerPubAck(17, 0, "ok"), kCmdPublish, 17, std::string("\0ok", 3), ""},
      {mqtt::MakeSubAck(18, "\x01"), kCmdSubscribe, 18, "\x01", ""},
      {mqtt::MakeUnsubAck(19), kCmdUnsubscribe, 19, "", ""},
      {mqtt::MakePingResp(), kCmdNoop, kNoopTaskId, "", ""},
      {mqtt::Packet(0x70, "odd"), 0, 0, "odd", ""},
  };
  for (const Case& c : cases) {
    // The extra bytes stand for the start of a following packet; length must count the first
    // packet alone.
    Unpacked out = Unpack(c.packet + "trailing");
    EXPECT_EQ(LONGLINK_UNPACK_OK, out.result);
    EXPECT_EQ(c.packet.size(), out.length);
    EXPECT_EQ(c.cmdid, out.cmdid);
    EXPECT_EQ(c.taskid, out.taskid);
    EXPECT_EQ(c.body, out.body);
    EXPECT_EQ(c.extend, out.extend);
  }
  // The publish in the table was QoS 0, so nothing has been noted yet; the QoS 1 publish with id
  // 300 is.
  EXPECT_TRUE(protocol_.qos1_publishes().empty());
  EXPECT_EQ(LONGLINK_UNPACK_OK, Unpack(mqtt::MakeServerPublish("t", "p", 1, 300)).result);
  EXPECT_EQ(std::vector<uint16_t>{300}, protocol_.qos1_publishes());
}

TEST_F(FakePackerTest, UnpackWaitsForWholePacketsAndRefusesHugeOnes) {
  // 300 bytes push the remaining length past 127, so it takes two bytes. Cut 2 therefore stops
  // inside the length field, and cut 3 has the whole header but no content.
  std::string big_payload(300, 'p');
  std::string packet = mqtt::MakeServerPublish("t", big_payload, 0);
  for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, packet.size() - 1}) {
    EXPECT_EQ(LONGLINK_UNPACK_CONTINUE, Unpack(packet.substr(0, cut)).result) << cut;
  }
  // A length beyond 4 MB is refused as soon as the header shows it.
  std::string huge = std::string(1, '\x30') + mqtt::RemainingLength(mqtt::kMaxPacketLength);
  EXPECT_EQ(LONGLINK_UNPACK_FALSE, Unpack(huge).result);
  // MQTT allows four length bytes at most. Here the fourth still announces another, so the header
  // is malformed and waiting for more data could not help.
  EXPECT_EQ(LONGLINK_UNPACK_FALSE, Unpack(std::string("\x30\xFF\xFF\xFF\xFF\x01", 6)).result);
}

TEST_F(FakePackerTest, HookPredicates) {
  AutoBuffer none;
  EXPECT_EQ(6u, core::stn::longlink_noop_cmd());
  EXPECT_EQ(243u, core::stn::longlink_signal_cmd());
  EXPECT_EQ(0u, core::stn::longlink_fixed_noop_interval());
  EXPECT_FALSE(core::stn::longlink_connect_needs_verify());
  // Both the no-op task id and command 6 are needed: the same id with command 11 is no answer to a
  // ping.
  EXPECT_TRUE(core::stn::longlink_is_noop_resp(kNoopTaskId, 6, 0, none, none));
  EXPECT_FALSE(core::stn::longlink_is_noop_resp(kNoopTaskId, 11, 0, none, none));
  // Task id 0 marks a push; command 11 with task 4 answers a started task.
  EXPECT_TRUE(core::stn::longlink_is_push(11, 0, none, none));
  EXPECT_FALSE(core::stn::longlink_is_push(11, 4, none, none));
  EXPECT_TRUE(core::stn::longlink_is_identify_resp(kConnAckTaskId, 1, kConnAckTaskId, none, none));
  // Two equal ids are not enough, as 0 and 0 are refused.
  EXPECT_FALSE(core::stn::longlink_is_identify_resp(0, 1, 0, none, none));
  std::unique_ptr<core::stn::longlink_tracker> tracker(core::stn::longlink_make_tracker());
  EXPECT_NE(nullptr, tracker);
}

// Packs one short-link request with a tracker of its own, which stays alive until the call has
// returned.
std::string ShortPack(const std::string& url, const std::string& body, const std::string& extend) {
  AutoBuffer b, e, out;
  Assign(b, body);
  Assign(e, extend);
  std::unique_ptr<core::stn::shortlink_tracker> tracker(core::stn::shortlink_make_tracker());
  core::stn::shortlink_pack(url, {{"Host", "im.example"}}, b, e, out, tracker.get());
  return ToString(out);
}

TEST_F(FakePackerTest, ShortLinkRequests) {
  protocol_.SetClientId("cid-1");
  protocol_.SetUserId("alice");
  std::string route = ShortPack("/route", "route request", "");
  size_t split = route.find("\r\n\r\n");
  ASSERT_NE(std::string::npos, split);
  // Keeps the line break of the last header, so each header can be searched for together with its
  // "\r\n"; the content starts after all four separator bytes.
  std::string head = route.substr(0, split + 2);
  std::string content = route.substr(split + 4);
  EXPECT_EQ(0u, head.find("POST /route HTTP/1.1\r\n"));
  EXPECT_NE(std::string::npos, head.find("Host: im.example\r\n"));
  EXPECT_NE(std::string::npos, head.find("cid: " + Base64("cid-1") + "\r\n"));
  EXPECT_NE(std::string::npos, head.find("userId: " + Base64("alice") + "\r\n"));
  EXPECT_NE(std::string::npos, head.find("Content-Length: " + std::to_string(content.size())));
  EXPECT_NE(std::string::npos, head.find("Content-Type: application/octet-stream\r\n"));
  // The fallback text turns a failed decode into a readable mismatch.
  EXPECT_EQ("route request", DecodeFakeShortLinkBody(content).value_or("<none>"));

  // A user id is set, yet a request to /im must not carry it.
  std::string im = ShortPack("/im", "x", "");
  EXPECT_EQ(std::string::npos, im.find("userId:"));

  // The extension is a JSON object: "method" picks the verb and is not sent as a header, while the
  // other key becomes one. The body goes out unsealed here.
  std::string other =
      ShortPack("http://files.example/up", "raw body", R"({"method":"PUT","X-Extra":"1"})");
  EXPECT_EQ(0u, other.find("PUT http://files.example/up HTTP/1.1\r\n"));
  EXPECT_NE(std::string::npos, other.find("X-Extra: 1\r\n"));
  EXPECT_EQ(std::string::npos, other.find("method"));
  EXPECT_EQ("raw body", other.substr(other.find("\r\n\r\n") + 4));
  // With no body and no method given, the verb falls back to GET.
  EXPECT_EQ(0u, ShortPack("/get", "", "").find("GET /get HTTP/1.1\r\n"));
}

TEST_F(FakePackerTest, DecryptPayloadFailures) {
  auto decrypt = [](const std::string& sealed, bool check_clock) -> std::optional<std::string> {
    // Starts at a wrong value, so that the check for 0 proves a failed call resets it.
    size_t out_len = 99;
    auto plain = core::stn::DecryptPayload(reinterpret_cast<const unsigned char*>(sealed.data()),
                                           sealed.size(), out_len, false, check_clock);
    if (!plain) {
      EXPECT_EQ(0u, out_len);
      return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(plain.get()), out_len);
  };
  EXPECT_EQ("hello", decrypt(FakeEncryptPayload("hello"), true));
  // An empty plaintext still opens successfully, as an empty string and not as nullopt.
  EXPECT_EQ("", decrypt(FakeEncryptPayload(""), true));
  EXPECT_EQ(std::nullopt, decrypt("", true));
  EXPECT_EQ(std::nullopt, decrypt(FakeUndecryptablePayload(), true));
  EXPECT_EQ(std::nullopt, decrypt(FakeEncryptPayload("late", 25), true));
  EXPECT_EQ(std::nullopt, decrypt(FakeEncryptPayload("early", -25), true));
  // The stamp that was just refused opens once the clock check is off, so the clock alone was the
  // reason.
  EXPECT_EQ("late", decrypt(FakeEncryptPayload("late", 25), false));
  std::string bad_padding = FakeEncryptPayload("abc");
  // "abc" is padded with nine bytes of value 9. Flipping bit 0x40 turns the last one into 0x49, or
  // 73, which is more than a block of 16 and so refused.
  bad_padding.back() = static_cast<char>(bad_padding.back() ^ 0x40);
  EXPECT_EQ(std::nullopt, decrypt(bad_padding, false));
}

// A plain TEST, because the fixture would keep its own protocol installed throughout.
TEST(FakePacker, UninstallRestoresNeutralHooks) {
  {
    // Leaving this scope runs the destructor, which uninstalls the hooks.
    FakeProtocol protocol;
    protocol.Install();
  }
  AutoBuffer in, body, extend, out;
  // A complete packet that the installed hook would accept, so the refusal below can only come
  // from the neutral one.
  Assign(in, mqtt::MakePingResp());
  uint32_t cmdid = 0, taskid = 0;
  size_t len = 0;
  EXPECT_EQ(LONGLINK_UNPACK_FALSE,
            core::stn::longlink_unpack(in, cmdid, taskid, len, body, extend, nullptr));
  core::stn::longlink_pack(6, 1, body, extend, out, nullptr);
  EXPECT_EQ(0u, out.Length());
  size_t out_len = 1;
  std::string sealed = FakeEncryptPayload("x");
  EXPECT_EQ(nullptr,
            core::stn::DecryptPayload(reinterpret_cast<const unsigned char*>(sealed.data()),
                                      sealed.size(), out_len, false, true));
}

}  // namespace
}  // namespace qtest
