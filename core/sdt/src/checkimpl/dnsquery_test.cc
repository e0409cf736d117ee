#include "core/sdt/src/checkimpl/dnsquery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

in_addr Ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a;
}

// Records what the lookup asked and answers with |answer|.
class DnsQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetDnsQueryResolveFunction(
        [this](const std::string& host, int timeout_ms, const std::string& server) {
          hosts_.push_back(host);
          timeouts_.push_back(timeout_ms);
          servers_.push_back(server);
          return answer_;
        });
  }
  void TearDown() override { SetDnsQueryResolveFunction(previous_); }

  DnsQueryResolveFunction previous_;
  std::vector<in_addr> answer_;
  std::vector<std::string> hosts_;
  std::vector<int> timeouts_;
  std::vector<std::string> servers_;
};

TEST_F(DnsQueryTest, FillsAddressesInAnswerOrder) {
  answer_ = {Ip("10.0.0.2"), Ip("10.0.0.1")};
  socket_ip_list list;
  EXPECT_EQ(0, socket_gethostbyname("im.example", &list, 1500, "192.0.2.53"));
  ASSERT_EQ(2, list.size);
  EXPECT_EQ(Ip("10.0.0.2").s_addr, list.addresses[0].s_addr);
  EXPECT_EQ(Ip("10.0.0.1").s_addr, list.addresses[1].s_addr);
  EXPECT_EQ(std::vector<int>{1500}, timeouts_);
  EXPECT_EQ(std::vector<std::string>{"192.0.2.53"}, servers_);
}

TEST_F(DnsQueryTest, Failures) {
  socket_ip_list list;
  list.size = 5;
  EXPECT_EQ(-1, socket_gethostbyname("im.example", &list));  // nothing found
  EXPECT_EQ(0, list.size);
  EXPECT_EQ(-1, socket_gethostbyname(nullptr, &list));
  EXPECT_EQ(-1, socket_gethostbyname("im.example", nullptr));
  EXPECT_EQ(1u, hosts_.size());  // the null arguments never reach the resolver
}

TEST_F(DnsQueryTest, DefaultTimeoutAndTrailingDot) {
  answer_ = {Ip("10.0.0.1")};
  socket_ip_list list;
  EXPECT_EQ(0, socket_gethostbyname("im.example.", &list, 0));
  EXPECT_EQ(0, socket_gethostbyname("im.example", &list, -5));
  EXPECT_EQ((std::vector<std::string>{"im.example", "im.example"}), hosts_);
  EXPECT_EQ((std::vector<int>{3000, 3000}), timeouts_);
}

TEST_F(DnsQueryTest, KeepsAtMostTwentyAddresses) {
  for (int i = 0; i < 25; ++i) answer_.push_back(Ip(("10.0.1." + std::to_string(i)).c_str()));
  socket_ip_list list;
  EXPECT_EQ(0, socket_gethostbyname("im.example", &list));
  ASSERT_EQ(kMaxIpListSize, list.size);
  EXPECT_EQ(Ip("10.0.1.19").s_addr, list.addresses[19].s_addr);
}

}  // namespace
