// The login token the App API hands a user: Base64 of a payload-cipher block
// under the built-in key (no clock check) whose plaintext is
// "password|session key text|database key". The database key is everything
// after the second '|', so it may hold further '|'.
#ifndef CORE_PROTO_SRC_BUSINESS_AUTH_TOKEN_H_
#define CORE_PROTO_SRC_BUSINESS_AUTH_TOKEN_H_

#include <string>

namespace core::stn {

// The session key is the first 16 bytes of its text.
constexpr size_t kSessionKeyLength = 16;

// True when the token decrypts to a non-empty password, a session key text of
// at least 16 characters and a non-empty database key; only then are the out
// values written and the first 16 bytes of the session key text put in the
// payload cipher's session key slot.
bool DecodeAuthToken(const std::string& token, std::string& password, std::string& sessionKey,
                     std::string& dbKey);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_AUTH_TOKEN_H_
