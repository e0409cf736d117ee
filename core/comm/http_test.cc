/*
 * Checks parsing and writing of start lines, header fields and message heads, then runs the
 * incremental parser against a table of messages. Feed cuts the input into pieces and passes them
 * to Recv, while a RecordingReceiver notes the body, the size of each OnData call and the number
 * of OnEnd calls. ExpectMessage joins the two, so one table row can be tried whole or split, with
 * the same outcome expected however the bytes are cut.
 */
#include "core/comm/http.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using http::TRecvStatus;

// Records every body call so tests see how the body was handed over.
class RecordingReceiver : public http::BodyReceiver {
 public:
  void OnData(const void* data, size_t length) override {
    // Without the base call Length() would stay 0, and a body with a nonzero Content-Length would
    // not reach End.
    http::BodyReceiver::OnData(data, length);
    body.append(static_cast<const char*>(data), length);
    chunks.push_back(length);
  }
  void OnEnd() override { ++ends; }

  std::string body;
  std::vector<size_t> chunks;
  int ends = 0;
};

// Feeds |bytes| in exactly sized heap pieces, so any read past a piece trips
// the address sanitizer. |cuts| are the piece boundaries.
TRecvStatus Feed(http::Parser& parser, const std::string& bytes, const std::vector<size_t>& cuts) {
  TRecvStatus status = parser.RecvStatus();
  size_t begin = 0;
  std::vector<size_t> ends = cuts;
  // The end of the input closes the last piece. Cuts {2, 30} on 42 bytes give pieces of 2, 28 and
  // 12. Cuts have to lie within bytes, because memcpy relies on them.
  ends.push_back(bytes.size());
  for (size_t end : ends) {
    // Skips a repeated or backward cut, so Recv is not given an empty piece.
    if (end <= begin) continue;
    auto piece = std::make_unique<char[]>(end - begin);
    memcpy(piece.get(), bytes.data() + begin, end - begin);
    status = parser.Recv(piece.get(), end - begin);
    begin = end;
  }
  return status;
}

// Refused rows expect the defaults HTTP/1.0, 0 and an empty reason, because StatusLine checks the
// version before it stores a field.
TEST(HttpStatusLine, FromString) {
  struct Case {
    const char* text;
    bool ok;
    int version;
    int code;
    const char* reason;
  };
  // Four tokens leave the reason empty, and a missing third token is accepted. Text after the
  // first CRLF is ignored.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n", true, http::kVersion1_1, 200, "OK"},
      {"HTTP/1.1 200 Connection established\r\n", true, http::kVersion1_1, 200, ""},
      {"HTTP/1.0 407 Proxy\r\nServer: x\r\n", true, http::kVersion1_0, 407, "Proxy"},
      {"HTTP/2 204 Empty\r\n", true, http::kVersion2, 204, "Empty"},
      {"HTTP/0.9 301\r\n", true, http::kVersion0_9, 301, ""},
      // The version text must match exactly.
      {"HTTP/2.0 200 OK\r\n", false, http::kVersion1_0, 0, ""},
      {"http/1.1 200 OK\r\n", false, http::kVersion1_0, 0, ""},
      {"HTTP/1.1\r\n", false, http::kVersion1_0, 0, ""},
      {"HTTP/1.1 200 OK", false, http::kVersion1_0, 0, ""},
  };
  for (const Case& c : cases) {
    http::StatusLine line;
    EXPECT_EQ(c.ok, line.FromString(c.text)) << c.text;
    EXPECT_EQ(c.version, line.Version()) << c.text;
    EXPECT_EQ(c.code, line.StatusCode()) << c.text;
    EXPECT_EQ(c.reason, line.Reason()) << c.text;
  }
  EXPECT_EQ("HTTP/1.0 0 \r\n", http::StatusLine().ToString());
}

TEST(HttpRequestLine, FromStringAndToString) {
  struct Case {
    const char* text;
    bool ok;
    int method;
    const char* url;
  };
  // "UNKNOWN" is in the method table but is refused as input. The refused rows here fail before a
  // member is written, so they still show kGet and an empty URL.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n", true, http::kGet, "/"},
      {"CONNECT 10.0.0.1:443 HTTP/1.1\r\nHost: x\r\n", true, http::kConnect, "10.0.0.1:443"},
      {"DELETE /a?b=c HTTP/1.0\r\n", true, http::kDelete, "/a?b=c"},
      {"UNKNOWN / HTTP/1.1\r\n", false, http::kGet, ""},
      {"get / HTTP/1.1\r\n", false, http::kGet, ""},
      {"GET /\r\n", false, http::kGet, ""},
      {"GET / HTTP/1.1", false, http::kGet, ""},
  };
  for (const Case& c : cases) {
    http::RequestLine line;
    EXPECT_EQ(c.ok, line.FromString(c.text)) << c.text;
    EXPECT_EQ(c.method, line.Method()) << c.text;
    EXPECT_EQ(c.url, line.Url()) << c.text;
  }
  // A known method with an unknown version is refused but keeps what it read.
  http::RequestLine bad_version;
  EXPECT_FALSE(bad_version.FromString("POST /im HTTP/3\r\n"));
  EXPECT_EQ(http::kVersionUnknown, bad_version.Version());

  http::RequestLine line(http::kPost, "/im", http::kVersion1_1);
  EXPECT_EQ("POST /im HTTP/1.1\r\n", line.ToString());
  line.SetMethod(http::kPut);
  line.SetUrl("/x");
  line.SetVersion(http::kVersion2);
  EXPECT_EQ("PUT /x HTTP/2\r\n", line.ToString());
}

// Output is sorted by name without regard to case; plain byte order would put the lower-case
// "host" last. The duplicate HOST changes neither the value nor the stored spelling.
TEST(HttpHeaderFields, CaseInsensitiveOrderAndFirstWins) {
  http::HeaderFields fields;
  fields.Insert("User-Agent", "a");
  fields.Insert("host", "h");
  fields.Insert("HOST", "ignored");
  fields.InsertPair(http::HeaderFields::MakeAcceptAll());
  fields.InsertPair(http::HeaderFields::MakeConnectionClose());
  EXPECT_EQ("Accept: */*\r\nConnection: close\r\nhost: h\r\nUser-Agent: a\r\n", fields.ToString());
  EXPECT_EQ("h", fields.Get("Host").value_or("none"));
  EXPECT_FALSE(fields.Get("Cookie").has_value());
  EXPECT_EQ("", http::HeaderFields().ToString());
}

TEST(HttpHeaderFields, ParseFromString) {
  http::HeaderFields fields;
  // Four of these lines are stored: the first Content-Length, NoColon, Key and Transfer-Encoding.
  // The empty line does not stop the loop, and the last line is dropped for want of a CRLF.
  fields.ParseFromString(
      "Content-Length:  12 \r\n"
      "content-length: 99\r\n"
      "Empty:\r\n"
      ":::\r\n"
      "NoColon\r\n"
      "Key: a:b\r\n"
      "Transfer-Encoding: Chunked\r\n"
      "\r\n"
      "Unterminated: x");
  EXPECT_EQ(12, fields.ContentLength());
  EXPECT_FALSE(fields.Get("Empty").has_value());
  EXPECT_EQ("NoColon", fields.Get("NoColon").value_or("none"));
  EXPECT_EQ("a:b", fields.Get("Key").value_or("none"));
  EXPECT_FALSE(fields.Get("Unterminated").has_value());
  EXPECT_TRUE(fields.IsChunked());
  EXPECT_EQ(4u, fields.GetMap().size());

  http::HeaderFields none;
  EXPECT_EQ(0, none.ContentLength());
  EXPECT_FALSE(none.IsChunked());
}

// The headers are inserted out of name order, which shows that the written head is sorted.
TEST(HttpBuilder, ConnectRequestBytes) {
  http::Builder builder(http::Builder::kRequest);
  builder.Request().SetMethod(http::kConnect);
  builder.Request().SetUrl("10.1.2.3:8443");
  builder.Request().SetVersion(http::kVersion1_1);
  builder.Fields().Insert("Host", "10.1.2.3:8443");
  builder.Fields().Insert("Proxy-Connection", "keep-alive");
  builder.Fields().Insert("User-Agent", "Ombrixa");
  builder.Fields().Insert("Proxy-Authorization", "Basic dTpw");

  AutoBuffer out;
  out.Write("xy", 2);  // the head goes at the cursor
  ASSERT_TRUE(builder.HeaderToBuffer(out));
  EXPECT_EQ(
      "xyCONNECT 10.1.2.3:8443 HTTP/1.1\r\n"
      "Host: 10.1.2.3:8443\r\n"
      "Proxy-Authorization: Basic dTpw\r\n"
      "Proxy-Connection: keep-alive\r\n"
      "User-Agent: Ombrixa\r\n"
      "\r\n",
      std::string(static_cast<const char*>(out.Ptr()), out.Length()));
  EXPECT_EQ(static_cast<off_t>(out.Length()), out.Pos());
}

// The start line alone would have text; the empty header map is what makes the call refuse.
TEST(HttpBuilder, NoHeadersWritesNothing) {
  http::Builder builder(http::Builder::kRequest);
  builder.Request().SetUrl("/");
  AutoBuffer out;
  EXPECT_FALSE(builder.HeaderToBuffer(out));
  EXPECT_EQ(0u, out.Length());
}

// One row of the parser table: the input, the status after its last byte and the body delivered by
// then. code has no effect in rows whose start line is not accepted.
struct MessageCase {
  const char* name;
  std::string bytes;
  TRecvStatus status;
  int code;  // -1: a request
  std::string body;
};

std::vector<MessageCase> MessageCases() {
  // One byte above kMaxFirstLine, without a CRLF. Removing one character later gives exactly 8192,
  // which still waits.
  std::string long_line(8193, 'a');
  // The start line is consumed before the head is measured, so the 131073 header bytes alone are
  // one above kMaxHead.
  std::string long_head = "HTTP/1.1 200 OK\r\n" + std::string(131073, 'h');
  // The explicit length keeps the NUL bytes; construction from the bare literal would stop after
  // "a".
  std::string binary_body("a\0b\r\n\0", 6);
  // Chunk size "A" means 10 bytes. Twenty F digits overflow long and give BodyError, while
  // 7FFFFFFFFFFFFFFF fits a 64-bit long, so the parser waits for data. A chunk with a wrong ending
  // delivers nothing, whereas the incomplete counted body has already delivered "hello".
  return {
      {"no headers", "HTTP/1.1 200 OK\r\n\r\n", TRecvStatus::End, 200, ""},
      {"tunnel answer", "HTTP/1.1 200 Connection established\r\n\r\n", TRecvStatus::End, 200, ""},
      {"version 2.0", "HTTP/2.0 200 OK\r\n\r\n", TRecvStatus::FirstLineError, 0, ""},
      {"first content length wins",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 9\r\n\r\nhelloworld",
       TRecvStatus::End, 200, "hello"},
      {"binary body", "HTTP/1.0 404 Gone\r\nContent-Length: 6\r\n\r\n" + binary_body,
       TRecvStatus::End, 404, binary_body},
      {"incomplete body", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", TRecvStatus::Body,
       200, "hello"},
      {"no length ends at head", "HTTP/1.1 204 No\r\nServer: s\r\n\r\nextra", TRecvStatus::End, 204,
       ""},
      {"request", "POST /im HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", TRecvStatus::End, -1, "abc"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwxyz\r\n0\r\n\r\n",
       TRecvStatus::End, 200, "wxyz"},
      {"chunks",
       "HTTP/1.1 200 OK\r\ntransfer-encoding: "
       "CHUNKED\r\n\r\n3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n",
       TRecvStatus::End, 200, "abc0123456789"},
      {"chunk without crlf",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwxyzXY0\r\n\r\n",
       TRecvStatus::BodyError, 200, ""},
      {"negative chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-4\r\nwxyz\r\n",
       TRecvStatus::BodyError, 200, ""},
      {"overflowing chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\nab\r\n",
       TRecvStatus::BodyError, 200, ""},
      {"largest chunk size waits",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7FFFFFFFFFFFFFFF\r\nab\r\n",
       TRecvStatus::Body, 200, ""},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc",
       TRecvStatus::BodyError, 200, ""},
      {"bad start line", "garbage\r\n\r\n", TRecvStatus::FirstLineError, -1, ""},
      {"first line over 8k", long_line, TRecvStatus::FirstLineError, -1, ""},
      {"first line at 8k", long_line.substr(1), TRecvStatus::FirstLine, -1, ""},
      {"head over 128k", long_head, TRecvStatus::HeaderFieldsError, 200, ""},
      {"head at 128k", long_head.substr(0, long_head.size() - 1), TRecvStatus::HeaderFields, 200,
       ""},
  };
}

void ExpectMessage(const MessageCase& c, const std::vector<size_t>& cuts, const char* how) {
  RecordingReceiver receiver;
  http::Parser parser(&receiver, false);
  TRecvStatus status = Feed(parser, c.bytes, cuts);
  EXPECT_EQ(c.status, status) << c.name << " " << how;
  EXPECT_EQ(c.body, receiver.body) << c.name << " " << how;
  // OnEnd has to come once for a finished message and not at all for a waiting or failed one.
  EXPECT_EQ(c.status == TRecvStatus::End ? 1 : 0, receiver.ends) << c.name << " " << how;
  // The HTTP/2.0 row sets is_response_ and then fails, so the start line is compared after it was
  // accepted.
  if (parser.FirstLineReady()) {
    EXPECT_EQ(c.code >= 0, parser.IsResponse()) << c.name;
    if (c.code >= 0) {
      EXPECT_EQ(c.code, parser.Status().StatusCode()) << c.name;
    }
  }
}

TEST(HttpParser, MessagesWholeAndSplitAtEveryByte) {
  for (const MessageCase& c : MessageCases()) {
    ExpectMessage(c, {}, "whole");
    if (c.bytes.size() > 1000) continue;  // the limit cases are covered whole
    // One cut at each inner position covers a CRLF, a size line or a header name torn at any
    // point.
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      ExpectMessage(c, {cut}, ("cut at " + std::to_string(cut)).c_str());
    }
    std::vector<size_t> every;
    for (size_t i = 1; i < c.bytes.size(); ++i) every.push_back(i);
    ExpectMessage(c, every, "byte by byte");
  }
}

TEST(HttpParser, StatusLineAndHeadInPieces) {
  RecordingReceiver receiver;
  http::Parser parser(&receiver, false);
  EXPECT_FALSE(parser.FirstLineReady());
  EXPECT_EQ(TRecvStatus::FirstLine, Feed(parser, "HTTP/1.1 200 OK", {}));
  // The CRLF completes the start line. The header text stays buffered until CRLFCRLF is seen,
  // which comes with the next piece.
  EXPECT_EQ(TRecvStatus::HeaderFields, Feed(parser, "\r\nServer: a\r\nContent-", {}));
  EXPECT_TRUE(parser.FirstLineReady());
  EXPECT_EQ("OK", parser.Status().Reason());
  EXPECT_EQ(TRecvStatus::Body, Feed(parser, "Length: 2\r\n\r\n", {}));
  EXPECT_EQ("a", parser.Fields().Get("server").value_or(""));
  EXPECT_EQ(TRecvStatus::End, Feed(parser, "xyz", {}));
  EXPECT_EQ("xy", receiver.body);
  // Finished: later bytes change nothing.
  EXPECT_EQ(TRecvStatus::End, Feed(parser, "more", {}));
  EXPECT_EQ("xy", receiver.body);
}

TEST(HttpParser, ChunkedBodyIsOneCallPerChunk) {
  RecordingReceiver receiver;
  http::Parser parser(&receiver, false);
  EXPECT_EQ(
      TRecvStatus::End,
      Feed(parser, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwxyz\r\n0\r\n\r\n",
           {}));
  // One chunk of 4 bytes; the final zero chunk causes OnEnd but no OnData call.
  EXPECT_EQ(std::vector<size_t>{4}, receiver.chunks);
  EXPECT_EQ(1, receiver.ends);
}

TEST(HttpParser, NullAndEmptyInputKeepStatus) {
  RecordingReceiver receiver;
  http::Parser parser(&receiver, false);
  EXPECT_EQ(TRecvStatus::Start, parser.Recv(nullptr, 5));
  EXPECT_EQ(TRecvStatus::Start, parser.Recv("x", 0));
  // Without a receiver the body cannot start, but nothing breaks.
  http::Parser no_receiver;
  // The absent receiver is noticed at the body stage, so the status stays Body and does not reach
  // End.
  EXPECT_EQ(TRecvStatus::Body, Feed(no_receiver, "HTTP/1.1 200 OK\r\n\r\n", {}));
}

TEST(HttpParser, OwnedReceiverCollectsIntoMemory) {
  AutoBuffer body;
  // body is declared first because the receiver keeps a reference to it and must not outlive it.
  auto* parser = new http::Parser(new http::MemoryBodyReceiver(body), true);
  // The cuts fall inside "HTTP" and before the last letter of "Content-Length".
  EXPECT_EQ(TRecvStatus::End,
            Feed(*parser, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody", {2, 30}));
  delete parser;  // deletes the receiver (the leak checker would notice)
  EXPECT_EQ("body", std::string(static_cast<const char*>(body.Ptr()), body.Length()));
}

TEST(HttpStrnstr, BoundedSearch) {
  const char text[] = "abcdef";
  EXPECT_EQ(text + 2, string_strnstr(text, "cd", 6));
  EXPECT_EQ(text + 4, string_strnstr(text, "ef", 6));
  EXPECT_EQ(nullptr, string_strnstr(text, "ef", 5));  // must lie wholly inside n
  EXPECT_EQ(text, string_strnstr(text, "", 6));
  const char with_nul[] = {'a', 'b', '\0', 'c', 'd'};
  // "cd" lies within n, but the search ends at the NUL.
  EXPECT_EQ(nullptr, string_strnstr(with_nul, "cd", sizeof(with_nul)));
  const char unterminated[] = {'x', 'y', 'z'};
  // No terminator follows, so n has to keep the search inside the three bytes.
  EXPECT_EQ(unterminated + 1, string_strnstr(unterminated, "yz", sizeof(unterminated)));
  EXPECT_EQ(nullptr, string_strnstr(nullptr, "a", 3));
  EXPECT_EQ(nullptr, string_strnstr(text, nullptr, 3));
}

}  // namespace
