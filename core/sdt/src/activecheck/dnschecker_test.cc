#include "core/sdt/src/activecheck/dnschecker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/sdt/src/checkimpl/dnsquery.h"
#include "core/sdt/testing/fake_dns_server.h"
#include "core/sdt/testing/loopback_netns.h"
#include "tests/support/log_capture.h"

namespace core::sdt {
namespace {

using testing::FakeDnsServer;
using testing::RunInLoopbackNetns;

// A server that answers only the host "c": the lookup of "a" uses up the
// budget, which ends the long-link walk ("b" is never asked), while the
// short-link walk still resolves its first host.
TEST(DnsCheckerThreads, UsedUpBudgetEndsOnlyTheCurrentWalk) {
  char path[] = "/tmp/resolvconfXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "nameserver 127.0.0.1\n";
  ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
  close(fd);
  SetDnsResolvConfPath(path);
  LogCapture capture;
  CheckRequest request;
  bool ran = RunInLoopbackNetns([&] {
    FakeDnsServer server([](const std::string& q) {
      std::string c;
      BuildDnsQuery("c", 0, &c);
      if (q.substr(12) != c.substr(12)) return std::vector<std::string>{};
      return std::vector<std::string>{FakeDnsServer::Reply(q, 1) + FakeDnsServer::A(10, 0, 0, 3)};
    });
    ASSERT_TRUE(server.ok());
    request.longlink_targets_ = {{"a", {}}, {"b", {}}};
    request.shortlink_targets_ = {{"c", {}}, {"d", {}}};
    request.total_timeout_ = 200;
    DnsChecker checker;
    checker.StartDoCheck(request);
  });
  SetDnsResolvConfPath("/etc/resolv.conf");
  unlink(path);
  if (!ran) GTEST_SKIP() << "network namespaces cannot be made here";
  ASSERT_EQ(2u, request.results_.size());
  EXPECT_EQ("a", request.results_[0].domain_name);
  EXPECT_EQ(-1, request.results_[0].error_code);
  EXPECT_EQ("c", request.results_[1].domain_name);
  EXPECT_EQ(0, request.results_[1].error_code);
  EXPECT_EQ("10.0.0.3", request.results_[1].ip1);
  EXPECT_EQ("", request.results_[1].ip2);
  EXPECT_EQ(0, request.total_timeout_);
  EXPECT_EQ(0, request.check_status_);  // the last host resolved
  EXPECT_TRUE(capture.Contains("dns check, host: a, timeout."));
  EXPECT_TRUE(capture.Contains("dns check, host: c, timeout."));
}

}  // namespace
}  // namespace core::sdt
