// The diagnosis module's own DNS client: asks one server over UDP for the A
// records of a host name and waits for one fitting answer within a time-out.
#ifndef CORE_SDT_SRC_CHECKIMPL_DNSQUERY_H_
#define CORE_SDT_SRC_CHECKIMPL_DNSQUERY_H_

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class NetCheckerTrafficMonitor;

constexpr int kMaxIpListSize = 20;
// What the query returns when the traffic monitor refuses a datagram.
constexpr int kTrafficLimitResult = -2147483647 - 1;

struct socket_ip_list {
  int32_t size = 0;
  in_addr addresses[kMaxIpListSize] = {};  // network byte order, answer order
};

// Resolves |host| into |result|. A |timeout| below 1 means 3000 ms; |dnsserver|
// (IPv4 text) may be null: the first server of the resolver configuration is
// asked then. Returns 0 when at least one address was found, -1 on failure,
// kTrafficLimitResult when |monitor| refused the query or the answer.
int socket_gethostbyname(const char* host, socket_ip_list* result, int timeout,
                         const char* dnsserver, NetCheckerTrafficMonitor* monitor);
int socket_gethostbyname(const char* host, socket_ip_list* result, int timeout = 0,
                         const char* dnsserver = nullptr);

// The label form of |host| ("a.bc" -> 01 'a' 02 'b' 'c' 00); a trailing "." or
// an empty label ends the name. False for a label over 63 bytes or a name over
// 255 bytes.
bool EncodeDnsName(const std::string& host, std::string* out);
// The whole query datagram for the A records of |host|.
bool BuildDnsQuery(const std::string& host, uint16_t id, std::string* out);

// Reads the name at |pos| of the |len| received bytes at |answer|. |in_place_len|
// is what the name occupies at |pos|. False when the name runs past the bytes,
// holds a label length of 64 to 191, follows too many pointers or a pointer
// that does not lead back before the bytes it was read from.
bool ReadName(const uint8_t* answer, size_t len, size_t pos, std::string* name,
              size_t* in_place_len);
// Fills |result| with the IPv4 addresses of the first 20 records of the answer,
// whose records start after the question of |question_len| name bytes. Only
// A records with 4 data bytes count; reading stops at the first record that does
// not fit the bytes received. Returns the number of addresses.
int ReadRecvAnswer(const uint8_t* answer, size_t len, size_t question_len, socket_ip_list* result);

// The servers of a resolver configuration file, in order: the IPv4 address of
// every "nameserver" line; comments and other servers are skipped. False when
// the file cannot be opened.
bool ReadResolvConfServers(const std::string& path, std::vector<std::string>* servers);

// Where the servers come from when a query names none ("/etc/resolv.conf").
void SetDnsResolvConfPath(const std::string& path);
// Where query identifiers come from (random when empty).
void SetDnsQueryIdSource(std::function<uint16_t()> source);

// What socket_gethostbyname asks instead of a server: host, time-out in ms,
// server (may be empty) -> IPv4 addresses. For tests of its callers.
using DnsQueryResolveFunction = std::function<std::vector<in_addr>(
    const std::string& host, int timeout_ms, const std::string& dnsserver)>;

// Installs |resolve| (an empty function restores asking the server); returns
// the previous one.
DnsQueryResolveFunction SetDnsQueryResolveFunction(DnsQueryResolveFunction resolve);

#endif  // CORE_SDT_SRC_CHECKIMPL_DNSQUERY_H_
