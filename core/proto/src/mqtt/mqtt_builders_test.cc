/*
 * Checks the packet builders against literal bytes. Headers are compared exactly, while encrypted
 * parts are checked by their length and by decrypting them with DecodeData, so the tests do not
 * depend on particular ciphertext. The fixture installs a known payload key before each test and
 * clears the keys afterwards. The connect settings are process-wide and are not reset by the
 * fixture, so each test that builds a CONNECT first calls mqtt_set_client_id, which also wipes the
 * login left by an earlier test.
 */
#include "core/proto/src/mqtt/mqtt_builders.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/proto/src/mqtt/mqtt_connect_settings.h"
#include "core/proto/src/payload_cipher.h"

namespace core::proto {
namespace {

const std::string kMqttBuildersKey = "test-builtin-key";

// Takes int values so that bytes above 0x7F can be listed without a narrowing error, and builds
// the string by push_back so that zero bytes are kept.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// The explicit length matters: packets contain zero bytes, at which a C-string conversion would
// stop.
std::string Text(const AutoBuffer& buffer) {
  return std::string(static_cast<const char*>(buffer.Ptr()), buffer.Length());
}

std::string Connect() {
  AutoBuffer out;
  EXPECT_EQ(1, mqtt_pack_connect(out));
  return Text(out);
}

class MqttBuilders : public testing::Test {
 protected:
  void SetUp() override {
    ClearPayloadKeys();
    SetBuiltinPayloadKey(kMqttBuildersKey);
  }
  void TearDown() override { ClearPayloadKeys(); }
};

TEST_F(MqttBuilders, ConnectWithoutClientIdOrAuth) {
  mqtt_set_client_id(nullptr);
  // 17 is the fixed 12 plus the five letters of the default client id; 0x01 0x2C is the keep-alive
  // of 300.
  EXPECT_EQ(B({0x10, 17, 0, 4, 'M', 'Q', 'T', 'T', 5, 0x02, 0x01, 0x2C, 0, 5}) + "emqtt",
            Connect());
}

TEST_F(MqttBuilders, ConnectWithUserAndNoPasswordCarriesNoPasswordField) {
  mqtt_set_client_id("cid");
  mqtt_set_auth("u1", "");
  // The remaining length is 12 + 3 + (2 + 2) = 19, and flags 0x82 are user name plus clean
  // session. The empty password leaves out both the 0x40 bit and the field.
  EXPECT_EQ(
      B({0x10, 19, 0, 4, 'M', 'Q', 'T', 'T', 5, 0x82, 0x01, 0x2C, 0, 3}) + "cid" + B({0, 2}) + "u1",
      Connect());
}

TEST_F(MqttBuilders, ConnectEncryptsThePasswordWithTheNormalKey) {
  mqtt_set_client_id("cid");
  mqtt_set_auth("u1", "secret");
  std::string packet = Connect();
  // The six password characters become 16 bytes of ciphertext, so the length is 12 + 3 + 4 + 18 =
  // 37. Flags 0xC2 add the password bit to 0x82.
  std::string head = B({0x10, 37, 0, 4, 'M', 'Q', 'T', 'T', 5, 0xC2, 0x01, 0x2C, 0, 3}) + "cid" +
                     B({0, 2}) + "u1" + B({0, 16});
  ASSERT_EQ(head.size() + 16, packet.size());
  EXPECT_EQ(head, packet.substr(0, head.size()));
  EXPECT_EQ("secret", DecodeData(packet.substr(head.size())));
  EXPECT_EQ(std::string::npos, packet.find("secret"));
}

TEST_F(MqttBuilders, ConnectSettingsCutLongTextsAndKeepFieldsOnEmptyAuth) {
  mqtt_set_client_id(std::string(80, 'c').c_str());
  mqtt_set_auth(std::string(80, 'u').c_str(), nullptr);
  // Neither null nor empty arguments may erase the user name stored just before, which is still
  // expected below at its cut length of 63.
  mqtt_set_auth(nullptr, nullptr);
  mqtt_set_auth("", "");
  mqtt_connect_settings settings = mqtt_get_connect_settings();
  EXPECT_EQ(std::string(49, 'c'), settings.client_id);
  EXPECT_EQ(std::string(63, 'u'), settings.username);
  EXPECT_EQ(std::string(), settings.password);
  EXPECT_EQ(300, settings.keep_alive);
  EXPECT_EQ(1, settings.clean_session);

  // Remaining length 12 + 49 + 39 = 100 fits one byte; 49 + 49 + a 16-byte
  // password gives 130, which takes two.
  mqtt_set_client_id(std::string(49, 'c').c_str());
  // Needs the client id call before it: that clears the 63-character name, and this one then adds
  // 37 + 2 bytes.
  mqtt_set_auth(std::string(37, 'u').c_str(), nullptr);
  EXPECT_EQ(B({0x10, 0x64}), Connect().substr(0, 2));
  mqtt_set_client_id(std::string(49, 'c').c_str());
  mqtt_set_auth(std::string(49, 'u').c_str(), "pw");
  // 130 splits into 2 with the continuation bit, 0x82, and then 0x01.
  EXPECT_EQ(B({0x10, 0x82, 0x01}), Connect().substr(0, 3));

  // A new client id clears the login.
  mqtt_set_client_id("next");
  settings = mqtt_get_connect_settings();
  EXPECT_EQ(std::string(), settings.username);
  EXPECT_EQ(std::string(), settings.password);
}

TEST_F(MqttBuilders, FixedPackets) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas below capture nothing and carry their
    // arguments in their bodies.
    int (*build)(AutoBuffer&);
    std::string bytes;
  };
  const Case cases[] = {
      {"puback", [](AutoBuffer& o) { return mqtt_pack_puback(0x0102, o); }, B({0x40, 2, 1, 2})},
      {"pingreq", [](AutoBuffer& o) { return mqtt_pack_pingreq(o); }, B({0xC0, 0})},
      {"disconnect", [](AutoBuffer& o) { return mqtt_pack_disconnect(o, 0); }, B({0xE0, 0})},
      {"disconnect flags", [](AutoBuffer& o) { return mqtt_pack_disconnect(o, 1); }, B({0xE1, 0})},
      {"subscribe", [](AutoBuffer& o) { return mqtt_pack_subscribe("ab", 7, o); },
       B({0x82, 7, 0, 7, 0, 2, 'a', 'b', 1})},
      {"unsubscribe", [](AutoBuffer& o) { return mqtt_pack_unsubscribe("ab", 7, o); },
       B({0xA2, 6, 0, 7, 0, 2, 'a', 'b'})},
      // A long topic gets a proper variable-length field, not one wrapped byte.
      {"subscribe 200",
       [](AutoBuffer& o) { return mqtt_pack_subscribe(std::string(200, 't'), 1, o); },
       B({0x82, 0xCD, 0x01, 0, 1, 0, 200}) + std::string(200, 't') + B({1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoBuffer out;
    out.Write("pre", 3);  // packets are appended
    EXPECT_EQ(1, c.build(out));
    EXPECT_EQ("pre" + c.bytes, Text(out));
  }
}

TEST_F(MqttBuilders, PublishFlagsIdentifierAndEncryptedPayload) {
  struct Case {
    bool dup, retain;
    int qos;
    std::string head;
  };
  // The first byte is 0x30 with dup 0x08, QoS 1 0x02 or QoS 2 0x04, and retain 0x01, so the second
  // case gives 0x3B. The lengths are 2 + 1 + 16 = 19 at QoS 0, and 21 once the two identifier
  // bytes are present.
  const Case cases[] = {
      {false, false, 0, B({0x30, 19, 0, 1, 'T'})},
      {true, true, 1, B({0x3B, 21, 0, 1, 'T', 0x12, 0x34})},
      {false, false, 2, B({0x34, 21, 0, 1, 'T', 0x12, 0x34})},
  };
  const std::string payload = "hello";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qos);
    AutoBuffer out;
    ASSERT_EQ(1, mqtt_pack_publish("T", reinterpret_cast<const unsigned char*>(payload.data()),
                                   payload.size(), c.dup, c.retain, c.qos, 0x1234, out));
    std::string packet = Text(out);
    ASSERT_EQ(c.head.size() + 16, packet.size());
    EXPECT_EQ(c.head, packet.substr(0, c.head.size()));
    EXPECT_EQ(payload, DecodeData(packet.substr(c.head.size())));
  }

  AutoBuffer empty;
  // With no payload nothing is encrypted, and the packet ends after the identifier: 2 + 1 + 2 = 5.
  ASSERT_EQ(1, mqtt_pack_publish("T", nullptr, 0, true, true, 1, 7, empty));
  EXPECT_EQ(B({0x3B, 5, 0, 1, 'T', 0, 7}), Text(empty));
}

// Covers lengths that need three and four bytes. The ciphertext here comes in multiples of 16:
// 19979 bytes of data become 19984, while 65600, already such a multiple, grows by a whole 16 to
// 65616. Adding the other 16 bytes gives the remaining lengths in the table.
TEST_F(MqttBuilders, PublishRemainingLengthUsesTheFullVariableLengthInteger) {
  struct Case {
    size_t data_len;
    size_t remaining;
    std::string length_bytes;
  };
  // Topic (12) + its length field (2) + identifier (2) + ciphertext.
  const Case cases[] = {
      {19979, 20000, B({0xA0, 0x9C, 0x01})},
      {65600, 65632, B({0xE0, 0x80, 0x04})},
      {3000000, 3000032, B({0xE0, 0x8D, 0xB7, 0x01})},
  };
  const std::string kTopic = "0123456789ab";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_len);
    std::string data(c.data_len, 'p');
    AutoBuffer out;
    ASSERT_EQ(1, mqtt_pack_publish(kTopic, reinterpret_cast<const unsigned char*>(data.data()),
                                   data.size(), true, true, 1, 7, out));
    std::string packet = Text(out);
    std::string head = B({0x3B}) + c.length_bytes + B({0, 12}) + kTopic + B({0, 7});
    EXPECT_EQ(head, packet.substr(0, head.size()));
    // The remaining length excludes the first byte and the length bytes themselves, so both are
    // added to get the whole packet.
    EXPECT_EQ(1 + c.length_bytes.size() + c.remaining, packet.size());
    EXPECT_EQ(data, DecodeData(packet.substr(head.size())));
  }
}

TEST_F(MqttBuilders, PublishBeyondThePacketLimitIsRefused) {
  // 4,194,240 data bytes seal to 4,194,256; with the header the packet is 4,194,266.
  std::string fits(kMqttMaxPacketLength - 64, 'p');
  AutoBuffer out;
  EXPECT_EQ(1, mqtt_pack_publish("T", reinterpret_cast<const unsigned char*>(fits.data()),
                                 fits.size(), true, true, 1, 7, out));
  EXPECT_LE(out.Length(), kMqttMaxPacketLength);

  // At 4,194,288 bytes the clear text is still under the limit and passes the first check. The
  // refusal comes from the check on the finished size, after encryption, and must still leave the
  // output as it was.
  std::string too_big(kMqttMaxPacketLength - 16, 'p');
  AutoBuffer refused;
  refused.Write("pre", 3);
  EXPECT_EQ(0, mqtt_pack_publish("T", reinterpret_cast<const unsigned char*>(too_big.data()),
                                 too_big.size(), true, true, 1, 7, refused));
  EXPECT_EQ("pre", Text(refused));
}

}  // namespace
}  // namespace core::proto
