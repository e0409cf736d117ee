/*
 * Checks the request parser on complete, cut-off and malformed streams, and the answer format byte
 * for byte.
 */
#include "tests/support/im_server/im_http.h"

#include <gtest/gtest.h>

namespace qtest::im {
namespace {

TEST(ImHttpTest, ReadsOneRequestFromTheFrontOfTheStream) {
  std::string first = "POST /route HTTP/1.1\r\nCID: abc\r\nContent-Length: 3\r\n\r\nxyz";
  // The start of a second request follows the first, so the test shows that the parser stops at
  // the end of the body and leaves the rest unread.
  std::string stream = first + "POST /im HTTP/1.1\r\n";
  HttpRequest request;
  size_t consumed = 0;
  ASSERT_EQ(HttpParse::kOk, ParseHttpRequest(stream, request, consumed));
  EXPECT_EQ(first.size(), consumed);
  EXPECT_EQ("POST", request.method);
  EXPECT_EQ("/route", request.path);
  // Sent as "CID" and looked up in lower case, the form in which the parser stores names.
  EXPECT_EQ("abc", request.headers["cid"]);
  EXPECT_EQ("xyz", request.body);
}

// The first stream breaks off inside the head and the second after 2 of 4 body bytes. The last has
// no Content-Length, which counts as an empty body.
TEST(ImHttpTest, WaitsForMoreAndRefusesWhatIsNoRequest) {
  struct Case {
    std::string stream;
    HttpParse result;
  } cases[] = {
      {"POST /im HTTP/1.1\r\nContent-Length: 4", HttpParse::kIncomplete},
      {"POST /im HTTP/1.1\r\nContent-Length: 4\r\n\r\nab", HttpParse::kIncomplete},
      {"GET /\r\n\r\n", HttpParse::kBad},
      {"POST /im HTTP/1.1\r\nno colon\r\n\r\n", HttpParse::kBad},
      {"POST /im HTTP/1.1\r\nContent-Length: 4x\r\n\r\nabcd", HttpParse::kBad},
      {"POST /im HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", HttpParse::kBad},
      {"POST /im HTTP/1.1\r\n\r\n", HttpParse::kOk},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    size_t consumed = 0;
    EXPECT_EQ(c.result, ParseHttpRequest(c.stream, request, consumed)) << c.stream;
  }
}

TEST(ImHttpTest, AnswerCarriesItsLength) {
  EXPECT_EQ(
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 2\r\n\r\nab",
      HttpAnswer(200, "ab"));
}

}  // namespace
}  // namespace qtest::im
