// What the link preview needs to know of addresses: the host of a page as it
// was written, and the absolute form of an address written relative to a page.
#ifndef QUORVEL_APPSHELL_LOADERS_QUORVELPAGEURL_H_
#define QUORVEL_APPSHELL_LOADERS_QUORVELPAGEURL_H_

#include <optional>
#include <string>

// The host of |url| in its own letter case (no port, no brackets); none when
// it is no URL or has no host.
std::optional<std::string> QuorvelPageURLHost(const std::string& url);

// |reference| resolved against the absolute address |base| (the standard
// reference resolution, dot segments removed); none when either is no URL or
// |base| is not absolute.
std::optional<std::string> QuorvelPageURLResolve(const std::string& base,
                                                 const std::string& reference);

#endif  // QUORVEL_APPSHELL_LOADERS_QUORVELPAGEURL_H_
