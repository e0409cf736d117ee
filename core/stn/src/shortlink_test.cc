/*
 * Runs ShortLink against a local HTTP server and checks what arrives on the wire and what the link
 * reports through its callbacks. A recorder attached to each link stores the callbacks under one
 * mutex and wakes the waiting test thread. The fixture supplies the message queue, the fake
 * packing and the NetSource, and points the static shortlink setting at the server. A test sets up
 * the reply and the address first, attaches the recorder before sending, waits for the outcome,
 * and usually destroys the link before examining what was recorded.
 */
#include "core/stn/src/shortlink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app/app_internal.h"
#include "core/baseevent/baseevent.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/stn/src/net_source.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/fake_packer.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_until.h"

namespace core::stn {
namespace {

using qtest::HttpTestServer;

// Appears in the Host header, the profile and the reports, while the address set in the fixture
// decides where the connection really goes.
constexpr char kShortlinkHost[] = "sl.test";

// What a link reported, from any thread.
class ShortlinkRecorder {
 public:
  struct Response {
    ErrCmdType err_type;
    // The HTTP status when an answer was parsed (200, 404), otherwise the link's own error code,
    // such as -10087 for a refused connect.
    int status;
    std::string body;
    bool connected;
    ConnectProfile profile;
  };
  struct Report {
    ErrCmdType err_type;
    // Differs in kind by where the failure arose: an HTTP status or link error code after
    // connecting, but the plain errno when the connect itself fails.
    int err_code;
    std::string ip;
    std::string host;
    uint16_t port;
  };

  // The callbacks capture this recorder by pointer, so it has to outlive the link. Attach before
  // SendRequest, or early callbacks from the link's threads are lost.
  void Attach(ShortLinkInterface& link) {
    link.func_network_report = [this](int, ErrCmdType type, int code, const std::string& ip,
                                      const std::string& host, uint16_t port) {
      std::lock_guard<std::mutex> lock(mutex_);
      reports_.push_back({type, code, ip, host, port});
      changed_.notify_all();
    };
    link.OnSend = [this](ShortLinkInterface*) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++sends_;
      changed_.notify_all();
    };
    link.OnRecv = [this](ShortLinkInterface*, unsigned int cached, unsigned int total) {
      std::lock_guard<std::mutex> lock(mutex_);
      recvs_.emplace_back(cached, total);
      changed_.notify_all();
    };
    link.OnResponse = [this](ShortLinkInterface*, ErrCmdType type, int status, AutoBuffer& body,
                             AutoBuffer&, bool connected, ConnectProfile& profile) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The body is turned into a string inside the callback, so the record doesn't depend on the
      // link's buffer afterwards.
      responses_.push_back({type, status, qtest::ToString(body), connected, profile});
      changed_.notify_all();
    };
  }

  // Returns false if the condition still doesn't hold at the time-out. The predicate runs with
  // mutex_ held, so it must read the fields directly; calling responses() or another accessor from
  // it would lock the same non-recursive mutex twice.
  bool WaitFor(const std::function<bool()>& ready, int timeout_ms = 20000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
  }
  bool WaitForResponse() {
    return WaitFor([this] { return !responses_.empty(); });
  }
  // Compares with >= because further receives may be recorded before the waiting thread wakes up.
  bool WaitForRecvs(size_t count) {
    return WaitFor([this, count] { return recvs_.size() >= count; });
  }

  // Returns a copy made under the lock, so a test can index the result while callbacks go on
  // appending.
  std::vector<Response> responses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return responses_;
  }
  std::vector<Report> reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }
  std::vector<std::pair<unsigned int, unsigned int>> recvs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return recvs_;
  }
  int sends() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sends_;
  }

 private:
  // Guards the containers and the counter below; each callback changes them under it and then
  // notifies changed_.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Response> responses_;
  std::vector<Report> reports_;
  std::vector<std::pair<unsigned int, unsigned int>> recvs_;
  int sends_ = 0;
};

class ShortLinkThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    queue_ = creater_.CreateMessageQueue();
    protocol_.Install();
    // Pins the address and port, so candidates carry kIPSourceDebug and sl.test needs no real
    // resolution. Tests that want another route call this again before starting their link.
    NetSource::SetShortlink(server_.port(), "127.0.0.1");
    net_source_ = std::make_unique<NetSource>(NetSource::Environment{});
  }

  void TearDown() override {
    // The setting is static and would otherwise carry over into the next test.
    NetSource::SetShortlink(0, "");
    server_.Stop();
    creater_.Stop();
    protocol_.Uninstall();
  }

  Task MakeTask(const std::string& cgi = "/plain") {
    Task task;
    task.cgi = cgi;
    task.shortlink_host_list = {kShortlinkHost};
    return task;
  }

  // Creates the link, attaches the fixture's recorder and only then sends, so no callback is
  // missed. The caller owns the link and ends it by destroying it.
  std::unique_ptr<ShortLink> Start(const Task& task, bool use_proxy = false,
                                   const std::string& body = "request body") {
    auto link = std::make_unique<ShortLink>(queue_, *net_source_, task, use_proxy);
    recorder_.Attach(*link);
    AutoBuffer req;
    AutoBuffer extend;
    qtest::Assign(req, body);
    link->SendRequest(req, extend);
    EXPECT_EQ(0u, req.Length()) << "the link takes the buffers over";
    return link;
  }

  HttpTestServer server_;
  MessageQueue::MessageQueueCreater creater_;
  MessageQueue::MessageQueue_t queue_ = 0;
  qtest::FakeProtocol protocol_;
  std::unique_ptr<NetSource> net_source_;
  ShortlinkRecorder recorder_;
};

TEST_F(ShortLinkThreads, ProtocolRequestCarriesHostAndEncryptedBody) {
  HttpTestServer::Reply reply;
  reply.body = "answer";
  server_.SetReply(reply);

  auto link = Start(MakeTask("/im"), false, "hello");
  ASSERT_TRUE(recorder_.WaitForResponse());
  // Ending the link first means the counts checked below can't change any more.
  link.reset();

  ASSERT_EQ(1u, server_.requests().size());
  HttpTestServer::Request request = server_.requests()[0];
  EXPECT_EQ("POST", request.method);
  EXPECT_EQ("/im", request.url);
  EXPECT_EQ(kShortlinkHost, request.headers["Host"]);
  // A body that can't be decoded becomes a readable marker, so the comparison fails with a clear
  // message instead of reading an empty optional.
  EXPECT_EQ("hello", qtest::DecodeFakeShortLinkBody(request.body).value_or("<undecryptable>"));
  EXPECT_EQ(0u, request.headers.count("Proxy-Authorization"));

  ShortlinkRecorder::Response response = recorder_.responses().at(0);
  EXPECT_EQ(kEctOK, response.err_type);
  EXPECT_EQ(200, response.status);
  EXPECT_EQ("answer", response.body);
  EXPECT_TRUE(response.connected);
  EXPECT_EQ(1, recorder_.sends());
  EXPECT_EQ("127.0.0.1", response.profile.ip);
  EXPECT_EQ(kShortlinkHost, response.profile.host);
  EXPECT_EQ(kIPSourceDebug, response.profile.ip_source);
  EXPECT_EQ(0, response.profile.ip_index);
  EXPECT_TRUE(recorder_.reports().empty()) << "a 200 answer is not reported";
}

// Every outcome of an exchange on a connected socket.
TEST_F(ShortLinkThreads, AnswerOutcomes) {
  // One expected outcome. The status is checked three times: in the response, in the profile's
  // disconnect code and, where reported is set, in the network report.
  struct Case {
    const char* name;
    HttpTestServer::Reply reply;
    ErrCmdType err_type;
    int status;
    std::string body;
    bool reported;
  };
  auto reply = [](int status, std::string body, bool chunked = false) {
    HttpTestServer::Reply r;
    r.status = status;
    r.body = std::move(body);
    r.chunked = chunked;
    return r;
  };
  auto raw = [](std::string bytes) {
    HttpTestServer::Reply r;
    r.raw = std::move(bytes);
    return r;
  };
  HttpTestServer::Reply closing;
  closing.close = true;

  // Only the 200 answers deliver a body and go unreported. The 404 drops its text "missing", and
  // the bad chunk fails with -10194 although its status line says 200, because a chunk size can't
  // be negative.
  std::vector<Case> cases = {
      {"plain 200", reply(200, "abc"), kEctOK, 200, "abc", false},
      {"chunked 200", reply(200, "chunked body", true), kEctOK, 200, "chunked body", false},
      {"404", reply(404, "missing"), kEctHttp, 404, "", true},
      {"peer closed", closing, kEctSocket, -10090, "", true},
      {"bad status line", raw(std::string("GARBAGE\r\n\r\n")), kEctHttp, -10195, "", true},
      {"bad chunk", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\n"), kEctHttp,
       -10194, "", true},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own recorder, so the counts of exactly one start from zero. Being
    // declared before the link, it is also destroyed after it, even when an assertion returns
    // early.
    ShortlinkRecorder recorder;
    server_.SetReply(c.reply);
    auto link = std::make_unique<ShortLink>(queue_, *net_source_, MakeTask(), false);
    recorder.Attach(*link);
    AutoBuffer req, extend;
    link->SendRequest(req, extend);
    ASSERT_TRUE(recorder.WaitForResponse());
    link.reset();

    ASSERT_EQ(1u, recorder.responses().size());
    ShortlinkRecorder::Response response = recorder.responses()[0];
    EXPECT_EQ(c.err_type, response.err_type);
    EXPECT_EQ(c.status, response.status);
    EXPECT_EQ(c.body, response.body);
    EXPECT_TRUE(response.connected);
    // The profile repeats the outcome for successes too: a plain 200 leaves kEctOK and 200 here.
    EXPECT_EQ(c.err_type, response.profile.disconnect_error_type);
    EXPECT_EQ(c.status, response.profile.disconnect_error_code);
    std::vector<ShortlinkRecorder::Report> reports = recorder.reports();
    if (c.reported) {
      ASSERT_EQ(1u, reports.size());
      EXPECT_EQ(c.err_type, reports[0].err_type);
      EXPECT_EQ(c.status, reports[0].err_code);
      EXPECT_EQ("127.0.0.1", reports[0].ip);
      EXPECT_EQ(kShortlinkHost, reports[0].host);
      EXPECT_EQ(server_.port(), reports[0].port);
    } else {
      EXPECT_TRUE(reports.empty());
    }
  }
}

// A request the packer refuses (it writes nothing) fails at once as a
// packing error, and nothing reaches the server.
TEST_F(ShortLinkThreads, RequestThePackerRefusesFailsWithoutSending) {
  void (*installed)(const std::string&, const std::map<std::string, std::string>&,
                    const AutoBuffer&, const AutoBuffer&, AutoBuffer&, shortlink_tracker*) =
      shortlink_pack;
  // Leaves the output buffer untouched, which is how a packer signals refusal. The pointer is
  // global, so it has to be put back before the test ends.
  shortlink_pack = [](const std::string&, const std::map<std::string, std::string>&,
                      const AutoBuffer&, const AutoBuffer&, AutoBuffer&, shortlink_tracker*) {};
  auto link = Start(MakeTask("/im"));
  // Kept in a variable because an assertion here would return before the packer is restored.
  bool responded = recorder_.WaitForResponse();
  // The link must be gone before the global pointer changes, so that its threads can't use it
  // meanwhile.
  link.reset();
  shortlink_pack = installed;
  ASSERT_TRUE(responded);

  ShortlinkRecorder::Response response = recorder_.responses()[0];
  EXPECT_EQ(kEctEnDecode, response.err_type);
  EXPECT_EQ(kEctShortPackedNothing, response.status);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ShortLinkThreads, NoCandidateEndsWithNameResolutionError) {
  // Takes away the fixture's fixed address; with the host list cleared as well, nothing is left to
  // connect to. The link therefore fails before any connect, which is why no network report is
  // expected.
  NetSource::SetShortlink(server_.port(), "");
  Task task = MakeTask();
  task.shortlink_host_list.clear();
  auto link = Start(task);
  ASSERT_TRUE(recorder_.WaitForResponse());
  link.reset();

  ShortlinkRecorder::Response response = recorder_.responses()[0];
  EXPECT_EQ(kEctDns, response.err_type);
  EXPECT_EQ(-10606, response.status);
  EXPECT_FALSE(response.connected);
  EXPECT_TRUE(recorder_.reports().empty());
  EXPECT_EQ(0, recorder_.sends());
}

TEST_F(ShortLinkThreads, RefusedConnectIsReportedByTheObserver) {
  // Borrows a port from a short-lived server and stops it, so that nothing listens there and the
  // connect is refused.
  const uint16_t closed = [] {
    HttpTestServer probe;
    uint16_t port = probe.port();
    probe.Stop();
    return port;
  }();
  NetSource::SetShortlink(closed, "127.0.0.1");
  auto link = Start(MakeTask());
  ASSERT_TRUE(recorder_.WaitForResponse());
  link.reset();

  ShortlinkRecorder::Response response = recorder_.responses()[0];
  EXPECT_EQ(kEctSocket, response.err_type);
  // The same failure shows up under two codes: the link's own -10087 in the response and the
  // system's ECONNREFUSED in the report.
  EXPECT_EQ(-10087, response.status);
  EXPECT_FALSE(response.connected);
  std::vector<ShortlinkRecorder::Report> reports = recorder_.reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(kEctSocket, reports[0].err_type);
  EXPECT_EQ(ECONNREFUSED, reports[0].err_code);
  EXPECT_EQ("127.0.0.1", reports[0].ip);
  EXPECT_EQ(kShortlinkHost, reports[0].host);
  EXPECT_EQ(closed, reports[0].port);
}

TEST_F(ShortLinkThreads, EveryReceiveReportsTheTotalSoFar) {
  HttpTestServer::Reply reply;
  reply.body = std::string(100, 'x');
  // The server sends 20 bytes, then 30, then the rest, and holds each later piece until
  // ReleasePiece.
  reply.pieces = {20, 30};
  server_.SetReply(reply);
  // The counts cover the whole rendered answer, not just the 100 bytes of body.
  const size_t total = HttpTestServer::Render(reply).size();

  auto link = Start(MakeTask());
  // Waiting for each receive before releasing the next piece keeps two pieces from merging into
  // one receive, which would change the recorded pairs.
  ASSERT_TRUE(recorder_.WaitForRecvs(1));
  server_.ReleasePiece();
  ASSERT_TRUE(recorder_.WaitForRecvs(2));
  server_.ReleasePiece();
  ASSERT_TRUE(recorder_.WaitForResponse());
  link.reset();

  using Pair = std::pair<unsigned int, unsigned int>;
  const unsigned int all = static_cast<unsigned int>(total);
  // Both numbers are running sums: 20, then 20 + 30 = 50, then the full length.
  EXPECT_EQ((std::vector<Pair>{{20, 20}, {50, 50}, {all, all}}), recorder_.recvs());
  EXPECT_EQ(reply.body, recorder_.responses()[0].body);
}

TEST_F(ShortLinkThreads, SilentServerOnlyLogsReadTimeoutsUntilDestroyed) {
  LogCapture capture;
  HttpTestServer::Reply silent;
  silent.silent = true;
  server_.SetReply(silent);

  auto link = std::make_unique<ShortLink>(queue_, *net_source_, MakeTask(), false);
  recorder_.Attach(*link);
  // Shortens each receive pass, so the ten time-outs awaited below take roughly 200 ms. Set before
  // the request is sent.
  link->SetReadWaitMs(20);
  AutoBuffer req, extend;
  link->SendRequest(req, extend);
  ASSERT_TRUE(server_.WaitForRequests(1));
  // Many receive passes end in a time-out meanwhile; none ends the attempt.
  ASSERT_TRUE(qtest::WaitUntil([&] { return link->ReadTimeouts() >= 10; }));
  EXPECT_TRUE(recorder_.responses().empty());

  // Cancelling during a receive: no callback, the socket is closed.
  link.reset();
  EXPECT_TRUE(recorder_.responses().empty());
  EXPECT_TRUE(recorder_.reports().empty());
  EXPECT_TRUE(server_.WaitForPeerClosed(1));
  EXPECT_TRUE(capture.Contains("read timeout error"));
  EXPECT_TRUE(capture.Contains("user cancel"));
}

TEST_F(ShortLinkThreads, DestroyDuringConnectEndsWithoutCallback) {
  // Keeps the connect pending, neither accepted nor refused, so that the destructor has something
  // to interrupt.
  qtest::HangingListener hanging;
  ASSERT_TRUE(hanging.ok());
  NetSource::SetShortlink(hanging.port(), "127.0.0.1");
  auto link = Start(MakeTask());

  // The published profile shows the candidates once the race is about to start.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls until name resolution has finished, since destroying the link earlier would not exercise
  // the connect. The deadline turns a stall into a failure instead of an endless loop.
  while (link->Profile().dns_end_tick == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  link.reset();
  // Had the wake-up failed, the destructor would have waited for the race's
  // own time-out, which reports a failure.
  EXPECT_TRUE(recorder_.responses().empty());
  EXPECT_EQ(0, recorder_.sends());
}

TEST_F(ShortLinkThreads, HttpProxyGetsAbsoluteUrlAndCredentials) {
  struct Case {
    const char* name;
    std::string username;
    std::string password;
    bool authorization;
  };
  const std::vector<Case> cases = {
      {"with credentials", "user", "secret", true},
      {"without password", "user", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // mkdtemp overwrites the X characters in place, so this has to be a writable array, made
    // afresh for each case.
    char documents[] = "/tmp/shortlink_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(documents));
    qtest::FakeAppCallback app(documents);
    app.Install();
    // The test server plays the proxy.
    app.SetProxyAnswer(core::app::ProxyInfo(core::app::kProxyHttp, "", "127.0.0.1", server_.port(),
                                            c.username, c.password));
    // A network change forgets the cached answer; the application is then
    // asked on a thread of its own.
    core::baseevent::GetSignalOnNetworkChange()();
    // The result is ignored: this call only starts the query. The join below waits for the answer,
    // so the link finds the proxy already known.
    core::app::GetProxyInfo(kShortlinkHost);
    core::app::internal::JoinProxyQueryForTesting();
    // Drops the fixed address so that the proxy route is taken. Port 80 is the HTTP default, and
    // the URL expected below names no port.
    NetSource::SetShortlink(80, "");

    // The server is shared by both cases and keeps its earlier requests, so the check is relative:
    // 0 to 1, then 1 to 2.
    size_t before = server_.requests().size();
    ShortlinkRecorder recorder;
    auto link = std::make_unique<ShortLink>(queue_, *net_source_, MakeTask(), true);
    recorder.Attach(*link);
    AutoBuffer req, extend;
    link->SendRequest(req, extend);
    ASSERT_TRUE(recorder.WaitForResponse());
    link.reset();

    ASSERT_EQ(before + 1, server_.requests().size());
    HttpTestServer::Request request = server_.requests().back();
    EXPECT_EQ("http://sl.test/plain", request.url);
    EXPECT_EQ(kShortlinkHost, request.headers["Host"]);
    if (c.authorization) {
      // HTTP Basic authorization joins user name and password with a colon and encodes the result
      // in base64.
      EXPECT_EQ("Basic dXNlcjpzZWNyZXQ=", request.headers["Proxy-Authorization"]);
    } else {
      // A user name alone is not enough: with an empty password the header is left out entirely.
      EXPECT_EQ(0u, request.headers.count("Proxy-Authorization"));
    }
    ShortlinkRecorder::Response response = recorder.responses().at(0);
    EXPECT_EQ(kEctOK, response.err_type);
    EXPECT_EQ(kIPSourceProxy, response.profile.ip_source);
  }
  // Makes the application layer forget the proxy answer, so later tests don't inherit it.
  core::baseevent::GetSignalOnNetworkChange()();
}

}  // namespace
}  // namespace core::stn
