// Host name to IP texts within a time limit. Each lookup runs on a thread of
// its own while the caller waits, so a hanging resolver never holds the caller
// past its time-out, and another thread can cancel the wait.
#ifndef CORE_COMM_DNS_DNS_H_
#define CORE_COMM_DNS_DNS_H_

#include <netdb.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DNS {
 public:
  // Given a host name, the IP texts it stands for; replaces the system resolver.
  using ResolveFunction = std::function<std::vector<std::string>(const std::string& host)>;
  using MonitorFunction = std::function<void(int)>;

  explicit DNS(const ResolveFunction& resolve = nullptr) : resolve_(resolve) {}
  ~DNS();

  DNS(const DNS&) = delete;
  DNS& operator=(const DNS&) = delete;

  // A numeric host is appended to |ips| without a lookup; a resolved host
  // replaces |ips|. False on an empty name, time-out, cancel or failure.
  bool GetHostByName(const std::string& host_name, std::vector<std::string>& ips,
                     int64_t timeout_ms = 2000);
  // Ends this object's pending lookups of |host_name|; the empty name ends all.
  void Cancel(const std::string& host_name = "");

  void SetMonitorFunc(const MonitorFunction& monitor) { monitor_ = monitor; }

 private:
  ResolveFunction resolve_;
  MonitorFunction monitor_;
};

namespace dns_detail {

// The getaddrinfo hints for a local IP stack value: IPv4 stream addresses on
// an IPv4-only stack, otherwise none (nullptr).
const struct addrinfo* ResolveHints(int ipstack);

// The server addresses of a getaddrinfo answer, in order: unspecified,
// broadcast and loopback addresses are left out.
std::vector<std::string> UsableAddresses(const struct addrinfo* answer);

}  // namespace dns_detail

#endif  // CORE_COMM_DNS_DNS_H_
