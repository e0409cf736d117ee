// Answers whether a proxy setting works: one HTTP GET to a test host through
// the proxy, true when the answer's status is 200. Blocks the calling thread
// for the whole test.
#ifndef CORE_STN_SRC_PROXY_TEST_H_
#define CORE_STN_SRC_PROXY_TEST_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/comm/dns/dns.h"
#include "core/comm/unix/socket/socketbreaker.h"

namespace core::stn {

class ProxyTest {
 public:
  // A hostile or broken peer cannot hold the test or its memory for ever.
  static constexpr int kMaxReadTimeouts = 3;
  static constexpr size_t kMaxBodyBytes = 64 * 1024;

  // |resolve| replaces the system resolver for the proxy and test host lookups.
  explicit ProxyTest(const DNS::ResolveFunction& resolve = nullptr);

  ProxyTest(const ProxyTest&) = delete;
  ProxyTest& operator=(const ProxyTest&) = delete;

  bool ProxyIsAvailable(const core::app::ProxyInfo& proxy_info, const std::string& test_host,
                        const std::vector<std::string>& hardcode_ips);

 private:
  int __Connect(const core::app::ProxyInfo& proxy_info, const std::string& test_host,
                const std::vector<std::string>& hardcode_ips);
  int __ReadWrite(int sock, const core::app::ProxyInfo& proxy_info, const std::string& test_host);

  DNS::ResolveFunction resolve_;
  SocketBreaker testproxybreak_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_PROXY_TEST_H_
