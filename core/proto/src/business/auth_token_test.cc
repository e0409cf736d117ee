/*
 * Runs a table of tokens through the decoder, each sealed by the test server's cipher and not by
 * the code under test. The session key slot is not read directly: a probe is encrypted with the
 * client's current key and opened with the expected one.
 */
#include "core/proto/src/business/auth_token.h"

#include <gtest/gtest.h>

#include <ctime>

#include "core/proto/src/payload_cipher.h"
#include "tests/support/im_server/im_cipher.h"

namespace core::stn {
namespace {

const std::string kBuiltin = "test-builtin-016";
const std::string kPrevious = "previous-key-016";

// |at| is the time the block is stamped with; its default is read anew at each call.
std::string TokenOf(const std::string& plaintext, int64_t at = std::time(nullptr),
                    const std::string& key = kBuiltin) {
  return qtest::im::Base64Encode(qtest::im::Encrypt(key, plaintext, at));
}

// The key the session slot holds, seen through what the normal key choice
// encrypts: the server's cipher opens it only with that key.
bool SlotHolds(const std::string& key) {
  std::string probe = core::proto::EncodeData("probe");
  std::optional<qtest::im::Decrypted> plain = qtest::im::Decrypt(key, probe);
  // The content is compared too, so a wrong key that happens to yield acceptable padding does not
  // count as a match.
  return plain && plain->data == "probe";
}

class AuthTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keys outlive a test, so each one starts from an empty set and then gets a known session key,
    // which a refused token must leave in place.
    core::proto::ClearPayloadKeys();
    core::proto::SetBuiltinPayloadKey(kBuiltin);
    core::proto::SetSessionPayloadKey(kPrevious);
  }
  void TearDown() override { core::proto::ClearPayloadKeys(); }
};

TEST_F(AuthTokenTest, TokenRules) {
  // |slot| is the expected 16-byte key, read only for accepted rows. The token stamped 30 hours
  // back lies outside the cipher's 24-hour window and passes only because tokens skip the clock
  // check.
  struct Case {
    const char* name;
    std::string token;
    bool accepted;
    std::string password, session_key, db_key, slot;
  } cases[] = {
      {"three fields", TokenOf("pw|0123456789abcdef|db"), true, "pw", "0123456789abcdef", "db",
       "0123456789abcdef"},
      {"long session key", TokenOf("pw|0123456789abcdefWXYZ|db"), true, "pw",
       "0123456789abcdefWXYZ", "db", "0123456789abcdef"},
      {"database key holds '|'", TokenOf("pw|0123456789abcdef|db|x|"), true, "pw",
       "0123456789abcdef", "db|x|", "0123456789abcdef"},
      {"issued a day and more ago",
       TokenOf("pw|0123456789abcdef|db", std::time(nullptr) - 30 * 3600), true, "pw",
       "0123456789abcdef", "db", "0123456789abcdef"},
      {"session key of 15", TokenOf("pw|0123456789abcde|db"), false, "", "", "", ""},
      {"empty password", TokenOf("|0123456789abcdef|db"), false, "", "", "", ""},
      {"nothing after the first '|'", TokenOf("pw|"), false, "", "", "", ""},
      {"one separator", TokenOf("pw|0123456789abcdefdb"), false, "", "", "", ""},
      {"empty database key", TokenOf("pw|0123456789abcdef|"), false, "", "", "", ""},
      {"no separator", TokenOf("just-a-password"), false, "", "", "", ""},
      {"another key", TokenOf("pw|0123456789abcdef|db", std::time(nullptr), "other-builtin-16"),
       false, "", "", "", ""},
      {"not Base64 of a cipher block", "bm90IGEgdG9rZW4=", false, "", "", "", ""},
      {"empty", "", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    // Put back for each row: the accepted rows share one slot key, so a leftover from the row
    // before would hide a decoder that failed to set it.
    core::proto::SetSessionPayloadKey(kPrevious);
    std::string password = "unset", session_key = "unset", db_key = "unset";
    EXPECT_EQ(c.accepted, DecodeAuthToken(c.token, password, session_key, db_key)) << c.name;
    if (c.accepted) {
      EXPECT_EQ(c.password, password) << c.name;
      EXPECT_EQ(c.session_key, session_key) << c.name;
      EXPECT_EQ(c.db_key, db_key) << c.name;
      EXPECT_TRUE(SlotHolds(c.slot)) << c.name;
    } else {
      EXPECT_EQ("unset", password) << c.name;
      EXPECT_EQ("unset", db_key) << c.name;
      // A refused token leaves the session key slot as it was.
      EXPECT_TRUE(SlotHolds(kPrevious)) << c.name;
    }
  }
}

}  // namespace
}  // namespace core::stn
