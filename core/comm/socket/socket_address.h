// One IPv4 or IPv6 endpoint with its printable forms, rendered once when the
// value is made. An unparsable text gives an empty (invalid) address.
#ifndef CORE_COMM_SOCKET_SOCKET_ADDRESS_H_
#define CORE_COMM_SOCKET_SOCKET_ADDRESS_H_

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

class socket_address {
 public:
  socket_address(const char* ip, uint16_t port);
  explicit socket_address(const sockaddr_in& addr);
  explicit socket_address(const sockaddr_in6& addr);
  // IPv4 or IPv6 socket address; any other family gives an empty address.
  explicit socket_address(const sockaddr* addr);
  explicit socket_address(const in_addr& addr);
  explicit socket_address(const in6_addr& addr);

  bool valid() const;
  uint16_t port() const;
  // The IP text; for v4-mapped (::ffff:) and 64:ff9b:: addresses the embedded IPv4.
  const char* ip() const;
  // The IP text as rendered, IPv6 prefixes kept.
  const char* raw_ip() const { return ip_; }
  const char* url() const { return url_; }

  const sockaddr& address() const { return addr_.sa; }
  socklen_t address_length() const;

  bool is_server_address(bool allow_loopback = false, bool ignore_port = false) const;

  // a.b.c.d becomes ::ffff:a.b.c.d (port kept); other families stay.
  socket_address& v4_mapped();
  // a.b.c.d becomes 64:ff9b::a.b.c.d (port kept), then address_fix.
  socket_address& v4_to_nat64();
  socket_address& v4_to_v6(bool nat64);

  // Replaces the 64:ff9b:: synthesis with the current network's; true when
  // it was replaced.
  bool fix_current_nat64_addr();

 private:
  void init(const sockaddr* addr);

  union {
    sockaddr sa;
    sockaddr_in in;
    sockaddr_in6 in6;
  } addr_;
  char ip_[96];
  char url_[128];
};

// Runs fix_current_nat64_addr on IPv6 addresses, logging before and after.
void address_fix(socket_address& addr);

// The local endpoint of |sock|, or 0.0.0.0 port 0 when it cannot be read.
socket_address GetLocalSocketAddress(int sock);

#endif  // CORE_COMM_SOCKET_SOCKET_ADDRESS_H_
