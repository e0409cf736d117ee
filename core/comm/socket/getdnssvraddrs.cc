/*
 * Turns resolver configuration text into socket addresses. The reader loads the whole file into a
 * string, hands it to the parser and appends the result to the caller's vector without clearing
 * it.
 */
#include "core/comm/socket/getdnssvraddrs.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <fstream>
#include <sstream>
#include <string>

std::vector<socket_address> ParseResolvConfServers(std::string_view text) {
  std::vector<socket_address> servers;
  std::istringstream in{std::string(text)};
  std::string line;
  while (servers.size() < kMaxDnsServers && std::getline(in, line)) {
    std::istringstream fields(line);
    std::string keyword, value;
    // Stream extraction skips runs of blanks, so padding before the value is harmless; blank
    // lines, comments and other keywords drop out here.
    if (!(fields >> keyword >> value) || keyword != "nameserver") continue;
    // An IPv6 server may carry its interface as "%name".
    std::string scope;
    if (size_t percent = value.find('%'); percent != std::string::npos) {
      scope = value.substr(percent + 1);
      value.resize(percent);
    }
    // The scope is cut off first because inet_pton rejects a "%": "fe80::1%lo" is parsed as
    // "fe80::1" with the index of "lo".
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET6, value.c_str(), &v6.sin6_addr) == 1) {
      v6.sin6_family = AF_INET6;
      if (!scope.empty()) v6.sin6_scope_id = if_nametoindex(scope.c_str());
      servers.emplace_back(v6);
      continue;
    }
    socket_address v4(value.c_str(), 0);
    if (v4.valid()) servers.push_back(v4);
  }
  return servers;
}

void GetDnsServerAddresses(std::vector<socket_address>& dns_servers, const char* resolv_conf) {
  std::ifstream in(resolv_conf);
  if (!in) return;
  std::ostringstream all;
  all << in.rdbuf();
  for (const socket_address& server : ParseResolvConfServers(all.str())) {
    dns_servers.push_back(server);
  }
}
