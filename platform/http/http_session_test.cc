/*
 * Runs HttpSession against small servers on the loopback interface and checks both ends: what the
 * server received and what the session reported. The session transfers on a thread of its own but
 * delivers through a run loop that moves only when the test pumps it, so callbacks write the
 * test's local variables without a lock. A test sets the server's reply first, sends a request,
 * then pumps until the awaited result is there. Replies are raw bytes and may be cut into pieces
 * that the server holds back until released, which lets a test look at the state between two of
 * them. Most tests share one fixture; the TLS test builds a server, loop and session for each
 * case.
 */
#include "platform/http/http_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/closed_loopback_port.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tls_test_server.h"
#include "tests/support/wait_until.h"

namespace platform::http {
namespace {

using std::chrono::milliseconds;
using Reply = qtest::HttpTestServer::Reply;

// Sets only these three fields; the body, the idle time-out and the size limits keep the defaults
// of HttpRequest until a test changes them.
HttpRequest Req(std::string url, std::string method = "GET", HeaderList headers = {}) {
  HttpRequest request;
  request.url = std::move(url);
  request.method = std::move(method);
  request.headers = std::move(headers);
  return request;
}

// Gives each test a fresh server, loop and session, so replies, recorded requests, cookies and
// caches never carry over from one test to the next.
class HttpSessionThreads : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on to use the port
  // of a server that did not start.
  void SetUp() override { ASSERT_TRUE(server_.ok()); }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  // Runs the delivery queue until |ready| holds.
  bool PumpUntil(const std::function<bool()>& ready) {
    // The loop is pumped before each look at the condition, because callbacks run only inside
    // RunUntilIdle. The result is false when the wait gives up, so callers have to check it.
    return qtest::WaitUntil([&] {
      loop_.RunUntilIdle();
      return ready();
    });
  }

  // Turns the asynchronous DataTask into a blocking call by pumping until the callback has filled
  // the result. While it waits it also delivers whatever other transfers have queued on the same
  // loop.
  HttpResult Fetch(HttpRequest request) {
    std::optional<HttpResult> result;
    session_.DataTask(std::move(request), loop_, [&](HttpResult r) { result = std::move(r); });
    // EXPECT rather than ASSERT, since gtest's fatal checks can only be used in functions
    // returning void. The fallback below then avoids reading an empty optional after a failed
    // wait.
    EXPECT_TRUE(PumpUntil([&] { return result.has_value(); }));
    return result.value_or(HttpResult{});
  }

  // The order matters: members are destroyed in reverse, so the session goes first and can still
  // queue its last cancellations on the loop, as its destructor requires.
  qtest::HttpTestServer server_;
  dispatch::RunLoop loop_;
  HttpSession session_;
};

TEST_F(HttpSessionThreads, RequestArrivesWithItsMethodHeadersAndBody) {
  // The cases pair methods with and without a body, and bodies with and without a content type.
  // Left alone, libcurl labels a POST body as form data, which the null content_type entries rule
  // out.
  struct Case {
    const char* method;
    HeaderList headers;
    std::optional<std::string> body;
    const char* content_type;  // as the server sees it; null when absent
  } cases[] = {
      {"GET", {{"Accept", "application/json"}}, std::nullopt, nullptr},
      {"POST",
       {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
       R"({"mobile":"1"})",
       "application/json"},
      // A body of ours never goes out with a content type we did not set.
      {"POST", {}, "raw", nullptr},
      {"PUT", {{"X-Zqm-Size", "3"}}, "abc", nullptr},
      {"DELETE", {}, std::nullopt, nullptr},
      {"POST", {}, std::nullopt, nullptr},
  };
  // One request per connection, as the server serves them.
  Reply reply;
  // An explicit zero length ends the answer at once, and "Connection: close" keeps the session
  // from reusing the connection for the next case.
  reply.raw = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  server_.SetReply(reply);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The count is taken before sending, so the check after it proves that exactly one request
    // arrived: none lost and none repeated.
    size_t before = server_.requests().size();
    HttpRequest request;
    request.url = Url("/app-api/quorvel/auth/login?x=1");
    request.method = c.method;
    request.headers = c.headers;
    request.body = c.body;
    HttpResult result = Fetch(request);
    ASSERT_TRUE(result.ok()) << result.error->description;
    EXPECT_EQ(result.response.statusCode, 200);

    ASSERT_EQ(server_.requests().size(), before + 1);
    qtest::HttpTestServer::Request seen = server_.requests().back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.url, "/app-api/quorvel/auth/login?x=1");
    EXPECT_EQ(seen.body, c.body.value_or(""));
    // Indexing the copied map yields an empty string for a field that did not arrive, which then
    // fails the comparison.
    for (const auto& [name, value] : c.headers) EXPECT_EQ(seen.headers[name], value) << name;
    auto type = seen.headers.find("Content-Type");
    if (c.content_type == nullptr) {
      // gtest evaluates the streamed message only if the check fails, which is just when the
      // iterator points at a real field.
      EXPECT_EQ(type, seen.headers.end()) << type->second;
    } else {
      ASSERT_NE(type, seen.headers.end());
      EXPECT_EQ(type->second, c.content_type);
    }
    // libcurl can add "Expect: 100-continue" to a request with a body by itself and then hold the
    // body back for an interim answer.
    EXPECT_EQ(seen.headers.count("Expect"), 0u);
  }
}

TEST_F(HttpSessionThreads, ResponseBringsStatusHeadersAndTheWholeBody) {
  Reply reply;
  // The interim 100 head must not be taken for the answer; the 502 after it is the response. The
  // value of X-Trace ends in a space that has to be trimmed, and the chunks of 5 and 3 bytes join
  // to "<html>ok".
  reply.raw =
      "HTTP/1.1 100 Continue\r\n\r\n"
      "HTTP/1.1 502 Bad Gateway\r\nX-Trace: abc \r\nContent-Type: text/html\r\n"
      "Transfer-Encoding: chunked\r\n\r\n"
      "5\r\n<html\r\n3\r\n>ok\r\n0\r\n\r\n";
  // The interim head takes 25 bytes, so a cut at 40 falls 15 bytes into the second head, within
  // the word "Bad" of its status line.
  reply.pieces = {40};  // the head arrives in two pieces
  server_.SetReply(reply);
  std::optional<HttpResult> result;
  session_.DataTask(Req(Url("/")), loop_, [&](HttpResult r) { result = std::move(r); });
  ASSERT_TRUE(server_.WaitForRequests(1));
  server_.ReleasePiece();
  ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(result->ok()) << result->error->description;
  EXPECT_EQ(result->response.statusCode, 502);
  // The names are asked for in another case than they were sent in, because header lookup ignores
  // case; an absent field gives no value rather than an empty one.
  EXPECT_EQ(result->response.Header("x-trace"), "abc");
  EXPECT_EQ(result->response.Header("CONTENT-TYPE"), "text/html");
  EXPECT_EQ(result->response.Header("Location"), std::nullopt);
  EXPECT_EQ(result->body, "<html>ok");
}

// Both transfers wait on the same silent server, so the only difference that can end one and not
// the other is its idle time-out.
TEST_F(HttpSessionThreads, SilentServerTimesOutAndAStreamWithoutTimeOutDoesNot) {
  Reply silent;
  silent.silent = true;
  server_.SetReply(silent);
  // The stream has no idle time-out; it is still waiting when the data task,
  // started after it with a short one, has given up.
  HttpRequest forever = Req(Url("/events"));
  forever.idleTimeout = std::nullopt;
  // The outer optional tells whether the end has been reported at all, the inner one whether it
  // came with an error. A single optional could not tell a clean end from none yet.
  std::optional<std::optional<HttpError>> stream_end;
  std::shared_ptr<HttpTask> stream = session_.StreamTask(
      forever, loop_,
      {nullptr, nullptr, [&](const std::optional<HttpError>& e) { stream_end = e; }});
  ASSERT_TRUE(server_.WaitForRequests(1));

  HttpRequest request = Req(Url("/slow"));
  request.idleTimeout = milliseconds(300);
  HttpResult result = Fetch(request);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error->code, HttpErrorCode::kTimedOut);
  // Fetch pumped the loop the stream delivers to, so an end of the stream would have shown by now.
  // The stream has been idle longer than the 300 ms that ended the data task.
  EXPECT_FALSE(stream_end.has_value());
  stream->Cancel();
  ASSERT_TRUE(PumpUntil([&] { return stream_end.has_value(); }));
  EXPECT_EQ(stream_end->value().code, HttpErrorCode::kCancelled);
}

TEST_F(HttpSessionThreads, CancelledRequestReportsCancellationOnce) {
  Reply silent;
  silent.silent = true;
  server_.SetReply(silent);
  std::vector<HttpResult> results;
  auto task = session_.DataTask(Req(Url("/wait")), loop_,
                                [&](HttpResult r) { results.push_back(std::move(r)); });
  // Waiting for the request to reach the server makes sure the cancel hits a running transfer, not
  // one still to be started.
  ASSERT_TRUE(server_.WaitForRequests(1));
  task->Cancel();
  task->Cancel();
  ASSERT_TRUE(PumpUntil([&] { return !results.empty(); }));
  EXPECT_TRUE(task->finished());
  // Cancelling a finished task has to do nothing; a second report would make the count of results
  // wrong further down.
  task->Cancel();
  // Cancelled before it could even start.
  auto early = session_.DataTask(Req(Url("/never")), loop_,
                                 [&](HttpResult r) { results.push_back(std::move(r)); });
  early->Cancel();
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 2; }));

  // Closing the session ends whatever still runs: nothing of ours is left.
  session_.~HttpSession();
  // A new session is built in the same storage because the fixture will destroy session_ once more
  // when the test ends.
  new (&session_) HttpSession();
  // Delivers anything that closing the session may have queued, so that a duplicate report would
  // show in the count of results.
  loop_.RunUntilIdle();
  ASSERT_EQ(results.size(), 2u);
  for (const HttpResult& r : results) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->code, HttpErrorCode::kCancelled);
  }
  // The early task may have reached the wire before its cancel; the cancelled
  // one was never sent again.
  size_t waits = 0;
  for (const auto& request : server_.requests()) waits += request.url == "/wait" ? 1 : 0;
  EXPECT_EQ(waits, 1u);
}

TEST_F(HttpSessionThreads, StreamedAnswerArrivesLineByLineInPiecesSplitAnywhere) {
  // The head gives neither a length nor a chunked coding, so the body lasts until the connection
  // closes.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n";
  // Pieces end inside a CR LF pair, inside a word, and right after a line end.
  const std::vector<std::string> pieces = {head + "data: o", "ne\r", "\ndata: two\r\n", "\r\n:x",
                                           "\nlast"};
  // The second piece, "ne" and a CR, already completes "data: one": a CR ends a line without
  // waiting for more. The LF that opens the third piece belongs to that CR and must not give an
  // empty line. The empty line comes with the fourth piece, whose ":x" stays pending until the LF
  // of the fifth.
  const std::vector<std::vector<std::string>> after_each = {{},
                                                            {"data: one"},
                                                            {"data: one", "data: two"},
                                                            {"data: one", "data: two", ""},
                                                            {"data: one", "data: two", "", ":x"}};
  Reply reply;
  for (const std::string& p : pieces) {
    reply.raw += p;
    reply.pieces.push_back(p.size());
  }
  server_.SetReply(reply);

  std::optional<HttpResponse> response;
  std::vector<std::string> lines;
  std::optional<std::optional<HttpError>> end;
  HttpRequest request = Req(Url("/app-api/quorvel/versions/events"));
  request.idleTimeout = std::nullopt;
  session_.StreamTask(request, loop_,
                      {[&](const HttpResponse& r) { response = r; },
                       [&](const std::string& line) { lines.push_back(line); },
                       [&](const std::optional<HttpError>& e) { end = e; }});
  ASSERT_TRUE(PumpUntil([&] { return response.has_value(); }));
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_EQ(response->Header("content-type"), "text/event-stream");
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(i);
    // The first piece goes out without a release, so only the later ones need one.
    if (i > 0) server_.ReleasePiece();
    // Compares the whole list, so a line given early, twice or out of order never matches, and the
    // wait fails.
    ASSERT_TRUE(PumpUntil([&] { return lines == after_each[i]; }));
    EXPECT_FALSE(end.has_value());
  }
  // The server keeps the connection; its closing ends the body and gives the
  // last line, which had no end.
  server_.Stop();
  ASSERT_TRUE(PumpUntil([&] { return end.has_value(); }));
  EXPECT_FALSE(end->has_value()) << end->value().description;
  EXPECT_EQ(lines.back(), "last");
}

TEST_F(HttpSessionThreads, CancelFromALineStopsTheLinesWhetherOrNotTheStreamHasEnded) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string events = "1c\r\ndata: 1\n\ndata: 2\n\ndata: 3\n\n\r\n";
  struct Case {
    const char* what;
    // Whether the closing zero-size chunk is sent along with the events or held back by the
    // server.
    bool body_ends;
    // The error expected at the end; none means the stream ends without one even though it was
    // cancelled.
    std::optional<HttpErrorCode> end;
  } cases[] = {
      // The rest of the body is held back: the transfer is cut short.
      {"still running", false, HttpErrorCode::kCancelled},
      // The whole body is in before the first line is delivered: the end
      // stands, but no line after the cancel is given.
      {"already ended", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply reply;
    reply.raw = head + events + "0\r\n\r\n";
    if (!c.body_ends) reply.pieces = {head.size() + events.size()};
    server_.SetReply(reply);
    std::vector<std::string> lines;
    int ends = 0;
    std::optional<HttpError> end;
    std::shared_ptr<HttpTask> task;
    // The line callback uses task through a reference. That works because lines are delivered only
    // while the loop is pumped, which happens after this assignment.
    task = session_.StreamTask(Req(Url("/s")), loop_,
                               {nullptr,
                                [&](const std::string& line) {
                                  lines.push_back(line);
                                  task->Cancel();
                                },
                                [&](const std::optional<HttpError>& e) {
                                  ++ends;
                                  end = e;
                                }});
    if (c.body_ends) {
      // Waits without pumping the loop, so the transfer finishes while all its lines are still
      // queued. The cancel from the first line then has to hold back lines that were already
      // waiting for delivery.
      ASSERT_TRUE(qtest::WaitUntil([&] { return task->finished(); }));
    }
    ASSERT_TRUE(PumpUntil([&] { return ends > 0; }));
    // One more round, so that a line or a second end queued behind the first end would be caught
    // by the checks below.
    loop_.RunUntilIdle();
    EXPECT_EQ(lines, std::vector<std::string>{"data: 1"});
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(end.has_value(), c.end.has_value());
    if (end && c.end) {
      EXPECT_EQ(end->code, *c.end);
    }
  }
}

TEST_F(HttpSessionThreads, RequestsThatCannotBeSentFailWithTheirReason) {
  const uint16_t nobody = qtest::ClosedLoopbackPort();
  ASSERT_NE(nobody, 0);
  const std::string closed = "http://127.0.0.1:" + std::to_string(nobody) + "/";

  // A CR LF inside a field value or the method would end that line on the wire and start a header
  // of its own, so such a request has to fail as a whole. The ftp case names the test server's
  // real port, so it is the scheme that is refused and not the connection.
  struct Case {
    HttpRequest request;
    HttpErrorCode code;
  } cases[] = {
      {Req(closed), HttpErrorCode::kCannotConnect},
      {Req("ftp://127.0.0.1:" + std::to_string(server_.port()) + "/"), HttpErrorCode::kBadUrl},
      {Req("not a url"), HttpErrorCode::kBadUrl},
      {Req(Url("/"), "GET", {{"X-Id", "1\r\nX-Injected: yes"}}), HttpErrorCode::kFailed},
      {Req(Url("/"), "GET\r\nX: y"), HttpErrorCode::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.url);
    // A new capture for each case, so a description logged for an earlier one cannot satisfy the
    // check.
    LogCapture log;
    HttpResult result = Fetch(c.request);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->code, c.code);
    EXPECT_FALSE(result.error->description.empty());
    EXPECT_TRUE(log.Contains(result.error->description)) << "the transport's words are logged";
  }
  // None of the refused requests got as far as the server, not even in part as a request it could
  // read.
  EXPECT_TRUE(server_.requests().empty());

  // What the user reads of a refused connection is the short text; curl's
  // own, with the address, stays in the log.
  HttpResult refused = Fetch(Req(closed));
  ASSERT_FALSE(refused.ok());
  // The expected text is Chinese for "Could not connect to the server."
  EXPECT_EQ(refused.error->localizedDescription(), "未能连接到服务器。");
  EXPECT_EQ(refused.error->localizedDescription().find("127.0.0.1"), std::string::npos);
}

// Builds a complete answer around the given fields and body. Each field in headers must end in CR
// LF itself, since the next one is appended directly. The length is computed from the body: "kept"
// gives "Content-Length: 4".
std::string RawAnswer(int status, const std::string& headers, const std::string& body) {
  // The test server reads one request per connection, so the session must not
  // send a later one down this connection.
  return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers + "Connection: close\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The session keeps what a private cache may keep, and a later answer that
// may not be kept takes the earlier one out.
TEST_F(HttpSessionThreads, WholeAnswersThatMayBeKeptFillTheCache) {
  URLCache cache;
  session_.SetURLCache(&cache);
  server_.SetHandler([](const qtest::HttpTestServer::Request& request) {
    // The query is cut off before matching, so "/kept?asked=1" gets the same storable answer as
    // "/kept", and only the request's own "no-store" can keep it out. The mixed case of "No-Store"
    // below checks that directives are matched without regard to case.
    const std::string path = request.url.substr(0, request.url.find('?'));
    Reply reply;
    if (path == "/kept") reply.raw = RawAnswer(200, "X-Mark: 1\r\n", "kept");
    if (path == "/nostore") reply.raw = RawAnswer(200, "Cache-Control: No-Store\r\n", "n");
    if (path == "/vary") reply.raw = RawAnswer(200, "Vary: *\r\n", "v");
    if (path == "/missing") reply.raw = RawAnswer(404, "", "none");
    if (path == "/post") reply.raw = RawAnswer(200, "", "posted");
    return reply;
  });
  struct Case {
    HttpRequest request;
    bool kept;
  };
  const Case cases[] = {
      {Req(Url("/kept")), true},
      {Req(Url("/nostore")), false},
      {Req(Url("/vary")), false},
      {Req(Url("/missing")), false},
      {Req(Url("/post"), "POST"), false},
      {Req(Url("/kept?asked=1"), "GET", {{"Cache-Control", "no-store"}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.url);
    HttpResult result = Fetch(c.request);
    ASSERT_TRUE(result.ok()) << result.error->description;
    // The lookup follows right after the delivery, so the session must have stored the answer by
    // the time it reports it. Entries are found by the full address with its query, otherwise the
    // last case would find the first one's answer.
    std::optional<CachedResponse> kept = cache.cachedResponse(c.request.url);
    ASSERT_EQ(kept.has_value(), c.kept);
    if (!kept) continue;
    EXPECT_EQ(kept->body, result.body);
    EXPECT_EQ(kept->response.statusCode, 200);
    EXPECT_EQ(kept->response.Header("x-mark"), "1");
  }
  // Only "/kept" is in, and the refused answers after it did not push it out.
  EXPECT_EQ(cache.count(), 1u);

  // The same address answering "no-store" now: the older answer goes.
  Reply refusing;
  refusing.raw = RawAnswer(200, "Cache-Control: no-store\r\n", "");
  server_.SetReply(refusing);
  ASSERT_TRUE(Fetch(Req(Url("/kept"))).ok());
  EXPECT_EQ(cache.count(), 0u);

  // Without a cache nothing is kept.
  session_.SetURLCache(nullptr);
  Reply plain;
  plain.raw = RawAnswer(200, "", "x");
  server_.SetReply(plain);
  ASSERT_TRUE(Fetch(Req(Url("/kept"))).ok());
  EXPECT_EQ(cache.count(), 0u);
}

// The two login cookies differ in path: qsid goes only with addresses under /app-api, theme with
// every path. A request to /app-api/stories thus carries both, the one with the longer path first,
// while /media/x carries theme alone. Cookies with equal paths go in the order they were set,
// hence "theme=dark; seen=1".
TEST_F(HttpSessionThreads, CookiesTheAnswersSetGoWithTheRequestsTheyMatch) {
  HTTPCookieStorage jar;
  session_.SetCookieStorage(&jar);
  server_.SetHandler([](const qtest::HttpTestServer::Request& request) {
    Reply reply;
    if (request.url == "/app-api/login") {
      reply.raw = RawAnswer(200,
                            "Set-Cookie: qsid=a1; Path=/app-api; HttpOnly\r\n"
                            "Set-Cookie: theme=dark; Path=/\r\n",
                            "");
    } else if (request.url == "/moved") {
      // An answer that is not followed still sets its cookies.
      reply.raw = RawAnswer(302, "Location: /elsewhere\r\nSet-Cookie: seen=1; Path=/\r\n", "");
    } else {
      reply.raw = RawAnswer(200, "", "");
    }
    return reply;
  });
  auto sentCookie = [&]() -> std::string {
    auto headers = server_.requests().back().headers;
    auto it = headers.find("Cookie");
    return it == headers.end() ? "<none>" : it->second;
  };

  ASSERT_TRUE(Fetch(Req(Url("/app-api/login"))).ok());
  EXPECT_EQ(sentCookie(), "<none>");
  ASSERT_TRUE(Fetch(Req(Url("/app-api/stories"))).ok());
  EXPECT_EQ(sentCookie(), "qsid=a1; theme=dark");
  ASSERT_TRUE(Fetch(Req(Url("/media/x"))).ok());
  EXPECT_EQ(sentCookie(), "theme=dark");
  ASSERT_EQ(Fetch(Req(Url("/moved"))).response.statusCode, 302);
  ASSERT_TRUE(Fetch(Req(Url("/media/x"))).ok());
  EXPECT_EQ(sentCookie(), "theme=dark; seen=1");
  // A request's own field is sent alone.
  ASSERT_TRUE(Fetch(Req(Url("/app-api/stories"), "GET", {{"Cookie", "mine=1"}})).ok());
  // The jar still holds two cookies that match this address, and neither may be joined to the
  // request's own.
  EXPECT_EQ(sentCookie(), "mine=1");

  // A session without a jar neither sends nor keeps any.
  session_.SetCookieStorage(nullptr);
  ASSERT_TRUE(Fetch(Req(Url("/app-api/stories"))).ok());
  EXPECT_EQ(sentCookie(), "<none>");
  const size_t kept = jar.cookies().size();
  ASSERT_TRUE(Fetch(Req(Url("/app-api/login"))).ok());
  EXPECT_EQ(jar.cookies().size(), kept);
}

// The limit is inclusive: with 1000 bytes allowed, a body of 1000 arrives and one of 1001 fails.
// The chunked cases announce no total length, so there the session can only find the excess by
// counting what comes in.
TEST_F(HttpSessionThreads, AnswersPastTheirSizeLimitsFailAndThoseAtTheLimitArrive) {
  struct Case {
    size_t body_size;
    bool chunked;
    bool ok;
  } cases[] = {{1000, false, true}, {1001, false, false}, {1000, true, true}, {5000, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.body_size) + (c.chunked ? " chunked" : ""));
    // The test server answers one request per connection: each answer closes it.
    const std::string body(c.body_size, 'x');
    char size[32];
    // A chunk size is written in hexadecimal: 1000 bytes become "3e8" and 5000 become "1388".
    snprintf(size, sizeof(size), "%zx", body.size());
    Reply reply;
    reply.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n" +
                (c.chunked ? "Transfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n" +
                                 body + "\r\n0\r\n\r\n"
                           : "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    server_.SetReply(reply);
    HttpRequest request = Req(Url("/"));
    request.maxBodyBytes = 1000;
    HttpResult result = Fetch(request);
    ASSERT_EQ(result.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(result.body.size(), c.body_size);
    } else {
      EXPECT_EQ(result.error->code, HttpErrorCode::kFailed);
      EXPECT_EQ(result.error->description, "the answer is larger than 1000 bytes");
    }
  }

  // A streamed answer may be long, but not one line of it.
  Reply stream;
  // The middle line has 3000 bytes, one more than allowed below. The line before it is still
  // delivered; the line after it never is, because the error ends the stream.
  stream.raw = "HTTP/1.1 200 OK\r\n\r\ndata: 1\n" + std::string(3000, 'y') + "\ndata: 2\n";
  server_.SetReply(stream);
  HttpRequest request = Req(Url("/events"));
  request.maxLineBytes = 2999;
  std::vector<std::string> lines;
  std::optional<std::optional<HttpError>> end;
  session_.StreamTask(
      request, loop_,
      {[](const HttpResponse&) {}, [&](const std::string& line) { lines.push_back(line); },
       [&](const std::optional<HttpError>& e) { end = e; }});
  ASSERT_TRUE(PumpUntil([&] { return end.has_value(); }));
  ASSERT_TRUE(end->has_value());
  EXPECT_EQ(end->value().code, HttpErrorCode::kFailed);
  EXPECT_EQ(end->value().description, "a line of the answer is longer than 2999 bytes");
  EXPECT_EQ(lines, std::vector<std::string>{"data: 1"});
}

// The peer's certificate decides: only a server whose certificate chains to
// a trusted authority and names the host asked for is talked to.
TEST(HttpSessionTlsThreads, PeersAreVerifiedAgainstTheTrustedAuthority) {
  // Every server certificate is issued by the first authority; the second serves only as a trusted
  // file that does not match.
  qtest::TestCertificates authority;
  qtest::TestCertificates stranger;
  ASSERT_TRUE(authority.ok() && stranger.ok());
  qtest::TempDir dir("http_tls");
  const std::string trusted = dir.path() + "/authority.pem";
  const std::string other_authority = dir.path() + "/stranger.pem";
  ASSERT_TRUE(qtest::WriteFileText(trusted, authority.authorityPem()));
  ASSERT_TRUE(qtest::WriteFileText(other_authority, stranger.authorityPem()));

  struct Case {
    const char* what;
    std::string names;                 // of the server's certificate
    std::optional<std::string> trust;  // none: the system's
    bool accepted;
  } cases[] = {
      {"signed by the trusted authority", "DNS:localhost,IP:127.0.0.1", trusted, true},
      {"unknown to the system's trust", "DNS:localhost,IP:127.0.0.1", std::nullopt, false},
      {"signed by another authority", "DNS:localhost,IP:127.0.0.1", other_authority, false},
      {"made out for another host", "DNS:other.example", trusted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qtest::TlsTestServer server(authority.Issue(c.names));
    ASSERT_TRUE(server.ok());
    dispatch::RunLoop loop;
    // A session can be neither copied nor moved, so emplace builds it in place with the
    // constructor the case needs. It is declared after the loop and so is destroyed before it.
    std::optional<HttpSession> session;
    if (c.trust) {
      session.emplace(*c.trust);
    } else {
      session.emplace();
    }
    std::optional<HttpResult> result;
    session->DataTask(Req("https://127.0.0.1:" + std::to_string(server.port()) + "/"), loop,
                      [&](HttpResult r) { result = std::move(r); });
    ASSERT_TRUE(qtest::WaitUntil([&] {
      loop.RunUntilIdle();
      return result.has_value();
    }));
    if (c.accepted) {
      ASSERT_TRUE(result->ok()) << result->error->description;
      EXPECT_EQ(result->response.statusCode, 200);
      EXPECT_EQ(result->body, "ok");
      EXPECT_EQ(server.answered(), 1);
    } else {
      ASSERT_FALSE(result->ok());
      EXPECT_EQ(result->error->code, HttpErrorCode::kSecureConnectionFailed)
          << result->error->description;
      // Verification fails during the handshake, so no request is answered for a peer that was
      // turned down.
      EXPECT_EQ(server.answered(), 0);
    }
  }
}

}  // namespace
}  // namespace platform::http
