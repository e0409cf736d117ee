// The user link "quorvel://user?id=<id>" that a personal QR code holds, and
// its reader for scanned codes: a link to a user, or a bare id.
#ifndef QUORVEL_PROFILE_QUORVELUSERLINK_H_
#define QUORVEL_PROFILE_QUORVELUSERLINK_H_

#include <optional>
#include <string>

// Every character of |userId| outside the unreserved set is percent-encoded,
// so an id holding "&", "=" or "#" reads back whole.
std::string buildUserLink(const std::string& userId);

// The trimmed id of a user link (scheme and host in any case, the first
// query item named exactly "id"); else the trimmed text itself when it holds
// no "://"; else nothing. A link whose id is blank gives nothing.
std::optional<std::string> parseUserLink(const std::string& text);

#endif  // QUORVEL_PROFILE_QUORVELUSERLINK_H_
