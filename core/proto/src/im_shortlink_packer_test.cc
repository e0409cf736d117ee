/*
 * Each case builds a request from plain strings and takes the written bytes apart again, so that
 * it can compare the whole text, one header or the decrypted body. Pack does the splitting, Open
 * turns Base64 ciphertext back into plaintext, and ExpectWrapper decodes that plaintext as the
 * request wrapper. The fixture sets process-wide state before each case and clears it afterwards:
 * payload keys, device facts, cached encodings and the long-link password. Only the built-in key
 * is set unless a case adds a session key, which then seals the body but not the identity headers.
 */
#include "core/proto/src/im_shortlink_packer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/app_internal.h"
#include "core/comm/base64.h"
#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/payload_cipher.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/temp_dir.h"

namespace core::proto {
namespace {

// The keys differ so that a test can tell which of them sealed a text.
constexpr char kBuiltinKey[] = "builtin-key-0001";
constexpr char kSessionKey[] = "session-key-0002";
constexpr char kClientId[] = "client-1";

// Reserves 3 bytes for every 4 characters plus one spare, then cuts the string to the length the
// decoder returns. Eight characters with one '=' reserve 7 bytes and end as 5.
std::string UnBase64(const std::string& text) {
  std::string bytes(3 * (text.size() / 4) + 1, '\0');
  bytes.resize(
      Base64Decode(text.data(), reinterpret_cast<unsigned char*>(bytes.data()), text.size()));
  return bytes;
}

// The plaintext of Base64 ciphertext, or "<undecryptable>".
std::string Open(const std::string& base64, bool force_builtin_key) {
  std::string sealed = UnBase64(base64);
  size_t len = 0;
  std::unique_ptr<unsigned char[]> plain =
      DecryptPayload(reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(), len,
                     force_builtin_key, false);
  // A marker instead of an empty string, so that a failed decryption cannot pass for an empty
  // plaintext.
  if (plain == nullptr) return "<undecryptable>";
  return std::string(reinterpret_cast<const char*>(plain.get()), len);
}

// |head| runs through the blank line that ends the headers and |body| is everything behind it. All
// members stay empty for a refused request.
struct Packed {
  std::string whole;
  std::string head;
  std::string body;
  // Header values by name, as written.
  std::map<std::string, std::string> headers;
};

Packed Pack(const std::string& url, const std::map<std::string, std::string>& headers,
            const std::string& body, const std::string& extension) {
  AutoBuffer body_buffer;
  AutoBuffer extension_buffer;
  body_buffer.Write(body.data(), body.size());
  extension_buffer.Write(extension.data(), extension.size());
  AutoBuffer out;
  std::unique_ptr<shortlink_tracker> tracker(shortlink_tracker_new());
  shortlink_pack(url, headers, body_buffer, extension_buffer, out, tracker.get());
  Packed packed;
  // With nothing written, |whole| stays empty, the search below finds no blank line and the result
  // has no headers.
  if (out.Length() > 0) packed.whole.assign(static_cast<const char*>(out.Ptr()), out.Length());
  size_t end = packed.whole.find("\r\n\r\n");
  if (end == std::string::npos) return packed;
  packed.head = packed.whole.substr(0, end + 4);
  packed.body = packed.whole.substr(end + 4);
  // Starts behind the request line. For "GET / HTTP/1.1\r\nA: b\r\n\r\n" |end| is 20 and |line|
  // starts at 16; after "A: b" it becomes 22 and the loop stops. Without headers it starts beyond
  // |end| and the loop never runs.
  size_t line = packed.head.find("\r\n") + 2;
  while (line < end) {
    size_t next = packed.head.find("\r\n", line);
    std::string text = packed.head.substr(line, next - line);
    size_t colon = text.find(": ");
    // Skips the colon and the space. A name written twice would keep only its last value here, so
    // a repeated header shows only in a comparison of |whole|.
    packed.headers[text.substr(0, colon)] = text.substr(colon + 2);
    line = next + 2;
  }
  return packed;
}

class ShortLinkPackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    app_ = std::make_unique<qtest::FakeAppCallback>(folder_.path());
    app_->Install();
    app_->SetDeviceInfo(qtest::FakeDeviceInfo(kClientId));
    ASSERT_TRUE(app_->SetAccount("alice"));
    // Clearing comes first, or a session key left by an earlier case would seal the bodies of this
    // one.
    ClearPayloadKeys();
    SetBuiltinPayloadKey(kBuiltinKey);
    // The process keeps the device facts and the client id's encoding from
    // their first use: an earlier test's, under its own id and key.
    core::app::internal::ResetDeviceCacheForTesting();
    internal::ResetEncodedIdentityForTesting();
    core::stn::BusinessState::Instance().Reset();
    core::stn::BusinessState::Instance().setLongLinkPassword("password-1");
  }
  // Leaves no key, password or cached encoding to later tests of the same process.
  void TearDown() override {
    core::stn::BusinessState::Instance().Reset();
    ClearPayloadKeys();
    core::app::internal::ResetDeviceCacheForTesting();
    internal::ResetEncodedIdentityForTesting();
  }

  // Declared before |app_| and so destroyed after it: the callback works with this folder's path.
  qtest::TempDir folder_{"shortlink_packer"};
  std::unique_ptr<qtest::FakeAppCallback> app_;
};

// The expected token is the long-link password that SetUp stores. A failed ASSERT leaves only this
// helper, not the test that called it.
void ExpectWrapper(const std::string& plaintext, const std::string& topic,
                   const std::string& payload) {
  core::stn::IMHttpWrapper wrapper;
  ASSERT_TRUE(wrapper.unserializeFromPBData(plaintext.data(), plaintext.size()));
  EXPECT_EQ(wrapper.token, "password-1");
  EXPECT_EQ(wrapper.client_id, kClientId);
  EXPECT_EQ(wrapper.request_topic, topic);
  EXPECT_EQ(wrapper.payload, payload);
}

TEST_F(ShortLinkPackerTest, ImRequestIsAPostOfTheEncryptedWrapper) {
  SetSessionPayloadKey(kSessionKey);
  // Built with an explicit length of 4: as a plain C string the payload would end at its NUL,
  // after two bytes.
  const std::string payload("\x08\x01\x00\xff", 4);
  Packed packed = Pack("/im", {{"Host", "im.test"}}, "MS", payload);

  // The ciphertext is read from the request to complete the expected text; its meaning is checked
  // separately by decrypting it.
  const std::string cid = packed.headers["cid"];
  EXPECT_EQ(packed.whole,
            "POST /im HTTP/1.1\r\n"
            "Accept: */*\r\n"
            "cid: " +
                cid +
                "\r\n"
                "Content-Length: " +
                std::to_string(packed.body.size()) +
                "\r\n"
                "Content-Type: application/octet-stream\r\n"
                "Host: im.test\r\n"
                "\r\n" +
                packed.body);
  // The identity always under the built-in key, the body under the session key.
  EXPECT_EQ(Open(cid, true), kClientId);
  // If both ways of opening gave the same text, the next check would not prove that the session
  // key was used.
  EXPECT_NE(Open(packed.body, true), Open(packed.body, false));
  ExpectWrapper(Open(packed.body, false), "MS", payload);
  // The same text, not merely the same plaintext: header and accessor share one encoding.
  EXPECT_EQ(cid, core::stn::EncodedClientId());
}

// A core made again in one process may run under another device: the cid
// header must name the id the wrapper carries, or the server refuses both.
TEST_F(ShortLinkPackerTest, TheClientIdHeaderFollowsTheDeviceAfterItChanges) {
  SetSessionPayloadKey(kSessionKey);
  // This request fills the caches; without it the second one would have nothing stale to carry.
  EXPECT_EQ(Open(Pack("/im", {{"Host", "im.test"}}, "MS", "x").headers["cid"], true), kClientId);

  app_->SetDeviceInfo(qtest::FakeDeviceInfo("device-2"));
  // Only the device facts are reset, not the encoded identity, so the new cid below shows that the
  // encoding itself follows the id.
  core::app::internal::ResetDeviceCacheForTesting();
  Packed packed = Pack("/im", {{"Host", "im.test"}}, "MS", "x");
  EXPECT_EQ(Open(packed.headers["cid"], true), "device-2");
  core::stn::IMHttpWrapper wrapper;
  const std::string plaintext = Open(packed.body, false);
  ASSERT_TRUE(wrapper.unserializeFromPBData(plaintext.data(), plaintext.size()));
  EXPECT_EQ(wrapper.client_id, "device-2");
}

TEST_F(ShortLinkPackerTest, RouteRequestAlsoCarriesTheUserIdMadeAfresh) {
  Packed first = Pack("/route", {{"Host", "route.test"}}, "ROUTE", "route request");
  const std::string cid = first.headers["cid"];
  const std::string user = first.headers["userId"];
  EXPECT_EQ(first.whole,
            "POST /route HTTP/1.1\r\n"
            "Accept: */*\r\n"
            "cid: " +
                cid +
                "\r\n"
                "Content-Length: " +
                std::to_string(first.body.size()) +
                "\r\n"
                "Content-Type: application/octet-stream\r\n"
                "Host: route.test\r\n"
                "userId: " +
                user +
                "\r\n"
                "\r\n" +
                first.body);
  EXPECT_EQ(Open(user, true), "alice");
  // No session key is set in this case, so opening without forcing a key works with the built-in
  // one.
  ExpectWrapper(Open(first.body, false), "ROUTE", "route request");

  // Another account logs in: its first route request names it.
  ASSERT_TRUE(app_->SetAccount("bob"));
  // The login alone does not remake the encoding; the accessor changes only with the next "/route"
  // request below.
  EXPECT_EQ(Open(core::stn::EncodedUserId(), true), "alice") << "kept between route requests";
  Packed second = Pack("/route", {}, "ROUTE", "route request");
  EXPECT_EQ(Open(second.headers["userId"], true), "bob");
  EXPECT_EQ(Open(core::stn::EncodedUserId(), true), "bob");
  // The device is the same, so its encoding is reused to the letter.
  EXPECT_EQ(second.headers["cid"], cid);

  // "/im" never carries the user id.
  EXPECT_EQ(Pack("/im", {}, "MS", "x").headers.count("userId"), 0u);
}

TEST_F(ShortLinkPackerTest, AWrapperThatCannotBeEncryptedGivesAnEmptyBody) {
  // No key at all: nothing can be encrypted.
  ClearPayloadKeys();
  Packed packed = Pack("/im", {}, "MS", "x");
  // Unlike a line break in a header, a failed encryption does not refuse the request: the head is
  // still complete and announces zero bytes.
  EXPECT_EQ(packed.headers["Content-Length"], "0");
  EXPECT_EQ(packed.body, "");
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(packed.head.rfind("POST /im HTTP/1.1\r\n", 0), 0u);
}

TEST_F(ShortLinkPackerTest, OtherPathsTakeMethodAndHeadersFromTheHeaderMapText) {
  struct Case {
    const char* name;
    std::string header_map;
    // Includes the blank line, so that appending the body gives the whole request.
    std::string expected_head;
  };
  // An item ends at an unescaped quote followed by a brace. In "a\"}{\"method\"..." the quotes are
  // escaped, so the value runs on and the method stays PUT; in "a\\" the two backslashes are one
  // character, so the next quote does end the value. Header names match without regard to case:
  // "host" replaces the transport's "Host" and keeps its own spelling. A method that is missing or
  // not recognised gives GET.
  const std::vector<Case> cases = {
      {"put with a header", R"({"method":"PUT"}{"Date":"Tue, 15 Dec"})",
       "PUT /fs HTTP/1.1\r\nAccept: */*\r\nDate: Tue, 15 Dec\r\nHost: up.test\r\n\r\n"},
      {"post", R"({"method":"POST"}{"Content-Type":"multipart/form-data; boundary=b"})",
       "POST /fs HTTP/1.1\r\nAccept: */*\r\nContent-Type: multipart/form-data; "
       "boundary=b\r\nHost: up.test\r\n\r\n"},
      {"delete", R"({"method":"DELETE"})",
       "DELETE /fs HTTP/1.1\r\nAccept: */*\r\nHost: up.test\r\n\r\n"},
      {"lower-case method", R"({"method":"put"})",
       "GET /fs HTTP/1.1\r\nAccept: */*\r\nHost: up.test\r\n\r\n"},
      {"no method", R"({"Date":"d"})",
       "GET /fs HTTP/1.1\r\nAccept: */*\r\nDate: d\r\nHost: up.test\r\n\r\n"},
      {"no complete item", R"({"method":"PUT")",
       "GET /fs HTTP/1.1\r\nAccept: */*\r\nHost: up.test\r\n\r\n"},
      {"empty text", "", "GET /fs HTTP/1.1\r\nAccept: */*\r\nHost: up.test\r\n\r\n"},
      {"a later item replaces an earlier one", R"({"Date":"old"}{"Date":"new"})",
       "GET /fs HTTP/1.1\r\nAccept: */*\r\nDate: new\r\nHost: up.test\r\n\r\n"},
      {"the item's own header wins over the transport's", R"({"host":"mine.test"})",
       "GET /fs HTTP/1.1\r\nAccept: */*\r\nhost: mine.test\r\n\r\n"},
      {"markers out of order stop the reading", R"("}{"method":"PUT"})",
       "GET /fs HTTP/1.1\r\nAccept: */*\r\nHost: up.test\r\n\r\n"},
      {"escaped quotes stay inside their value",
       R"({"method":"PUT"}{"Authorization":"a\"}{\"method\":\"DELETE\"}"})",
       "PUT /fs HTTP/1.1\r\nAccept: */*\r\nAuthorization: a\"}{\"method\":\"DELETE\"}\r\n"
       "Host: up.test\r\n\r\n"},
      {"escaped backslash, then the item ends", R"({"Date":"a\\"}{"method":"PUT"})",
       "PUT /fs HTTP/1.1\r\nAccept: */*\r\nDate: a\\\r\nHost: up.test\r\n\r\n"},
      {"an escape at the very end is no item", R"({"method":"PUT"}{"Date":"a\)",
       "PUT /fs HTTP/1.1\r\nAccept: */*\r\nHost: up.test\r\n\r\n"},
  };
  // The length of 12 keeps the NUL and the final CR LF. Line breaks are refused only in the head;
  // a raw body passes through unchanged.
  const std::string body("file\0bytes\r\n", 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Packed packed = Pack("/fs", {{"Host", "up.test"}}, body, c.header_map);
    EXPECT_EQ(packed.whole, c.expected_head + body);
  }
}

// Header lines come from outside data (tokens, hosts): one that holds a line
// break would smuggle in lines of its own, so the request is not written.
TEST_F(ShortLinkPackerTest, ALineBreakInAnyHeaderRefusesTheRequest) {
  struct Case {
    const char* name;
    std::string url;
    std::map<std::string, std::string> headers;
    std::string header_map;
  };
  // Covers a lone CR, a lone LF and the pair, since each of them alone must be enough to refuse
  // the request.
  const std::vector<Case> cases = {
      {"transport header value, /im", "/im", {{"Host", "im.test\r\nX-Injected: 1"}}, ""},
      {"transport header value, /route", "/route", {{"Host", "r.test\nX: 1"}}, ""},
      {"transport header name", "/im", {{"Host\r\nX", "v"}}, ""},
      {"transport header value, upload", "/fs", {{"Host", "up.test\r"}}, ""},
      {"header-map value", "/fs", {}, "{\"token\":\"abc\r\nX-Injected: 1\"}"},
      {"header-map name", "/fs", {}, "{\"to\nken\":\"abc\"}"},
      {"path", "http://h.test/fs\r\nX: 1", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Packed packed = Pack(c.url, c.headers, "body", c.header_map);
    // Not even the request line may be left behind.
    EXPECT_EQ(packed.whole, "");
  }
}

}  // namespace
}  // namespace core::proto
