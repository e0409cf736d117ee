// The server's cipher against the client's: each decrypts what the other
// encrypts, so neither can drift from the wire format alone.
#include "tests/support/im_server/im_cipher.h"

#include <gtest/gtest.h>

#include <ctime>

#include "core/proto/src/payload_cipher.h"

namespace qtest::im {
namespace {

// Exactly 16 characters, so the server's cipher uses it without padding or cutting it.
const std::string kBuiltin = "builtin-key-0016";

std::string ClientEncrypt(const std::string& data) {
  size_t len = 0;
  auto out = core::proto::EncryptPayload(reinterpret_cast<const unsigned char*>(data.data()),
                                         data.size(), len, true);
  return out == nullptr ? std::string() : std::string(reinterpret_cast<char*>(out.get()), len);
}

// A failure gets a marker text of its own, so a test can tell it from an empty result.
std::string ClientDecrypt(const std::string& data) {
  size_t len = 0;
  auto out = core::proto::DecryptPayload(reinterpret_cast<const unsigned char*>(data.data()),
                                         data.size(), len, true, true);
  return out == nullptr ? std::string("<failed>")
                        : std::string(reinterpret_cast<char*>(out.get()), len);
}

// The client's payload keys are set through free functions and outlive a test, so they are cleared
// both before and after each one.
class ImCipherTest : public testing::Test {
 protected:
  void SetUp() override {
    core::proto::ClearPayloadKeys();
    core::proto::SetBuiltinPayloadKey(kBuiltin);
  }
  void TearDown() override { core::proto::ClearPayloadKeys(); }
};

// The sizes sit around the block edge: with the 4-byte hour, 11 bytes leave room for one byte of
// padding, while 12 fill the block and force a second one made of padding alone.
TEST_F(ImCipherTest, EachSideReadsTheOther) {
  for (size_t size : {1u, 11u, 12u, 16u, 100u, 4096u}) {
    std::string data(size, 'x');
    // Multiplying by 7 gives binary data: byte 0 is zero, byte 19 is 133, and the 4096-byte case
    // runs through all 256 values. This catches code that stops at a NUL or mishandles signed
    // characters.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
    // The current time is needed because the client checks the hour it decrypts.
    std::string mine = Encrypt(kBuiltin, data, std::time(nullptr));
    EXPECT_EQ(data, ClientDecrypt(mine)) << size;
    std::optional<Decrypted> theirs = Decrypt(kBuiltin, ClientEncrypt(data));
    ASSERT_TRUE(theirs) << size;
    EXPECT_EQ(data, theirs->data) << size;
    EXPECT_EQ(HourCounter(std::time(nullptr)), theirs->hour) << size;
  }
}

TEST_F(ImCipherTest, LengthsFollowTheHourPrefixAndPadding) {
  EXPECT_EQ(16u, Encrypt(kBuiltin, std::string(11, 'a'), 0).size());
  EXPECT_EQ(32u, Encrypt(kBuiltin, std::string(12, 'a'), 0).size());
  EXPECT_EQ("", Encrypt(kBuiltin, "", 0));
  EXPECT_FALSE(Decrypt(kBuiltin, std::string(20, 'a')));
  // The wrong key shows up through the padding check alone, as the format carries no separate
  // checksum.
  EXPECT_FALSE(Decrypt("another-key-0016", Encrypt(kBuiltin, "secret", 0)));
}

// The counter rounds down, so 3599 seconds past the epoch is still hour 0 and 3600 is hour 1.
TEST_F(ImCipherTest, HourCounterCountsFromTheProtocolEpoch) {
  EXPECT_EQ(0u, HourCounter(1514736000));
  EXPECT_EQ(0u, HourCounter(1514736000 + 3599));
  EXPECT_EQ(1u, HourCounter(1514736000 + 3600));
  // A client clock a day and an hour away is refused by the client's check.
  std::string stale = Encrypt(kBuiltin, "late", std::time(nullptr) - 25 * 3600);
  EXPECT_EQ("<failed>", ClientDecrypt(stale));
}

// The last case needs "/" from the standard alphabet and ends in a zero byte, which is why its
// string is built with an explicit length.
TEST(ImBase64Test, StandardAlphabetWithPadding) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, Base64Encode(c.bytes));
    std::optional<std::string> back = Base64Decode(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(c.bytes, *back);
  }
  // The first text fails on its length of 3; the second has a valid length but a character outside
  // the alphabet.
  EXPECT_FALSE(Base64Decode("Zg="));
  EXPECT_FALSE(Base64Decode("Z!=="));
}

}  // namespace
}  // namespace qtest::im
