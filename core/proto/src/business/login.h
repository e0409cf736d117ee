// Logging the core in and out. setAuthInfo turns the App API's login token
// into the long-link password, the session key and the database key, opens
// and upgrades the user's database (rebuilding it once when it cannot be
// read) and prepares the callback hub and the CONNECT settings; it does not
// start the long link (Connect does). Disconnect ends the session: it always
// forgets the tasks, the database, the credentials and the joined chatroom,
// and tells the server only while the link is connected.
#ifndef CORE_PROTO_SRC_BUSINESS_LOGIN_H_
#define CORE_PROTO_SRC_BUSINESS_LOGIN_H_

#include <cstdint>
#include <string>

namespace core::stn {

// The DISCONNECT flag that asks the server to clear the user's session.
constexpr uint8_t kDisconnectClearSession = 8;

// False (status -5) for an empty user id or a refused token; false with the
// core logged out when the database cannot be opened even after a rebuild.
bool setAuthInfo(const std::string& userId, const std::string& token);
void Disconnect(uint8_t flag);
// Starts the DISCONNECT task and forgets the route of the session.
void SendDisconnect(uint8_t flag);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_LOGIN_H_
