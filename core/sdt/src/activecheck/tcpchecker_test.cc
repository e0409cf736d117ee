/*
 * Runs TcpChecker against a fake server on the loopback address and checks the results, the check
 * status and the bytes the server received. The fixture installs a two-byte keep-alive for each
 * test, so the exchange can be followed without the real long-link protocol. One test steps
 * through the possible answers, one replaces the DNS lookup to follow targets given by name, and
 * one lets the receive use up the budget.
 */
#include "core/sdt/src/activecheck/tcpchecker.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sdt/src/checkimpl/dnsquery.h"
#include "core/sdt/src/checkimpl/longlink_keepalive.h"
#include "core/sdt/testing/fake_tcp_server.h"
#include "tests/support/log_capture.h"

namespace core::sdt {
namespace {

using testing::FakeTcpServer;

// The long link's keep-alive as two bytes out (C0 00) and two back (D0 00).
LongLinkKeepAlive TwoByteKeepAlive() {
  LongLinkKeepAlive k;
  k.cmd_id = [] { return uint32_t{6}; };
  // Both body hooks have nothing to do, as the two bytes are the whole message, but CheckOne calls
  // them and so they must be set.
  k.request_body = [](AutoBuffer&, AutoBuffer&) {};
  k.pack = [](uint32_t cmdid, uint32_t, const AutoBuffer&, const AutoBuffer&, AutoBuffer& out) {
    // The length is passed because the second byte is zero and would end a C string early.
    if (cmdid == 6) out.Write("\xc0\x00", 2);
  };
  k.unpack = [](const AutoBuffer& in, uint32_t& cmdid, uint32_t& seq, size_t& len, AutoBuffer&,
                AutoBuffer&) {
    // Any value but 0 makes the checker report -9; the two negative values merely separate too few
    // bytes from wrong ones.
    if (in.Length() < 2) return -2;
    const auto* p = static_cast<const uint8_t*>(in.Ptr());
    if (p[0] != 0xD0 || p[1] != 0) return -1;
    cmdid = 6;
    seq = 0xFFFFFFFFu;
    len = 2;
    return 0;
  };
  k.is_answer = [](uint32_t taskid, uint32_t cmdid, uint32_t, const AutoBuffer&,
                   const AutoBuffer&) { return taskid == 0xFFFFFFFFu && cmdid == 6; };
  k.answer_body = [](const AutoBuffer&, const AutoBuffer&) {};
  return k;
}

// The keep-alive hooks are installed through a free function and not per checker, so they would
// outlive a test; TearDown puts a default-made set in their place.
class TcpCheckerThreads : public ::testing::Test {
 protected:
  void SetUp() override { SetLongLinkKeepAlive(TwoByteKeepAlive()); }
  void TearDown() override { SetLongLinkKeepAlive(LongLinkKeepAlive()); }
};

TEST_F(TcpCheckerThreads, KeepAliveOutcomes) {
  struct Case {
    const char* what;
    std::string answer;
    bool close_after;
    bool keepalive;
    int error_code;
    int check_status;  // starts at 5 to show when it is left alone
  };
  // "xx" fails the comparison with D0 in unpack, which gives -9 and status 1. The silent server
  // lets the receive run out, which gives -3 and leaves the status at 5. The same silence is a
  // success once keep-alive is off, as connecting is then enough.
  const Case cases[] = {
      {"answered and kept open", std::string("\xd0\x00", 2), false, true, 0, 0},
      {"other data", "xx", true, true, -9, 1},
      {"silent", "", false, true, -3, 5},
      {"silent, connection only", "", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    FakeTcpServer server(c.answer, c.close_after);
    CheckRequest request;
    request.longlink_targets_ = {{"127.0.0.1", {{"127.0.0.1", server.port()}}}};
    // Also the length of the wait in the silent case, so a larger value slows the test.
    request.total_timeout_ = 400;
    request.check_status_ = 5;
    request.tcp_keepalive_ = c.keepalive;
    TcpChecker checker;
    EXPECT_TRUE(checker.StartDoCheck(request)) << c.what;
    // An assertion that ends the test, since the first result is read right after it.
    ASSERT_EQ(1u, request.results_.size()) << c.what;
    const CheckResult& r = request.results_[0];
    EXPECT_EQ(kTypeTcp, r.type) << c.what;
    EXPECT_EQ(c.error_code, r.error_code) << c.what;
    EXPECT_EQ("127.0.0.1", r.ip) << c.what;
    EXPECT_EQ(server.port(), r.port) << c.what;
    EXPECT_EQ(c.check_status, request.check_status_) << c.what;
    if (c.keepalive) {
      EXPECT_EQ(std::string("\xc0\x00", 2), server.received()) << c.what;
    }
  }
}

// A long-link target given by name is resolved by the module's DNS client,
// as the HTTP check's host is; a name that resolves to nothing fails.
TEST_F(TcpCheckerThreads, TargetsGivenByNameAreResolvedFirst) {
  FakeTcpServer server(std::string("\xd0\x00", 2), false);
  std::vector<std::string> asked;
  // The function captures a local vector by reference, so the previous one has to be put back
  // before this test returns.
  DnsQueryResolveFunction previous = SetDnsQueryResolveFunction(
      [&asked](const std::string& host, int, const std::string&) -> std::vector<in_addr> {
        asked.push_back(host);
        // An empty list makes socket_gethostbyname return -1, which the checker turns into -3.
        // Port 1 of that target is therefore not connected to.
        if (host != "im.example.test") return {};
        in_addr loopback{};
        inet_pton(AF_INET, "127.0.0.1", &loopback);
        return {loopback};
      });
  CheckRequest request;
  request.longlink_targets_ = {{"im.example.test", {{"im.example.test", server.port()}}},
                               {"nowhere.example.test", {{"nowhere.example.test", 1}}}};
  request.total_timeout_ = 400;
  request.tcp_keepalive_ = true;
  TcpChecker checker;
  checker.StartDoCheck(request);
  SetDnsQueryResolveFunction(previous);

  EXPECT_EQ(asked, (std::vector<std::string>{"im.example.test", "nowhere.example.test"}));
  ASSERT_EQ(2u, request.results_.size());
  EXPECT_EQ(0, request.results_[0].error_code);
  // The result shows the name asked for, although the connection went to 127.0.0.1.
  EXPECT_EQ("im.example.test", request.results_[0].ip);
  EXPECT_EQ(std::string("\xc0\x00", 2), server.received());
  EXPECT_EQ(-3, request.results_[1].error_code);
  // The first target set the status to 0; the failed lookup of the second then set it to 1.
  EXPECT_EQ(1, request.check_status_);
}

// A silent server holds the receive for the whole budget, and that time is
// charged: the walk of the key ends, the next key gets a fresh time-out of 0.
TEST_F(TcpCheckerThreads, SilentServerUsesUpTheBudget) {
  LogCapture capture;
  FakeTcpServer server("", false);
  CheckRequest request;
  // Two targets under one key: a single result at the end proves that the second was not tried
  // once the first had spent the 200 ms.
  request.longlink_targets_ = {{"a", {{"127.0.0.1", server.port()}, {"127.0.0.1", 1}}}};
  request.total_timeout_ = 200;
  TcpChecker checker;
  checker.StartDoCheck(request);
  EXPECT_EQ(0, request.total_timeout_);
  EXPECT_EQ(1u, request.results_.size());
  // CheckOne writes this line just before it returns false, and it names the host key "a", not the
  // address.
  EXPECT_TRUE(capture.Contains("tcp check, host: a, timeout."));
}

}  // namespace
}  // namespace core::sdt
