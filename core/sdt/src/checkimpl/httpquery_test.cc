/*
 * Tests the URL parser, the building of check URLs and the HTTP query itself. The query tests talk
 * to a fake TCP server on the loopback address, which records the request and then answers, closes
 * or stays silent. The last test runs a whole HttpChecker against a silent server to see that the
 * wait is charged to the run's time budget.
 */
#include "core/sdt/src/checkimpl/httpquery.h"

#include <gtest/gtest.h>

#include <string>

#include "core/sdt/src/activecheck/httpchecker.h"
#include "core/sdt/src/checkimpl/httpurlparser.h"
#include "core/sdt/testing/fake_tcp_server.h"

namespace core::sdt {
namespace {

using testing::FakeTcpServer;

TEST(HttpUrlParserTest, Parts) {
  struct Case {
    std::string url;
    bool ok;
    std::string host;
    uint16_t port;
    std::string path;
  };
  const Case cases[] = {
      {"http://user@h:8080/x?y", true, "h", 8080, "/x?y"},
      {"  http://h:  ", true, "h", 80, "/"},
      {"http://h:0/", true, "h", 80, "/"},
      {"HTTP://a", true, "a", 80, "/"},
      {"http://HTTP://a", true, "HTTP", 80, "//a"},
      {"http://h:65535", true, "h", 65535, "/"},
      {"http://h:65536/p", false, "h", 80, "/p"},
      {"http://h:70000", false, "h", 80, "/"},
      {"http://", false, "", 80, "/"},
      {"https://h", false, "", 80, "/"},
      {"", false, "", 80, "/"},
  };
  for (const Case& c : cases) {
    HttpUrlParser parser(c.url);
    EXPECT_EQ(c.ok, parser.ok()) << c.url;
    EXPECT_EQ(c.host, parser.host()) << c.url;
    EXPECT_EQ(c.port, parser.port()) << c.url;
    EXPECT_EQ(c.path, parser.path()) << c.url;
  }
}

TEST(HttpUrlParserTest, CheckUrls) {
  // The default host is a static setting that outlives this test, so it is set again at the end.
  HttpChecker::SetDefaultCheckHost("check.test");
  EXPECT_EQ("http://check.test", HttpChecker::CheckUrl("", ""));
  EXPECT_EQ("http://HTTP://a", HttpChecker::CheckUrl("HTTP://a", ""));
  EXPECT_EQ("http://https://h/p", HttpChecker::CheckUrl("https://h", "/p"));
  EXPECT_EQ("http://h/x", HttpChecker::CheckUrl("http://h", "/x"));
  HttpChecker::SetDefaultCheckHost("example.com");
}

// The headers stand in order of their names, not in the order BuildHttpCheckRequest inserts them.
const char kExpectedRequest[] =
    "GET /p?q HTTP/1.1\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "Accept-Language: zh-CN\r\n"
    "Host: 127.0.0.1\r\n"
    "Proxy-Connection: Keep-Alive\r\n"
    "User-Agent: Mozilla/5.0  (iPhone; CPU iPhone OS 6_0 like Mac OS X) AppleWebKit/536.26 "
    "(KHTML,  like Gecko) Version/6.0 Mobile/10A403 Safari/8536.25\r\n"
    "\r\n";

TEST(HttpQueryThreads, Answers) {
  struct Case {
    const char* what;
    std::string answer;
    bool close_after;
    int ret;
    int status;
    std::string errmsg;
  };
  // A return of 1 means the server closed the connection and 0 that it was still open after data
  // came. Closing without a byte is no error and leaves status 0, and so does a status line that
  // no empty line follows. Silence on an open connection is the one failure.
  const Case cases[] = {
      {"200 then close", "HTTP/1.1 200 OK\r\n\r\n", true, 1, 200, ""},
      {"200 kept open", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", false, 0, 200, ""},
      {"closed at once", "", true, 1, 0, ""},
      {"no empty line", "HTTP/1.1 200 OK\r\n", true, 1, 0, ""},
      {"accepted and silent", "", false, -5, 0, "receive http data error."},
  };
  for (const Case& c : cases) {
    // sizeof counts the literal's closing zero, so one less is the length of the request.
    FakeTcpServer server(c.answer, c.close_after, sizeof(kExpectedRequest) - 1);
    int status = 0;
    std::string errmsg;
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/p?q";
    EXPECT_EQ(c.ret, SendHttpQuery(url, status, errmsg, 300)) << c.what;
    EXPECT_EQ(c.status, status) << c.what;
    EXPECT_EQ(c.errmsg, errmsg) << c.what;
    EXPECT_EQ(kExpectedRequest, server.received()) << c.what;
  }
}

TEST(HttpQueryThreads, RefusedUrls) {
  int status = 0;
  std::string errmsg;
  EXPECT_EQ(-2, SendHttpQuery("https://127.0.0.1/", status, errmsg, 100));
  EXPECT_EQ("url is not start with http://", errmsg);
  // Error texts are appended, so the old one must go before the next check means anything.
  errmsg.clear();
  // 65617 is 65536 + 81; cut to 16 bits it would quietly become port 81. The check is that it is
  // refused.
  EXPECT_EQ(-1, SendHttpQuery("http://127.0.0.1:65617/", status, errmsg, 100));
  EXPECT_FALSE(errmsg.empty());
}

// A silent server: the query ends with its time-out inside the run's budget,
// which is then used up.
TEST(HttpQueryThreads, CheckerChargesTheBudget) {
  FakeTcpServer server("", false);
  CheckRequest request;
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  request.shortlink_targets_ = {{host, {{"127.0.0.1", server.port()}}}};
  request.http_check_path_ = "/x";
  request.total_timeout_ = 300;
  HttpChecker checker;
  checker.StartDoCheck(request);
  ASSERT_EQ(1u, request.results_.size());
  const CheckResult& r = request.results_[0];
  EXPECT_EQ(kTypeHttp, r.type);
  EXPECT_EQ("http://" + host + "/x", r.url);
  EXPECT_EQ(0, r.status_code);
  EXPECT_EQ(0, r.error_code);
  EXPECT_EQ(1, request.check_status_);
  // The silent server uses up all 300 ms, and the budget is expected to stop at exactly 0, not
  // below it.
  EXPECT_EQ(0, request.total_timeout_);
}

}  // namespace
}  // namespace core::sdt
