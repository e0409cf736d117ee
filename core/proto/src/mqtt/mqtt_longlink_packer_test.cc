/*
 * Exercises the packer and the packet readers on literal byte strings, without a transport.
 * PackMqtt and Unpack wrap the two directions and turn the buffers into strings, while Packet and
 * Topic build well-formed input. The fixture installs a known builtin key and replaces the
 * acknowledgement starter with RecordAck, so that a test can compare g_acks instead of starting
 * tasks. Both are process-wide state, which is why they are set before and undone after each test.
 */
#include "core/proto/src/mqtt/mqtt_longlink_packer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/proto/src/mqtt/mqtt_builders.h"
#include "core/proto/src/mqtt/mqtt_command.h"
#include "core/proto/src/mqtt/mqtt_readers.h"
#include "core/proto/src/payload_cipher.h"

namespace core::proto {
namespace {

const std::string kMqttLonglinkPackerKey = "test-builtin-key";

// Takes ints so that values above 0x7F can be listed without a narrowing error where char is
// signed.
std::string PackerBytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string MqttLonglinkPackerText(const AutoBuffer& buffer) {
  if (buffer.Length() == 0) return std::string();
  return std::string(static_cast<const char*>(buffer.Ptr()), buffer.Length());
}

// The reset lets one buffer be filled again without keeping earlier bytes or an earlier cursor.
void Fill(AutoBuffer& buffer, const std::string& bytes) {
  buffer.Reset();
  if (!bytes.empty()) buffer.Write(bytes.data(), bytes.size());
}

// A PushAckStarter is a plain function pointer and cannot capture anything, so the recorded
// identifiers need a global.
std::vector<uint16_t> g_acks;
void RecordAck(uint16_t id) { g_acks.push_back(id); }

struct Unpacked {
  // 99 is not among the results longlink_unpack returns (0, -1 and -2), so an unset result cannot
  // pass for a real one.
  int result = 99;
  uint32_t cmdid = 0;
  uint32_t seq = 0;
  size_t length = 0;
  std::string body;
  std::string extension;
};

// As the transport calls it: command id and sequence set to 0 first.
Unpacked Unpack(const std::string& bytes) {
  AutoBuffer received;
  Fill(received, bytes);
  AutoBuffer body, extension;
  Unpacked u;
  // The packer leaves its tracker argument unnamed and unused, so null will do here and in
  // PackMqtt.
  u.result = longlink_unpack(received, u.cmdid, u.seq, u.length, body, extension, nullptr);
  u.body = MqttLonglinkPackerText(body);
  u.extension = MqttLonglinkPackerText(extension);
  return u;
}

std::string PackMqtt(uint32_t cmdid, uint32_t seq, const std::string& body,
                     const std::string& extension) {
  AutoBuffer b, e, packed;
  Fill(b, body);
  Fill(e, extension);
  longlink_pack(cmdid, seq, b, e, packed, nullptr);
  // Checked on each pack, also where nothing was written: the cursor must be back at the start.
  EXPECT_EQ(0, packed.Pos());
  return MqttLonglinkPackerText(packed);
}

// A packet of the given first byte around |remaining|.
std::string Packet(uint8_t first, const std::string& remaining) {
  std::string out(1, static_cast<char>(first));
  size_t n = remaining.size();
  // Seven bits per byte, lowest first, with 0x80 set while more follow: 300 gives 0xAC 0x02. The
  // loop runs at least once because a length of 0 still needs its one zero byte.
  do {
    uint8_t digit = n & 0x7F;
    n >>= 7;
    if (n > 0) digit |= 0x80;
    out.push_back(static_cast<char>(digit));
  } while (n > 0);
  return out + remaining;
}

// A two-byte length, high byte first, then the text: "MN" becomes 00 02 'M' 'N'.
std::string Topic(const std::string& topic) {
  return PackerBytes({static_cast<int>(topic.size() >> 8), static_cast<int>(topic.size() & 0xFF)}) +
         topic;
}

class MqttLongLinkPacker : public testing::Test {
 protected:
  void SetUp() override {
    // Cleared first because a session key left over from elsewhere would take precedence over the
    // builtin key set next.
    ClearPayloadKeys();
    SetBuiltinPayloadKey(kMqttLonglinkPackerKey);
    g_acks.clear();
    SetPushAckStarter(&RecordAck);
  }
  void TearDown() override {
    // Null brings the default starter back, so RecordAck does not stay installed for tests outside
    // this fixture.
    SetPushAckStarter(nullptr);
    ClearPayloadKeys();
  }
};

TEST_F(MqttLongLinkPacker, PackByCommandId) {
  struct Case {
    const char* name;
    uint32_t cmdid;
    uint32_t seq;
    std::string body;
    std::string bytes;
  };
  // In the subscribe case the remaining length 7 is 2 for the identifier, 2 for the topic length,
  // 2 for "MS" and 1 for the requested QoS; "junk" lies behind the zero byte and is dropped.
  // Unsubscribe has no QoS byte and so declares 6. Sequence 0x10102 keeps only 0x0102.
  const Case cases[] = {
      {"heartbeat", kMqttCmdPingReq, kMqttNoopSequence, "", PackerBytes({0xC0, 0})},
      {"puback", kMqttCmdPubAck, 7, "", PackerBytes({0x40, 2, 0, 7})},
      {"puback id is seq mod 65536", kMqttCmdPubAck, 0x10102, "", PackerBytes({0x40, 2, 1, 2})},
      {"disconnect", kMqttCmdDisconnect, 3, PackerBytes({0}), PackerBytes({0xE0, 0})},
      {"disconnect flag", kMqttCmdDisconnect, 3, PackerBytes({1}), PackerBytes({0xE1, 0})},
      {"subscribe to the text before a zero", kMqttCmdSubscribe, 9,
       "MS" + PackerBytes({0}) + "junk", PackerBytes({0x82, 7, 0, 9, 0, 2, 'M', 'S', 1})},
      {"unsubscribe", kMqttCmdUnsubscribe, 9, "MS", PackerBytes({0xA2, 6, 0, 9, 0, 2, 'M', 'S'})},
      {"unknown command id", 99, 1, "body", ""},
      {"signal keep", kMqttCmdSignalKeep, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case passes "ext" as its extension, which proves that none of these commands lets it
    // into the packet.
    EXPECT_EQ(c.bytes, PackMqtt(c.cmdid, c.seq, c.body, "ext"));
  }
}

TEST_F(MqttLongLinkPacker, PackPublishTopicFromBodyPayloadFromExtension) {
  std::string packet = PackMqtt(kMqttCmdPublish, 7, "MS", "request");
  // 0x3B is type 3 with the duplicate, QoS 1 and retain bits that longlink_pack asks for. The
  // remaining length 22 is 4 for the topic, 2 for the identifier and 16 for the payload, as
  // "request" encrypts into a single AES block.
  std::string head = PackerBytes({0x3B, 22, 0, 2, 'M', 'S', 0, 7});
  ASSERT_EQ(head.size() + 16, packet.size());
  EXPECT_EQ(head, packet.substr(0, head.size()));
  EXPECT_EQ("request", DecodeData(packet.substr(head.size())));

  // Too large for one packet: nothing is written.
  EXPECT_EQ("", PackMqtt(kMqttCmdPublish, 7, "MS", std::string(kMqttMaxPacketLength, 'x')));
}

TEST_F(MqttLongLinkPacker, UnpackByPacketType) {
  // Unpack starts both fields at 0, so 0 here means that longlink_unpack did not write them or
  // wrote 0 itself.
  const uint32_t kUntouched = 0;
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t cmdid;
    uint32_t seq;
    std::string body;
    std::string extension;
  };
  const std::string publish0 = Packet(0x30, Topic("MN") + "xyz");
  // Identifiers are read high byte first, so FF FE must come back as 0xFFFE. A topic of 246 bytes
  // is the longest one accepted; the refusal test uses 247.
  const Case cases[] = {
      {"connack", PackerBytes({0x20, 2, 0, 0}), kMqttCmdConnect, kMqttIdentifySequence,
       PackerBytes({0, 0}), ""},
      {"puback, identifier only", PackerBytes({0x40, 2, 0, 7}), kMqttCmdPublish, 7, "", ""},
      {"puback, status only", PackerBytes({0x40, 3, 0, 7, 5}), kMqttCmdPublish, 7, PackerBytes({5}),
       ""},
      // Not the status byte alone, which would read as a success.
      {"puback, undecryptable answer", PackerBytes({0x40, 5, 0xFF, 0xFE, 0, 'a', 'b'}),
       kMqttCmdPublish, 0xFFFE, "", ""},
      {"suback", PackerBytes({0x90, 3, 0, 9, 1}), kMqttCmdSubscribe, 9, PackerBytes({1}), ""},
      {"unsuback", PackerBytes({0xB0, 2, 0, 10}), kMqttCmdUnsubscribe, 10, "", ""},
      {"pingresp", PackerBytes({0xD0, 0}), kMqttCmdPingReq, kMqttNoopSequence,
       PackerBytes({0xD0, 0}), ""},
      {"other type", PackerBytes({0xE0, 1, 9}), kUntouched, kUntouched, PackerBytes({0xE0, 1, 9}),
       ""},
      {"below connack", PackerBytes({0x10, 0}), kUntouched, kUntouched, PackerBytes({0x10, 0}), ""},
      {"push qos 0", publish0, 0, kMqttPushSequence, "MN", "xyz"},
      {"push qos 2", Packet(0x34, Topic("MN") + PackerBytes({0, 9}) + "p"), 0, 0, "MN", "p"},
      {"push empty payload", Packet(0x30, Topic("MN")), 0, 0, "MN", ""},
      {"push topic at the limit", Packet(0x30, Topic(std::string(246, 't')) + "p"), 0, 0,
       std::string(246, 't'), "p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The trailing "next" stands for the start of a following packet: it must show up neither in
    // the length nor in the body or extension.
    Unpacked u = Unpack(c.bytes + "next");
    EXPECT_EQ(0, u.result);
    EXPECT_EQ(c.bytes.size(), u.length);
    EXPECT_EQ(c.cmdid, u.cmdid);
    EXPECT_EQ(c.seq, u.seq);
    EXPECT_EQ(c.body, u.body);
    EXPECT_EQ(c.extension, u.extension);
  }
  // The table holds pushes with QoS 0 and QoS 2, and neither may start an acknowledgement.
  EXPECT_TRUE(g_acks.empty());
}

TEST_F(MqttLongLinkPacker, UnpackDecryptsThePubAckAnswerAfterItsStatusByte) {
  // Only the answer is encrypted; the status byte in front of it travels in plain form. Sealing it
  // right here keeps it within the clock check that longlink_unpack asks for.
  std::string sealed = EncodeData("answer");
  Unpacked u = Unpack(Packet(0x40, PackerBytes({0, 7, 0}) + sealed));
  ASSERT_EQ(0, u.result);
  EXPECT_EQ(PackerBytes({0}) + "answer", u.body);
}

TEST_F(MqttLongLinkPacker, PushWithQos1IsAcknowledgedWithItsIdentifier) {
  Unpacked u = Unpack(Packet(0x32, Topic("MN") + PackerBytes({1, 2}) + "payload"));
  ASSERT_EQ(0, u.result);
  EXPECT_EQ("MN", u.body);
  EXPECT_EQ("payload", u.extension);
  // The identifier bytes 1 and 2 make 0x0102, recorded exactly once.
  EXPECT_EQ(std::vector<uint16_t>{0x0102}, g_acks);
  // The unpacked sequence goes in as the task id, which is the argument longlink_ispush looks at.
  EXPECT_TRUE(longlink_ispush(u.cmdid, u.seq, AutoBuffer(), AutoBuffer()));
}

TEST_F(MqttLongLinkPacker, UnpackWaitsForIncompletePackets) {
  // In order: nothing at all, no length byte, 128 bytes declared and none there, a length field
  // whose three bytes all continue, one of two bytes missing, and 127 of 128 bytes present.
  const std::string cases[] = {
      "",
      PackerBytes({0x20}),
      PackerBytes({0x30, 0x80, 0x01}),
      PackerBytes({0x30, 0x80, 0x80, 0x80}),
      PackerBytes({0x20, 2, 0}),
      PackerBytes({0x40, 0x80, 0x01}) + std::string(127, 0),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    EXPECT_EQ(-2, Unpack(bytes).result);
  }
}

TEST_F(MqttLongLinkPacker, UnpackRefusesWhatCannotBeAValidPacket) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The first entry is refused because the length field may not exceed four bytes, the second
  // because it declares 268,435,455. The later ones are complete packets that fail on their
  // contents, for example a topic length of 9 with only 3 bytes behind it, or a payload of 65,536
  // where 65,535 is the most.
  const Case cases[] = {
      {"fourth length byte continues", PackerBytes({0x30, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"declared far beyond the limit", PackerBytes({0x30, 0xFF, 0xFF, 0xFF, 0x7F})},
      // 1 + 4 + 4,194,300 = 4,194,305 bytes: refused on its header alone.
      {"one byte beyond the limit", PackerBytes({0x20, 0xFC, 0xFF, 0xFF, 0x01})},
      {"puback without identifier", PackerBytes({0x40, 0})},
      {"puback with half an identifier", PackerBytes({0x40, 1, 7})},
      {"suback without identifier", PackerBytes({0x90, 1, 7})},
      {"push shorter than its topic length", Packet(0x30, PackerBytes({0, 9}) + "abc")},
      {"push without topic length", Packet(0x30, PackerBytes({0}))},
      {"push qos 1 without identifier", Packet(0x32, Topic("MN"))},
      {"push topic over the limit", Packet(0x30, Topic(std::string(247, 't')) + "p")},
      {"push payload over the limit", Packet(0x30, Topic("MN") + std::string(65536, 'p'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(-1, Unpack(c.bytes).result);
  }
  // One refused push has QoS 1. Acknowledging it would need an identifier that is not there, so
  // the layout check has to come first.
  EXPECT_TRUE(g_acks.empty());
}

TEST_F(MqttLongLinkPacker, PacketOfExactlyTheLimitIsAccepted) {
  // CONNACK of 1 + 4 + 4,194,299 bytes.
  std::string packet = PackerBytes({0x20, 0xFB, 0xFF, 0xFF, 0x01}) + std::string(4194299, 'c');
  ASSERT_EQ(kMqttMaxPacketLength, packet.size());
  // One byte short of the limit means waiting, not refusal, because the limit applies to the
  // declared size and not to what has arrived.
  EXPECT_EQ(-2, Unpack(packet.substr(0, packet.size() - 1)).result);
  Unpacked u = Unpack(packet);
  EXPECT_EQ(0, u.result);
  EXPECT_EQ(kMqttMaxPacketLength, u.length);
  EXPECT_EQ(4194299u, u.body.size());
}

TEST_F(MqttLongLinkPacker, StreamCutByteByByteGivesTheSamePackets) {
  // Five packets back to back: CONNACK, a QoS 1 push, an encrypted PUBACK, PINGRESP and a push
  // whose 304-byte remainder needs a two-byte length.
  const std::string stream =
      PackerBytes({0x20, 2, 0, 0}) + Packet(0x32, Topic("MN") + PackerBytes({0, 5}) + "p1") +
      Packet(0x40, PackerBytes({0, 7, 0}) + EncodeData("a")) + PackerBytes({0xD0, 0}) +
      Packet(0x30, Topic("MS") + std::string(300, 'q'));
  std::vector<std::string> whole, split;
  AutoBuffer received;
  // Works through |received| as a transport would: cut one packet, drop its bytes, repeat until
  // the rest is incomplete. An empty buffer also gives -2, which ends the loop.
  auto drain = [&](std::vector<std::string>& out) {
    for (;;) {
      uint32_t cmdid = 0, seq = 0;
      size_t len = 0;
      AutoBuffer body, extension;
      int rc = longlink_unpack(received, cmdid, seq, len, body, extension, nullptr);
      if (rc != 0) {
        EXPECT_EQ(-2, rc);
        return;
      }
      out.push_back(std::to_string(cmdid) + "/" + std::to_string(seq) + "/" +
                    MqttLonglinkPackerText(body) + "/" + MqttLonglinkPackerText(extension));
      // A negative move drops the consumed bytes from the front, so the next packet starts at
      // offset 0.
      received.Move(-static_cast<off_t>(len));
    }
  };
  Fill(received, stream);
  drain(whole);
  EXPECT_EQ(0u, received.Length());
  for (char byte : stream) {
    // Written at the end whatever the cursor says, so that bytes of a half-received packet stay in
    // front.
    received.Write(AutoBuffer::ESeekEnd, &byte, 1);
    drain(split);
  }
  EXPECT_EQ(5u, whole.size());
  EXPECT_EQ(whole, split);
  // One 5 from each pass. Receiving byte by byte must not repeat the acknowledgement, which holds
  // because an incomplete packet returns before its type is looked at.
  EXPECT_EQ((std::vector<uint16_t>{5, 5}), g_acks);
}

TEST_F(MqttLongLinkPacker, QuestionsOfTheTransport) {
  AutoBuffer none;
  // Literal numbers instead of the constants, so that a change to the command ids fails here.
  EXPECT_EQ(6u, longlink_noop_cmdid());
  EXPECT_EQ(243u, signal_keep_cmdid());
  EXPECT_EQ(0u, longlink_noop_interval());
  EXPECT_FALSE(longlink_complexconnect_need_verify());
  EXPECT_TRUE(longlink_noop_isresp(kMqttNoopSequence, kMqttCmdPingReq, 0, none, none));
  EXPECT_FALSE(longlink_noop_isresp(kMqttNoopSequence, kMqttCmdPublish, 0, none, none));
  // The command id alone is not enough: the answer must also carry the heartbeat's own sequence.
  EXPECT_FALSE(longlink_noop_isresp(7, kMqttCmdPingReq, 0, none, none));
  EXPECT_TRUE(longlink_ispush(0, 0, none, none));
  EXPECT_FALSE(longlink_ispush(0, 7, none, none));
  EXPECT_TRUE(longlink_identify_isresp(kMqttIdentifySequence, kMqttCmdConnect,
                                       kMqttIdentifySequence, none, none));
  // Equal sequences, but 0 stands for no identify request sent.
  EXPECT_FALSE(longlink_identify_isresp(0, 0, 0, none, none));
  EXPECT_FALSE(longlink_identify_isresp(7, 0, 8, none, none));

  AutoBuffer body, extension;
  longlink_noop_req_body(body, extension);
  EXPECT_EQ(0u, body.Length() + extension.Length());
}

TEST_F(MqttLongLinkPacker, ReadersStayWithinThePacket) {
  const std::string push = Packet(0x32, Topic("MN") + PackerBytes({1, 2}) + "payload");
  const auto* p = reinterpret_cast<const unsigned char*>(push.data());
  std::string topic, payload;
  EXPECT_EQ(1, mqtt_remaining_length_size(p, push.size()));
  // The packet has 15 bytes: 2 of fixed header and 13 of topic, identifier and payload.
  EXPECT_EQ(push.size() - 2, mqtt_remaining_length(p, push.size()));
  EXPECT_EQ(0x0102, mqtt_message_id(p, push.size()));
  EXPECT_EQ(2, mqtt_publish_topic(p, push.size(), topic));
  EXPECT_EQ(7, mqtt_publish_payload(p, push.size(), payload));
  EXPECT_EQ("MN", topic);
  EXPECT_EQ("payload", payload);
  // Cut short, the packet is not read.
  EXPECT_EQ(-1, mqtt_publish_payload(p, push.size() - 1, payload));
  EXPECT_EQ(-1, mqtt_message_id(p, push.size() - 1));

  const std::string puback = PackerBytes({0x40, 2, 0x12, 0x34});
  const auto* q = reinterpret_cast<const unsigned char*>(puback.data());
  EXPECT_EQ(0x1234, mqtt_message_id(q, puback.size()));
  // Another packet type gives 0, not -1, and leaves |topic| as it was.
  EXPECT_EQ(0, mqtt_publish_topic(q, puback.size(), topic));
  const std::string pingresp = PackerBytes({0xD0, 0});
  EXPECT_EQ(0, mqtt_message_id(reinterpret_cast<const unsigned char*>(pingresp.data()), 2));
  // 80 80 01 decodes to 1 << 14 = 16384. The length readers need only the length field, so the
  // missing remainder does not matter.
  const std::string big = PackerBytes({0x30, 0x80, 0x80, 0x01});
  EXPECT_EQ(3, mqtt_remaining_length_size(reinterpret_cast<const unsigned char*>(big.data()), 4));
  EXPECT_EQ(16384u, mqtt_remaining_length(reinterpret_cast<const unsigned char*>(big.data()), 4));
}

}  // namespace
}  // namespace core::proto
