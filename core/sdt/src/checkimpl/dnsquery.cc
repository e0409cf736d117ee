#include "core/sdt/src/checkimpl/dnsquery.h"

#include <netdb.h>
#include <sys/socket.h>

#include <mutex>
#include <utility>

#include "core/log/qlogger.h"

namespace {

constexpr char kTag[] = "core::sdt";
constexpr int kDefaultTimeoutMs = 3000;

std::vector<in_addr> SystemResolve(const std::string& host, int /*timeout_ms*/,
                                   const std::string& /*dnsserver*/) {
  std::vector<in_addr> out;
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return out;
  for (addrinfo* it = list; it; it = it->ai_next) {
    if (it->ai_family != AF_INET || !it->ai_addr) continue;
    out.push_back(reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr);
  }
  freeaddrinfo(list);
  return out;
}

std::mutex& ResolveMutex() {
  static std::mutex m;
  return m;
}

DnsQueryResolveFunction& ResolveSlot() {
  static DnsQueryResolveFunction resolve = SystemResolve;
  return resolve;
}

}  // namespace

DnsQueryResolveFunction SetDnsQueryResolveFunction(DnsQueryResolveFunction resolve) {
  if (!resolve) resolve = SystemResolve;
  std::lock_guard<std::mutex> lock(ResolveMutex());
  std::swap(ResolveSlot(), resolve);
  return resolve;
}

int socket_gethostbyname(const char* host, socket_ip_list* result, int timeout,
                         const char* dnsserver) {
  qinfo(kTag).TSF("in socket_gethostbyname,_host=%0", host ? host : "");
  if (!host || !result) return -1;
  *result = socket_ip_list();

  std::string name(host);
  // A trailing "." names the same host.
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return -1;

  DnsQueryResolveFunction resolve;
  {
    std::lock_guard<std::mutex> lock(ResolveMutex());
    resolve = ResolveSlot();
  }
  std::vector<in_addr> addresses =
      resolve(name, timeout < 1 ? kDefaultTimeoutMs : timeout, dnsserver ? dnsserver : "");
  for (const in_addr& address : addresses) {
    if (result->size == kMaxIpListSize) break;
    result->addresses[result->size++] = address;
  }
  return result->size > 0 ? 0 : -1;
}
