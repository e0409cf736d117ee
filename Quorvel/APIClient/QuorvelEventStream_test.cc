/*
 * Exercises the event stream from the line reader up to the client's typed event calls. The first
 * tests feed lines or bytes straight into the reader, with no network. The others run a client
 * against a local HTTP server: the test sets a raw reply, starts a call and drives the main queue
 * until its report arrives. The server's counters run on through a test, so calls in a loop or a
 * later block wait for running totals and not for one.
 */
#include "Quorvel/APIClient/QuorvelEventStream.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIClient.h"
#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/http/line_splitter.h"
#include "tests/support/http_test_server.h"
#include "tests/support/wait_until.h"

namespace {

using platform::http::HttpErrorCode;
using Reply = qtest::HttpTestServer::Reply;
using Kind = QuorvelClientError::Kind;

// The events a reader gives for |lines|, one per completed event.
std::vector<std::string> Events(const std::vector<std::string>& lines) {
  // One reader handles all the lines, so it also shows that a reader starts afresh after each
  // event.
  QuorvelEventStreamReader reader;
  std::vector<std::string> events;
  for (const std::string& line : lines) {
    if (std::optional<std::string> data = reader.take(line)) events.push_back(*data);
  }
  return events;
}

TEST(QuorvelEventStreamReader, OnlyDataLinesCountAndAnEmptyLineEndsTheEvent) {
  // Each row lists lines without their ends and the events they must give. The rows hold the
  // reader to exact spelling of "data:", to trimming at the ends only, and to ignoring other
  // fields. A remainder that is empty still takes its place, so three texts "", "" and "z" join to
  // "\n\nz".
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> events;
  } cases[] = {
      {"two data lines joined by one line feed", {"data: a", "data: b", ""}, {"a\nb"}},
      {"blanks, tabs and other space separators trimmed at both ends, kept inside",
       {"data: \t a  b \t", "data:\xC2\xA0x\xE3\x80\x80", "data:\xE2\x80\x83y\xE2\x80\xAF", ""},
       {"a  b\nx\ny"}},
      {"an empty remainder is an empty text", {"data:", "data:   ", "data: z", ""}, {"\n\nz"}},
      {"an event of one empty text is still an event", {"data:", ""}, {""}},
      {"the word data without its colon, and other spellings, are ignored",
       {"data", " data: x", "Data: x", "DATA: x", "data : x", "data: y", ""},
       {"y"}},
      {"event name, id, retry and comment lines change nothing",
       {"event: version", "id: 7", "retry: 10", ": keep-alive", "data: v", ""},
       {"v"}},
      {"empty lines while nothing is pending are ignored",
       {"", "", "data: 1", "", "", "data: 2", ""},
       {"1", "2"}},
      {"data that never ends gives nothing", {"data: 1", "data: 2"}, {}},
      {"a data line with a colon in its value keeps it",
       {"data: {\"a\":\"b:c\"}", ""},
       {"{\"a\":\"b:c\"}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Events(c.lines), c.events);
  }
}

TEST(QuorvelEventStreamReader, AnEventPastItsSizeLimitEndsTheReading) {
  // With a limit of 10 the joining line feed decides: 5 + 1 + 4 fits, 5 + 1 + 5 = 11 does not. In
  // the last row the first event has already been given when the 11 byte text arrives, and the
  // valid event after it is no longer given.
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> events;
    bool overflowed;
  } cases[] = {
      {{"data: 12345", "data: 1234", ""}, {"12345\n1234"}, false},  // ten bytes joined
      {{"data: 12345", "data: 12345", "", "data: 1", ""}, {}, true},
      {{"data: 1", "", "data: 12345678901", "", "data: 2", ""}, {"1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    QuorvelEventStreamReader reader(10);
    std::vector<std::string> events;
    for (const std::string& line : c.lines) {
      if (std::optional<std::string> data = reader.take(line)) events.push_back(*data);
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(reader.overflowed(), c.overflowed);
  }
}

TEST(QuorvelEventStreamReader, BytesCutAtEveryPositionGiveTheSameEvents) {
  // Mixes the three line ends \r\n, \r and \n, and has one empty line too many after the first
  // event, which must not produce an event of its own.
  const std::string stream =
      ": hi\r\nevent: x\rdata: one\r\ndata:  two \n\r\n\ndata: three\r\rdata:\tfour\n\n";
  const std::vector<std::string> expected = {"one\ntwo", "three", "four"};
  // Both ends are included, so one of the two pieces is empty at cut 0 and at the full size. Some
  // cuts fall between \r and \n, where a splitter that forgot the \r would see an extra empty line
  // and end the event early.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    platform::http::LineSplitter splitter;
    QuorvelEventStreamReader reader;
    std::vector<std::string> events;
    // Both pieces run through the same sink and reader, so data pending before the cut is still
    // there after it.
    auto sink = [&](std::string line) {
      if (std::optional<std::string> data = reader.take(line)) events.push_back(*data);
    };
    splitter.Feed(std::string_view(stream).substr(0, cut), sink);
    splitter.Feed(std::string_view(stream).substr(cut), sink);
    splitter.Finish(sink);
    EXPECT_EQ(events, expected);
  }
}

const std::string kStreamHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n";

// A whole answer whose body ends after |body|.
Reply Finite(int status, const std::string& body) {
  Reply reply;
  // The length is worked out from |body|, so its end is an orderly end for the client and not a
  // lost connection. For "data: 1\n" it is 8.
  reply.raw =
      "HTTP/1.1 " + std::to_string(status) +
      " X\r\nContent-Type: text/event-stream\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  return reply;
}

// An answer whose body runs until the connection closes, sent in two pieces:
// the head with |first| body bytes, the rest once released.
Reply Open(const std::string& body, size_t first) {
  Reply reply;
  reply.raw = kStreamHead + body;
  // The cut is an offset into the whole raw answer, hence the head's size is added; with |first| 0
  // the first piece is the head alone.
  reply.pieces = {kStreamHead.size() + first};
  return reply;
}

// Connects a client to a local server and lets the test itself run the main queue on which reports
// are expected.
class QuorvelEventStreamThreads : public ::testing::Test {
 protected:
  // Reads server_.port() while building client_, which works only because server_ is declared, and
  // so constructed, before it.
  QuorvelEventStreamThreads()
      : client_({AppEnvironment::Flavor::development,
                 "http://127.0.0.1:" + std::to_string(server_.port())}) {}

  void SetUp() override { ASSERT_TRUE(server_.ok()); }

  // Runs the main queue until |count| reports have come.
  template <typename T>
  bool RunUntil(const std::vector<T>& reports, size_t count) {
    // Reports wait on the main queue, so each attempt drains it first. Accepting more than |count|
    // keeps a surplus report from looking like a timeout; ExpectNoSecondReport is what catches it.
    return qtest::WaitUntil([&] {
      main_.RunUntilIdle();
      return reports.size() >= count;
    });
  }

  // Starts one eventStream call that records its reports and where they ran.
  QuorvelEventStreamHandle Stream(const std::string& path,
                                  std::vector<QuorvelEventStreamResult>& reports) {
    // |reports| is captured by reference and has to outlive the call, including a late second
    // report.
    return client_.eventStream(path, [this, &reports](QuorvelEventStreamResult r) {
      off_main_ += platform::dispatch::IsMainThread() ? 0 : 1;
      reports.push_back(std::move(r));
    });
  }

  // After the transfer has let go of its connection, nothing more arrives.
  void ExpectNoSecondReport(size_t connections, const std::function<size_t()>& count) {
    // |connections| is the total since the test began, not the number for this call. Waiting for
    // the close first gives a wrong second report the time to reach the queue before it is
    // counted.
    EXPECT_TRUE(server_.WaitForPeerClosed(static_cast<int>(connections)));
    main_.RunUntilIdle();
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(off_main_, 0);
  }

  qtest::HttpTestServer server_;
  platform::dispatch::RunLoop main_;
  // Installed after main_ exists and removed before it is destroyed, by the order of declaration.
  platform::dispatch::ScopedMainQueue scoped_main_{main_};
  QuorvelAPIClient client_;
  int off_main_ = 0;
};

TEST_F(QuorvelEventStreamThreads, OpensWithTheEventStreamHeadersAndGivesTheFirstEventOnly) {
  // Both events are in one answer, so the second is there to be read and must still not be
  // reported.
  server_.SetReply(Finite(200, "data: first\n\ndata: second\n\n"));
  std::vector<QuorvelEventStreamResult> reports;
  Stream("/app-api/quorvel/versions/events", reports);
  ASSERT_TRUE(RunUntil(reports, 1));
  ASSERT_TRUE(reports[0].ok()) << reports[0].error->description();
  EXPECT_EQ(*reports[0].data, "first");

  ASSERT_EQ(server_.requests().size(), 1u);
  qtest::HttpTestServer::Request seen = server_.requests()[0];
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.url, "/app-api/quorvel/versions/events");
  EXPECT_EQ(seen.headers["Accept"], "text/event-stream");
  EXPECT_EQ(seen.headers["Cache-Control"], "no-cache");
  // No event id is sent, so the server is never asked to resume.
  EXPECT_EQ(seen.headers.count("Last-Event-ID"), 0u);
  EXPECT_EQ(seen.headers.count("Content-Type"), 0u);
  EXPECT_EQ(seen.body, "");

  // The next call is a connection of its own and starts with the first event
  // again: nothing is kept between calls.
  Stream("/app-api/quorvel/versions/events", reports);
  ASSERT_TRUE(RunUntil(reports, 2));
  EXPECT_EQ(reports[1].data, "first");
  EXPECT_EQ(server_.accepted(), 2);
}

TEST_F(QuorvelEventStreamThreads, EventsSplitAtEveryBytePositionArriveTheSame) {
  // The first event spans two data lines, which join into one JSON text with a line feed inside.
  // The second event would show up as a wrong result if the reader did not stop at the first.
  const std::string body =
      ": hello\nevent: version\nid: 7\r\nretry: 10\n\n"
      "data: {\"platform\":\"ios\",\r\ndata:\t \"version\":\"2.0\",\"publishedAt\":\"t\"} \r\n\r\n"
      "data: {\"second\":1}\n\n";
  const std::string expected = "{\"platform\":\"ios\",\n\"version\":\"2.0\",\"publishedAt\":\"t\"}";
  // Stops one short of the size, so that the held piece has at least one byte.
  for (size_t first = 0; first < body.size(); ++first) {
    SCOPED_TRACE(first);
    server_.SetReply(Open(body, first));
    std::vector<QuorvelEventStreamResult> reports;
    Stream("/app-api/quorvel/versions/events", reports);
    // The server's count of held pieces adds up over the rounds: round 0 waits for 1, round 1 for
    // 2. Releasing only after this wait keeps the two pieces apart.
    ASSERT_TRUE(server_.WaitForHeldPieces(static_cast<int>(first + 1)));
    server_.ReleasePiece();
    ASSERT_TRUE(RunUntil(reports, 1));
    ASSERT_TRUE(reports[0].ok()) << reports[0].error->description();
    EXPECT_EQ(*reports[0].data, expected);
    ExpectNoSecondReport(first + 1, [&] { return reports.size(); });
  }
}

TEST_F(QuorvelEventStreamThreads, AStreamThatEndsAndOneThatBreaksEachReportOnce) {
  struct Case {
    const char* what;
    Reply reply;
    bool stop_server;  // the server goes away after the first bytes
    std::optional<QuorvelClientError> error;
    // At most one of the two expectations is set in a row; with neither, the call must succeed
    // with the data "1".
    std::optional<HttpErrorCode> read_failure;
  } cases[] = {
      {"ends after one data line", Finite(200, "data: 1\n"), false,
       QuorvelClientError::transport("SSE 事件连接已断开"), std::nullopt},
      {"ends without any line", Finite(200, ""), false,
       QuorvelClientError::transport("SSE 事件连接已断开"), std::nullopt},
      {"ends inside the last line", Finite(200, "data: 1\n\ndata: 2"), false, std::nullopt,
       std::nullopt},
      {"status outside 200..299", Finite(503, "data: 1\n\n"), false,
       QuorvelClientError::serverStatus(503), std::nullopt},
      {"redirect", Finite(302, ""), false, QuorvelClientError::serverStatus(302), std::nullopt},
      {"a line longer than a line may be",
       Finite(200,
              "data: " + std::string(platform::http::HttpRequest().maxLineBytes, 'x') + "\n\n"),
       false, std::nullopt, HttpErrorCode::kFailed},
      {"an event larger than an event may be",
       [] {
         std::string many;
         // Each line is short, so it is the sum that breaks the limit. A text adds 1000 bytes and
         // a line feed: 1047 of them join to 1048046 bytes, still under 1048576, and the 1048th
         // goes past it. The loop builds about twice that.
         const std::string line = "data: " + std::string(1000, 'x') + "\n";
         while (many.size() < 2 * QuorvelEventStreamReader::kMaxEventBytes) many += line;
         return Finite(200, many + "\n");
       }(),
       false, std::nullopt, HttpErrorCode::kFailed},
      // Last: the server is gone afterwards.
      {"breaks in the middle of a chunked body",
       [] {
         Reply r;
         // The chunk is complete, 8 bytes for "data: 1\n", but the closing zero chunk never comes.
         // The body is thus unfinished when the server stops.
         r.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\ndata: 1\n\r\n";
         return r;
       }(),
       true, std::nullopt, HttpErrorCode::kNetworkLost},
  };
  int connections = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.SetReply(c.reply);
    std::vector<QuorvelEventStreamResult> reports;
    Stream("/app-api/quorvel/discovery/events", reports);
    ++connections;
    if (c.stop_server) {
      // Stopping before the request has arrived could turn this into a failed connect, which is a
      // different error.
      ASSERT_TRUE(server_.WaitForRequests(static_cast<size_t>(connections)));
      server_.Stop();
    }
    ASSERT_TRUE(RunUntil(reports, 1));
    const QuorvelEventStreamResult& r = reports[0];
    if (!c.error && !c.read_failure) {
      EXPECT_EQ(r.data, "1");
    } else {
      EXPECT_FALSE(r.ok());
      // Rows that expect a read failure have no |error|, so this also checks that the two failures
      // are not both filled in.
      EXPECT_EQ(r.error, c.error);
      EXPECT_EQ(r.readFailure.has_value(), c.read_failure.has_value());
      if (r.readFailure && c.read_failure) {
        EXPECT_EQ(r.readFailure->code, *c.read_failure) << r.readFailure->description;
      }
    }
    if (c.stop_server) {
      // Nothing more can come: the connection is gone.
      main_.RunUntilIdle();
      EXPECT_EQ(reports.size(), 1u);
    } else {
      ExpectNoSecondReport(static_cast<size_t>(connections), [&] { return reports.size(); });
    }
  }
}

TEST_F(QuorvelEventStreamThreads, ACancelledStreamReportsOnce) {
  // Before any answer: the transfer itself fails.
  {
    Reply silent;
    // With no head at all the call has not been answered yet, so the cancel must come back as the
    // client's transport error and not as a read failure.
    silent.silent = true;
    server_.SetReply(silent);
    std::vector<QuorvelEventStreamResult> reports;
    QuorvelEventStreamHandle handle = Stream("/app-api/quorvel/versions/events", reports);
    ASSERT_TRUE(server_.WaitForRequests(1));
    handle.cancel();
    // A repeated cancel must not lead to a second report.
    handle.cancel();
    ASSERT_TRUE(RunUntil(reports, 1));
    EXPECT_EQ(reports[0].error, QuorvelClientError::transport("已取消"));
    ExpectNoSecondReport(1, [&] { return reports.size(); });
    handle.cancel();  // after the end: nothing happens
    main_.RunUntilIdle();
    EXPECT_EQ(reports.size(), 1u);
  }
  // While the body is being read: as a broken connection, whichever side of
  // the head the cancel lands on.
  {
    // The first piece holds all 8 body bytes, yet no empty line follows the data, so the event
    // stays pending and the call keeps waiting until it is cancelled.
    server_.SetReply(Open("data: 1\n", 8));
    std::vector<QuorvelAPIResult<QuorvelVersionPushEvent>> reports;
    QuorvelEventStreamHandle handle =
        client_.versionEvents([&](auto r) { reports.push_back(std::move(r)); });
    // The block above already made one request, hence 2.
    ASSERT_TRUE(server_.WaitForRequests(2));
    handle.cancel();
    ASSERT_TRUE(RunUntil(reports, 1));
    ASSERT_FALSE(reports[0].ok());
    const std::string text = reports[0].error->text;
    // The server having seen the request does not tell whether the client has read the head.
    // Before the head the cancel gives the bare text; after it, it is a read failure and gets the
    // version prefix.
    EXPECT_TRUE(text == "已取消" || text == "版本事件解码失败：已取消") << text;
    ExpectNoSecondReport(2, [&] { return reports.size(); });
  }
}

TEST_F(QuorvelEventStreamThreads, EventsAreDecodedIntoTheirRecordsAndFailuresCarryTheKindsPrefix) {
  const std::string version =
      "data: {\"platform\":\"ios\",\"version\":\"2.1\",\"publishedAt\":\"x\"}\n\n";
  server_.SetReply(Finite(200, version));
  std::vector<QuorvelAPIResult<QuorvelVersionPushEvent>> versions;
  client_.versionEvents([&](auto r) { versions.push_back(std::move(r)); });
  ASSERT_TRUE(RunUntil(versions, 1));
  ASSERT_TRUE(versions[0].ok()) << versions[0].error->description();
  EXPECT_EQ(*versions[0].value, (QuorvelVersionPushEvent{"ios", "2.1", "x"}));
  // back() on an empty container is undefined, so the test stops here if nothing was recorded.
  ASSERT_FALSE(server_.requests().empty());
  EXPECT_EQ(server_.requests().back().url, "/app-api/quorvel/versions/events");

  server_.SetReply(Finite(200, "data: {\"configVersion\":12}\n\n"));
  std::vector<QuorvelAPIResult<QuorvelDiscoveryConfigPushEvent>> configs;
  client_.discoveryConfigEvents([&](auto r) { configs.push_back(std::move(r)); });
  ASSERT_TRUE(RunUntil(configs, 1));
  ASSERT_TRUE(configs[0].ok()) << configs[0].error->description();
  EXPECT_EQ(configs[0].value->configVersion, 12);
  ASSERT_FALSE(server_.requests().empty());
  EXPECT_EQ(server_.requests().back().url, "/app-api/quorvel/discovery/events");

  // Only failures that come from decoding get the prefix; an ended stream or a bad status passes
  // through as it is. Two objects in one event join to "{}\n{}", which is not one JSON text. "{}"
  // alone would decode as a discovery event, so that row depends on the parser refusing the rest.
  struct Case {
    const char* what;
    Reply reply;
    std::optional<QuorvelClientError> unchanged;  // else transport with the prefix
  } cases[] = {
      {"not JSON", Finite(200, "data: hello\n\n"), std::nullopt},
      {"not an object", Finite(200, "data: [1]\n\n"), std::nullopt},
      {"two objects in one event", Finite(200, "data: {}\ndata: {}\n\n"), std::nullopt},
      {"stream ended", Finite(200, "data: {}\n"),
       QuorvelClientError::transport("SSE 事件连接已断开")},
      {"status", Finite(500, ""), QuorvelClientError::serverStatus(500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.SetReply(c.reply);
    // Both lists are emptied for each row, because a report left from the row before would satisfy
    // RunUntil at once.
    versions.clear();
    configs.clear();
    client_.versionEvents([&](auto r) { versions.push_back(std::move(r)); });
    client_.discoveryConfigEvents([&](auto r) { configs.push_back(std::move(r)); });
    ASSERT_TRUE(RunUntil(versions, 1));
    ASSERT_TRUE(RunUntil(configs, 1));
    ASSERT_FALSE(versions[0].ok());
    ASSERT_FALSE(configs[0].ok());
    if (c.unchanged) {
      EXPECT_EQ(*versions[0].error, *c.unchanged);
      EXPECT_EQ(*configs[0].error, *c.unchanged);
    } else {
      EXPECT_EQ(versions[0].error->kind, Kind::transport);
      // rfind with position 0 tests for a prefix. The decoder's own wording after it is left open,
      // so it may change without touching this test.
      EXPECT_EQ(versions[0].error->text.rfind("版本事件解码失败：", 0), 0u)
          << versions[0].error->text;
      // description() puts the general network text in front, so the user sees both prefixes in
      // this order.
      EXPECT_EQ(versions[0].error->description().rfind("网络错误：版本事件解码失败：", 0), 0u);
      EXPECT_EQ(configs[0].error->kind, Kind::transport);
      EXPECT_EQ(configs[0].error->text.rfind("发现页配置事件解码失败：", 0), 0u)
          << configs[0].error->text;
    }
  }
}

TEST_F(QuorvelEventStreamThreads, ABrokenConnectionBecomesTransportWithTheKindsPrefix) {
  Reply broken;
  broken.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\ndata: 1\n\r\n";
  server_.SetReply(broken);
  std::vector<QuorvelAPIResult<QuorvelVersionPushEvent>> versions;
  std::vector<QuorvelAPIResult<QuorvelDiscoveryConfigPushEvent>> configs;
  client_.versionEvents([&](auto r) { versions.push_back(std::move(r)); });
  client_.discoveryConfigEvents([&](auto r) { configs.push_back(std::move(r)); });
  // Both streams must have been requested before the server goes away, or one of them might fail
  // on connecting instead of on reading.
  ASSERT_TRUE(server_.WaitForRequests(2));
  server_.Stop();
  ASSERT_TRUE(RunUntil(versions, 1));
  ASSERT_TRUE(RunUntil(configs, 1));
  ASSERT_FALSE(versions[0].ok());
  ASSERT_FALSE(configs[0].ok());
  EXPECT_EQ(versions[0].error->kind, Kind::transport);
  // Longer than the prefix alone: the platform's description has to follow it.
  EXPECT_GT(versions[0].error->text.size(), std::string("版本事件解码失败：").size());
  EXPECT_EQ(versions[0].error->text.rfind("版本事件解码失败：", 0), 0u) << versions[0].error->text;
  EXPECT_EQ(configs[0].error->text.rfind("发现页配置事件解码失败：", 0), 0u)
      << configs[0].error->text;
  // Draining once more gives a wrong second report the chance to show up before the counts are
  // checked.
  main_.RunUntilIdle();
  EXPECT_EQ(versions.size(), 1u);
  EXPECT_EQ(configs.size(), 1u);
}

TEST_F(QuorvelEventStreamThreads, AnUnusableBaseFailsBeforeAnythingIsSent) {
  // Plain http to a host that is not loopback would be refused; the address
  // is never contacted.
  QuorvelAPIClient plain({AppEnvironment::Flavor::development, "http://192.0.2.1"});
  std::vector<QuorvelEventStreamResult> streams;
  QuorvelEventStreamHandle handle =
      plain.eventStream("/app-api/quorvel/versions/events",
                        [&](QuorvelEventStreamResult r) { streams.push_back(std::move(r)); });
  std::vector<QuorvelAPIResult<QuorvelVersionPushEvent>> versions;
  plain.versionEvents([&](auto r) { versions.push_back(std::move(r)); });
  // Even a failure found up front is waited for through the main queue, like the others.
  ASSERT_TRUE(RunUntil(streams, 1));
  ASSERT_TRUE(RunUntil(versions, 1));
  // Cancelling after such a failure must be harmless and leave the reported error as it was.
  handle.cancel();
  EXPECT_EQ(streams[0].error, QuorvelClientError::invalidEndpoint());
  EXPECT_EQ(versions[0].error, QuorvelClientError::invalidEndpoint());
  EXPECT_EQ(server_.accepted(), 0);
}

}  // namespace
