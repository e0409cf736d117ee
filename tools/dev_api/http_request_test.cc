/*
 * Feeds literal byte strings to the request reader and the percent decoder and checks status,
 * fields and consumed length. The reader works on a buffer that may hold less or more than one
 * request, so the tests cover back-to-back requests, cut-off input, refused input and the choice
 * between keeping and closing the connection.
 */
#include "tools/dev_api/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace devserver {
namespace {

// The first body is followed directly by "GET", with no line break between them, so only a reader
// that stops after exactly 4 body bytes leaves a valid second request.
TEST(HttpRequestTest, ReadsTheRequestLineHeadersAndBodyOfEachRequestInTurn) {
  std::string stream =
      "POST /app-api/quorvel/auth/login HTTP/1.1\r\nHost: h\r\nContent-Type: "
      "application/json\r\nContent-Length: 4\r\n\r\nbody"
      "GET /app-api/quorvel/versions/check?platform=ios&currentVersion=1.0%2B2 HTTP/1.1\r\n"
      "Connection: close\r\n\r\n";
  HttpRequest request;
  size_t consumed = 0;
  ASSERT_EQ(HttpReadStatus::kOk, ReadHttpRequest(stream, request, consumed));
  EXPECT_EQ("POST", request.method);
  EXPECT_EQ("/app-api/quorvel/auth/login", request.path);
  EXPECT_EQ("application/json", request.Header("content-type"));
  EXPECT_EQ("body", request.body);
  EXPECT_TRUE(request.keep_alive);

  // The caller drops the consumed bytes itself; the reader expects a request at the very start of
  // its input.
  stream.erase(0, consumed);
  // The same request object is filled again, so the empty body and the missing keep-alive checked
  // below also show that nothing of the POST is left in it.
  ASSERT_EQ(HttpReadStatus::kOk, ReadHttpRequest(stream, request, consumed));
  EXPECT_EQ("/app-api/quorvel/versions/check", request.path);
  EXPECT_EQ("", request.body);
  EXPECT_FALSE(request.keep_alive);
  std::string value;
  ASSERT_TRUE(request.QueryItem("currentVersion", value));
  // "%2B" decodes to a plus sign that stays one, whereas a bare "+" in a query would become a
  // blank.
  EXPECT_EQ("1.0+2", value);
  EXPECT_FALSE(request.QueryItem("channelCode", value));
  EXPECT_EQ(stream.size(), consumed);
}

TEST(HttpRequestTest, EveryShortPrefixOfARequestIsIncomplete) {
  const std::string whole = "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
  // The loop stops one byte short of the whole 42 bytes. Lengths 0 to 38 cut the head; 39 to 41
  // have the full head but only 0 to 2 of the 3 body bytes.
  for (size_t n = 0; n < whole.size(); ++n) {
    HttpRequest request;
    size_t consumed = 0;
    EXPECT_EQ(HttpReadStatus::kIncomplete, ReadHttpRequest(whole.substr(0, n), request, consumed))
        << n;
  }
}

TEST(HttpRequestTest, RefusesWhatIsNoRequestOrIsTooLarge) {
  // A well-formed length just over the limit, 33554433, is kTooLarge, while a number that does not
  // fit 64 bits is kBad like other unusable lengths. The last row has no empty line at its end:
  // once the head limit is passed, the answer must be kTooLarge, not kIncomplete, or a caller
  // would go on buffering.
  struct Case {
    const char* what;
    std::string bytes;
    HttpReadStatus status;
  } cases[] = {
      {"no version", "GET /x\r\n\r\n", HttpReadStatus::kBad},
      {"another protocol", "GET /x SPDY/3\r\n\r\n", HttpReadStatus::kBad},
      {"a target that is no path", "GET x HTTP/1.1\r\n\r\n", HttpReadStatus::kBad},
      {"blank inside the target", "GET /a b HTTP/1.1\r\n\r\n", HttpReadStatus::kBad},
      {"header without colon", "GET /x HTTP/1.1\r\nHost\r\n\r\n", HttpReadStatus::kBad},
      {"header name with blank", "GET /x HTTP/1.1\r\nHo st: a\r\n\r\n", HttpReadStatus::kBad},
      {"length not a number", "POST /x HTTP/1.1\r\nContent-Length: 1x\r\n\r\n",
       HttpReadStatus::kBad},
      {"negative length", "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", HttpReadStatus::kBad},
      {"two different lengths",
       "POST /x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
       HttpReadStatus::kBad},
      {"chunked body", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       HttpReadStatus::kBad},
      {"body beyond the limit",
       "POST /x HTTP/1.1\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n",
       HttpReadStatus::kTooLarge},
      {"length beyond 64 bits", "POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
       HttpReadStatus::kBad},
      {"head without end beyond the limit",
       "GET /x HTTP/1.1\r\nA: " + std::string(kMaxHeadBytes, 'a'), HttpReadStatus::kTooLarge},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    size_t consumed = 0;
    EXPECT_EQ(c.status, ReadHttpRequest(c.bytes, request, consumed)) << c.what;
  }
}

TEST(HttpRequestTest, HttpOneZeroClosesUnlessAskedToKeepTheConnection) {
  HttpRequest request;
  size_t consumed = 0;
  ASSERT_EQ(HttpReadStatus::kOk, ReadHttpRequest("GET /x HTTP/1.0\r\n\r\n", request, consumed));
  EXPECT_FALSE(request.keep_alive);
  // "Keep-Alive" is sent in mixed case, so the value has to match without regard to case. The flag
  // is false from the request before and must be set anew.
  ASSERT_EQ(
      HttpReadStatus::kOk,
      ReadHttpRequest("GET /x HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", request, consumed));
  EXPECT_TRUE(request.keep_alive);
}

TEST(HttpRequestTest, PercentDecodingRefusesBrokenEscapes) {
  std::string out;
  EXPECT_TRUE(PercentDecode("a%20b+c", true, out));
  EXPECT_EQ("a b c", out);
  EXPECT_TRUE(PercentDecode("a+b", false, out));
  EXPECT_EQ("a+b", out);
  // The first two end before both hex digits are there, the third has no hex digit, and the last
  // fails after a good character and with one valid digit.
  for (const char* broken : {"%", "%2", "%zz", "a%g1"}) {
    EXPECT_FALSE(PercentDecode(broken, true, out)) << broken;
  }
}

}  // namespace
}  // namespace devserver
