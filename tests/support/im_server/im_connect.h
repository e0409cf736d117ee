// The IM test server's reading of a client's CONNECT (the bytes after the
// fixed header): protocol name and level, flags, keep-alive, then the client
// id, and the user name and the still encrypted password when their flags are
// set.
#ifndef TESTS_SUPPORT_IM_SERVER_IM_CONNECT_H_
#define TESTS_SUPPORT_IM_SERVER_IM_CONNECT_H_

#include <cstdint>
#include <optional>
#include <string>

namespace qtest::im {

struct ConnectPacket {
  std::string protocol;
  uint8_t level = 0;
  uint8_t flags = 0;
  uint16_t keep_alive = 0;
  std::string client_id;
  std::string user_name;
  std::string password;  // ciphertext as sent
};

// Nothing when a field runs past the end or bytes are left over.
std::optional<ConnectPacket> ReadConnectPacket(const std::string& remaining);

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_CONNECT_H_
